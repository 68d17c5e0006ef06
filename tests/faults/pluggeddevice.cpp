/*
 * Puts a serial device behind a fixed link path and takes it away again, as a pty held in this
 * process or a simulator run as a child. plug sets either pty_ or sim_, and feed and stop test
 * those pointers to choose what to act on.
 */
#include "pluggeddevice.h"
#include <QCoreApplication>
#include <QFile>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

bool PluggedDevice::plug(const QByteArray& stream, const QString& streamFile, int mode) {
    if (!simulated_) {
        pty_ = std::make_unique<Pty>();
        // symlink fails on an existing name, so a link from an earlier plug must go first; on the
        // first plug there is none.
        QFile::remove(link_);
        const QByteArray slave = QFile::encodeName(pty_->slavePath());
        return pty_->ok() && (mode < 0 || ::chmod(slave.constData(), mode_t(mode)) == 0) &&
               ::symlink(slave.constData(), QFile::encodeName(link_).constData()) == 0;
    }
    QStringList args{"--link", link_};
    if (!stream.isEmpty()) {
        // Local to this block, so it is flushed and closed before the simulator starts.
        QFile file(streamFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(stream) != stream.size()) return false;
        args << "--stream" << streamFile;
    }
    sim_ = std::make_unique<TestProcess>();
    sim_->start(QStringLiteral(QARN5RS_SIM), args);
    return sim_->waitForReadyRead(30000) && sim_->readLine().startsWith("/dev/");
}

void PluggedDevice::feed(const QByteArray& bytes) {
    if (pty_) pty_->write(bytes);
}

void PluggedDevice::stop(int sig) {
    if (pty_) pty_->hangUp();
    // Once the process has ended its processId is 0, and kill with 0 would signal the test's own
    // process group.
    if (sim_ && sim_->state() != QProcess::NotRunning) {
        ::kill(pid_t(sim_->processId()), sig);
        sim_->waitForFinished(30000);
    }
}

QString ownName(const char* base) {
    // "ttyCON" in process 42 gives "ttyCON.42".
    return QStringLiteral("%1.%2").arg(QLatin1String(base)).arg(QCoreApplication::applicationPid());
}

QString plugAdapter(FakeSysfs& sys, const char* chain, const char* serial) {
    const QString usb = sys.addUsbDevice(
        QStringLiteral("pci0000:00/0000:00:14.0"), QLatin1String(chain),
        {"0403", "6001", QLatin1String(serial), "FTDI", QStringLiteral("FT232R USB UART")});
    sys.addUsbSerialPort(usb, 0, QStringLiteral("ttyUSB0"), QStringLiteral("ftdi_sio"));
    return usb;
}
