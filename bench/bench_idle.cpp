// Idle wake-ups of the real program with its device watcher running
// (inotify on /dev, as where no udevd runs, and on the directory of the
// port's link): the context switches of all its threads over 10 s of
// nothing happening, with COM1 open on a pty, then again while COM1's device
// is gone and the program waits for it to come back. A watcher that polled,
// or a timer left running, shows here as tens to thousands.
//   bench_idle --small    over 1 s each, not 10 (the figures keep their names)
#include "benchutil.h"
#include "child.h"
#include "pty.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <thread>
#include <unistd.h>

namespace {

using namespace bench;

using Seconds = std::chrono::duration<double>;

// Voluntary and involuntary context switches of every thread of pid; -1
// when they cannot be read.
long long switches(pid_t pid) {
    const QString base = QStringLiteral("/proc/%1/task").arg(pid);
    long long total = 0;
    const QStringList tasks = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (tasks.isEmpty()) return -1;
    for (const QString& task : tasks) {
        QFile f(base + u'/' + task + QStringLiteral("/status"));
        if (!f.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return total;
}

// Over 10 s; a shorter span is scaled to 10 s.
long long overIdleSeconds(pid_t pid, double seconds) {
    const long long before = switches(pid);
    std::this_thread::sleep_for(Seconds(seconds));
    const long long after = switches(pid);
    return before < 0 || after < 0 ? -1 : std::llround(double(after - before) * 10 / seconds);
}

} // namespace

int main(int argc, char** argv) {
    useOffscreen();
    const bool small = smallRun(argc, argv);
    const double span = small ? 1 : 10;
    QTemporaryDir dir;
    auto pty = std::make_unique<Pty>();
    if (!dir.isValid() || !pty->ok()) return fail("no pty");
    const QString link = dir.filePath(QStringLiteral("ttyIDLE"));
    if (::symlink(QFile::encodeName(pty->slavePath()).constData(),
                  QFile::encodeName(link).constData()) != 0)
        return fail("no link");
    // COM5 names a node that is not there: /dev is watched for it.
    const std::string ports =
        "QARN5RS_PORTS=COM1=" + link.toStdString() + ",COM5=/dev/ttyQARN5RSIDLE0";
    Child program({QARN5RS_PROGRAM}, {ports});
    if (!program.ok()) return fail("qarn5rs did not start");
    // Start-up, then its last events settle.
    std::this_thread::sleep_for(Seconds(small ? 1.5 : 3));
    if (!program.running()) return fail("qarn5rs ended");
    const long long open = overIdleSeconds(program.pid(), span);

    pty->hangUp();
    QFile::remove(link);
    std::this_thread::sleep_for(Seconds(small ? 0.5 : 1));
    const long long lost = overIdleSeconds(program.pid(), span);
    if (!program.running()) return fail("qarn5rs ended");
    if (open < 0 || lost < 0) return fail("no context switches read");
    figure("idle_wakeups_10s_port_open", double(open), "count");
    figure("idle_wakeups_10s_device_gone", double(lost), "count");
    return 0;
}
