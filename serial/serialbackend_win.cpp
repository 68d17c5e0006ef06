// The system's backend on Windows: the system opens a COM port for one
// program only, so QSerialPort needs no lock of ours there.
#include "commerror.h"
#include "serialbackend.h"
#include <QElapsedTimer>
#include <QSerialPort>

namespace {
constexpr int kWriteStallMsec = 5000;

// Only these four lower-case letters select a parity. Any other character, 'n' or an upper-case
// 'E' alike, gives no parity rather than an error.
QSerialPort::Parity parityOf(char p) {
    switch (p) {
    case 'e':
        return QSerialPort::EvenParity;
    case 'o':
        return QSerialPort::OddParity;
    case 'm':
        return QSerialPort::MarkParity;
    case 's':
        return QSerialPort::SpaceParity;
    default:
        return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits stopOf(LineSettings::Stop s) {
    switch (s) {
    case LineSettings::Stop::OneAndHalf:
        return QSerialPort::OneAndHalfStop;
    case LineSettings::Stop::Two:
        return QSerialPort::TwoStop;
    default:
        return QSerialPort::OneStop;
    }
}

// One QSerialPort serves every open in turn. Both of its signals end in onReadable, and gone_
// carries a hang-up from the error signal to the next readAvailable.
class WinBackend final : public SerialBackend {
public:
    WinBackend() {
        QObject::connect(&port_, &QSerialPort::readyRead, [this] {
            if (onReadable) onReadable();
        });
        QObject::connect(&port_, &QSerialPort::errorOccurred,
                         [this](QSerialPort::SerialPortError e) {
                             // The flag must be set before the callback: the owner answers
                             // onReadable by calling readAvailable, whose result is how it learns
                             // of the hang-up.
                             if (e == QSerialPort::ResourceError && port_.isOpen()) {
                                 gone_ = true;
                                 if (onReadable) onReadable();
                             }
                         });
    }

    void open(const QString& path) override {
        port_.close();
        // A hang-up of the previous line would otherwise make the first readAvailable on the new
        // one report the device gone.
        gone_ = false;
        port_.setPortName(path);
        if (port_.open(QIODevice::ReadWrite)) return;
        // Windows refuses access to a port another program holds, so a permission error is told as
        // InUse.
        const auto code = port_.error() == QSerialPort::DeviceNotFoundError ? CommError::NoDevice
                          : port_.error() == QSerialPort::PermissionError   ? CommError::InUse
                                                                            : CommError::OpenFailed;
        throw CommError(code, path + QStringLiteral(": ") + port_.errorString());
    }

    void close() override { port_.close(); }

    void configure(const LineSettings& s) override {
        // The chain stops at the first refusal, with the earlier settings already taken. The
        // caller puts the old ones back by configuring again, as SerialComm::setSettings does.
        const bool ok = port_.setBaudRate(s.baud) &&
                        port_.setDataBits(QSerialPort::DataBits(s.dataBits)) &&
                        port_.setParity(parityOf(s.parity)) && port_.setStopBits(stopOf(s.stop)) &&
                        port_.setFlowControl(QSerialPort::NoFlowControl);
        if (!ok) throw CommError(CommError::OpenFailed, port_.errorString());
    }

    void setLine(ModemLine line, bool on) override {
        const bool ok =
            line == ModemLine::Dtr ? port_.setDataTerminalReady(on) : port_.setRequestToSend(on);
        // A device without this line is no error. Clearing afterwards keeps that tolerated error
        // from lingering in port_.error().
        if (!ok && port_.error() != QSerialPort::UnsupportedOperationError)
            throw CommError(CommError::LineFailed, port_.errorString());
        port_.clearError();
    }

    void write(const QByteArray& bytes) override {
        // QSerialPort only queues the bytes here. The loop below holds the caller until the queue
        // is empty, so that a failure is thrown from this call.
        if (port_.write(bytes) != bytes.size())
            throw CommError(CommError::WriteFailed, port_.errorString());
        QElapsedTimer stall;
        stall.start();
        while (port_.bytesToWrite() > 0) {
            if (!port_.waitForBytesWritten(kWriteStallMsec - int(stall.elapsed())))
                throw CommError(CommError::WriteFailed, port_.errorString());
        }
    }

    void discardInput() override {
        port_.clear(QSerialPort::Input);
        port_.readAll();
    }

    bool readAvailable(QByteArray& into) override {
        // Bytes are handed over even after a hang-up, so the last ones arrive together with the
        // false result.
        into += port_.readAll();
        return !gone_;
    }

private:
    QSerialPort port_;
    bool gone_ = false;
};
} // namespace

std::unique_ptr<SerialBackend> makeSystemBackend() {
    return std::make_unique<WinBackend>();
}
