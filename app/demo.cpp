#include "demo.h"
#include "report.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
constexpr int kStartMs = 10000;
constexpr int kStopMs = 3000;

QString tr(const char* text) {
    return QCoreApplication::translate("Demo", text);
}

// Waits for the simulator's first line, the path of its pty.
QString ptyOf(QProcess& p) {
    const QDeadlineTimer deadline(kStartMs);
    while (!p.canReadLine() && p.state() == QProcess::Running &&
           p.waitForReadyRead(int(deadline.remainingTime())))
        ;
    return p.canReadLine() ? QString::fromLocal8Bit(p.readLine()).trimmed() : QString();
}
} // namespace

DemoDevices::DemoDevices() {
    devices_.push_back({1, "rs", nullptr, {}});
    devices_.push_back({5, "rsu", nullptr, {}});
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
        d.process = std::make_unique<QProcess>();
        QProcess& p = *d.process;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardInputFile(QProcess::nullDevice());
        // In the child, before exec: SIGTERM when we are gone, however we go;
        // if we went already, it was before the request took hold.
        p.setChildProcessModifier([parent] {
            if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
        });
        p.start(sim, {QStringLiteral("--variant"), QString::fromLatin1(d.variant)});
        d.pty = p.waitForStarted(kStartMs) ? ptyOf(p) : QString();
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
    for (const Device& d : devices_)
        if (!d.pty.isEmpty()) map.set(d.port, d.pty);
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
