#include "demo.h"
#include "report.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
constexpr int kStartMs = 10000;
constexpr int kStopMs = 3000;
constexpr qint64 kLineMax = 4096; // a pty's path is far shorter

QString tr(const char* text) {
    return QCoreApplication::translate("Demo", text);
}

// The simulator's first line, the path of its pty, read from the pipe at fd
// before the deadline. No more than a line's worth is read: a simulator
// that floods without a line break gives no path, and whatever follows the
// line stays unread (the caller closes the pipe; a simulator that writes on
// gets EPIPE).
QString ptyOf(int fd, const QDeadlineTimer& deadline) {
    QByteArray line(kLineMax, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < kLineMax && !deadline.hasExpired()) {
        pollfd in{fd, POLLIN, 0};
        const int ready = ::poll(&in, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t n = ::read(fd, line.data() + got, size_t(kLineMax - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (const void* end = std::memchr(line.constData() + got, '\n', size_t(n)))
            return QString::fromLocal8Bit(line.first(static_cast<const char*>(end) - line.constData()))
                .trimmed();
        got += n;
    }
    return {};
}
} // namespace

DemoDevices::DemoDevices() {
    devices_.push_back({1, "rs", QT_TRANSLATE_NOOP("Demo", "simulated QARN-5RS"), nullptr, {}});
    devices_.push_back({5, "rsu", QT_TRANSLATE_NOOP("Demo", "simulated QARN-5RSU"), nullptr, {}});
}

DemoDevices::~DemoDevices() {
    stop();
}

QString DemoDevices::simulatorPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qarn5rs-sim"));
}

bool DemoDevices::start(QString& error) {
    const QString sim = simulatorPath();
    if (!QFileInfo(sim).isExecutable()) {
        error = tr("--demo needs the simulator %1, which is not there").arg(sim);
        return false;
    }
    const pid_t parent = ::getpid();
    for (Device& d : devices_) {
        const QDeadlineTimer deadline(kStartMs);
        d.process = std::make_unique<QProcess>();
        QProcess& p = *d.process;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardOutputFile(QProcess::nullDevice());
        // Its standard output is a pipe of ours, not QProcess's, which would
        // read all that comes.
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            error = tr("the simulated device on %1 did not start (%2)")
                        .arg(portText(d.port), errnoText(errno));
            stop();
            return false;
        }
        // In the child, before exec: SIGTERM when we are gone, however we go;
        // if we went already, it was before the request took hold.
        p.setChildProcessModifier([parent, w = out[1]] {
            if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
            if (::dup2(w, STDOUT_FILENO) < 0) ::_exit(127);
        });
        p.start(sim, {QStringLiteral("--variant"), QString::fromLatin1(d.variant)});
        ::close(out[1]);
        d.pty = p.waitForStarted(int(deadline.remainingTime())) ? ptyOf(out[0], deadline) : QString();
        ::close(out[0]);
        if (d.pty.isEmpty()) {
            error = tr("the simulated device on %1 did not start (%2)")
                        .arg(portText(d.port), p.errorString());
            stop();
            return false;
        }
    }
    return true;
}

PortMap DemoDevices::ports() const {
    PortMap map;
    for (const Device& d : devices_) {
        if (d.pty.isEmpty()) continue;
        map.set(d.port, d.pty);
        PortEntry entry = map.entry(d.port);
        entry.product = tr(d.product);
        map.set(d.port, entry);
    }
    return map;
}

void DemoDevices::stop() {
    for (Device& d : devices_)
        if (d.process && d.process->state() != QProcess::NotRunning) d.process->terminate();
    for (Device& d : devices_) {
        if (!d.process) continue;
        // One that a signal to the whole group ended first has nothing to
        // wait for, and waitForFinished says false for it.
        if (d.process->state() != QProcess::NotRunning && !d.process->waitForFinished(kStopMs)) {
            d.process->kill();
            if (!d.process->waitForFinished(kStopMs))
                report(tr("the simulated device on %1 did not end").arg(portText(d.port)));
        }
        d.process.reset();
        d.pty.clear();
    }
}
