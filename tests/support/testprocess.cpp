#include "testprocess.h"
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

TestProcess::TestProcess(QObject* parent) : QProcess(parent) {
    const pid_t test = ::getpid();
    setChildProcessModifier([test] {
        ::setsid();
        // Forked from the test's thread: the signal comes when that thread ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != test) ::_exit(127); // the test ended before the prctl
    });
    connect(this, &QProcess::started, this, [this] { group_ = processId(); });
}

TestProcess::~TestProcess() {
    killGroup();
}

void TestProcess::killGroup() {
    if (group_ <= 0) group_ = processId();
    if (group_ > 0) ::kill(pid_t(-group_), SIGKILL);
    group_ = 0;
    if (state() != QProcess::NotRunning) {
        kill();
        waitForFinished(30000);
    }
}
