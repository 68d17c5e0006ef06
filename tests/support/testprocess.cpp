/*
 * Sets up each child between fork and exec, and ends it by signalling its process group. The
 * setters store values that the modifier installed by the constructor reads in the forked child,
 * so they have to be called before start(). The free functions build on this to run a program to
 * its end and to clear lock files.
 */
#include "testprocess.h"
#include "uucplock.h"
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

TestProcess::TestProcess(QObject* parent) : QProcess(parent) {
    const pid_t test = ::getpid();
    // setsid() comes first: it makes the child leader of a new session, which TIOCSCTTY requires,
    // and gives it a group numbered like its pid.
    setChildProcessModifier([this, test] {
        ::setsid();
        // Forked from the test's thread: the signal comes when that thread ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != test) ::_exit(127); // the test ended before the prctl
        if (ignored_ != 0) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            if (::sigaction(ignored_, &ignore, nullptr) != 0) ::_exit(125);
        }
        if (terminal_.isEmpty()) return;
        const int tty = ::open(terminal_.constData(), O_RDWR);
        if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) ::_exit(126);
        for (int fd = 0; fd <= 2; ++fd)
            ::dup2(tty, fd);
        // If the tty was opened as 0, 1 or 2 it is itself a standard stream and must stay open.
        if (tty > 2) ::close(tty);
    });
    connect(this, &QProcess::started, this, [this] { group_ = processId(); });
}

TestProcess::~TestProcess() {
    killGroup();
}

void TestProcess::setTerminal(const QString& ttyPath) {
    terminal_ = QFile::encodeName(ttyPath);
}

void TestProcess::killGroup() {
    // processId() is 0 once the child has ended; the number saved at started still reaches
    // grandchildren that outlive it.
    if (group_ <= 0) group_ = processId();
    if (group_ > 0) ::kill(pid_t(-group_), SIGKILL);
    // Cleared so that a later call cannot signal a group that has since been given the same
    // number.
    group_ = 0;
    if (state() != QProcess::NotRunning) {
        kill();
        waitForFinished(30000);
    }
}

bool TestProcess::waitForExec(int msec) {
    QDeadlineTimer deadline(msec);
    if (!waitForStarted(int(deadline.remainingTime()))) return false;
    // The kernel keeps 15 bytes of the name.
    const QString name = QFileInfo(program()).fileName().left(15);
    while (uucplock::programOf(processId()) != name) {
        if (deadline.hasExpired() || state() == QProcess::NotRunning) return false;
        QThread::msleep(1);
    }
    return true;
}

ProgramRun runToEnd(const QString& program, const QStringList& args,
                    const QProcessEnvironment& env) {
    TestProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(30000)) p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

void removeLocksOf(qint64 pid) {
    for (const QString& dir : uucplock::lockDirs())
        for (const QString& name : QDir(dir).entryList({QStringLiteral("LCK..*")}, QDir::Files)) {
            QFile file(dir + u'/' + name);
            // The content decides, not the file name: locks that name another process stay.
            if (file.open(QIODevice::ReadOnly) && uucplock::pidOf(file.read(1024)) == pid)
                file.remove();
        }
}
