// RFC 2217 over QTcpSocket. The codec (telnetcodec.h) does the protocol;
// this file only moves its bytes and turns the server's answers into the
// seam's results.
#include "remotebackend.h"
#include "commerror.h"
#include "remoteaddress.h"
#include "report.h"
#include "telnetcodec.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {
// What the socket buffers from the server, and what waits here while open
// or configure wait for an answer: a flood is held back by TCP, not by us.
constexpr qsizetype kReadBound = 64 * 1024;
// A server gone silent is noticed within about idle + count * interval
// seconds, and unacknowledged data fails after the user timeout.
constexpr int kKeepIdleSec = 5, kKeepIntervalSec = 2, kKeepCount = 3;
constexpr unsigned kUserTimeoutMsec = 15000;

CommError refusedOpen(const QString& url, const QString& why) {
    return CommError(CommError::OpenFailed, url + QStringLiteral(": ") + why, CommError::Refused,
                     why);
}

quint8 parityValue(char parity) {
    switch (parity) {
    case 'o':
        return comvalue::kParityOdd;
    case 'e':
        return comvalue::kParityEven;
    case 'm':
        return comvalue::kParityMark;
    case 's':
        return comvalue::kParitySpace;
    default:
        return comvalue::kParityNone;
    }
}

quint8 stopValue(LineSettings::Stop stop) {
    switch (stop) {
    case LineSettings::Stop::Two:
        return comvalue::kStop2;
    case LineSettings::Stop::OneAndHalf:
        return comvalue::kStop15;
    default:
        return comvalue::kStop1;
    }
}

class RemoteBackend final : public SerialBackend {
public:
    RemoteBackend(int connectMsec, int answerMsec)
        : connectMsec_(connectMsec), answerMsec_(answerMsec) {
        controlTimer_.setSingleShot(true);
        QObject::connect(&controlTimer_, &QTimer::timeout, [this] { controlUnconfirmed(); });
    }
    ~RemoteBackend() override { close(); }

    void open(const QString& path) override {
        close();
        QString why;
        const auto address = RemoteAddress::parse(path, &why);
        if (!address) throw CommError(CommError::NoDevice, path, CommError::Missing, why);
        url_ = path;
        codec_ = TelnetCodec();
        pending_.clear();
        saidUnconfirmed_ = false;
        socket_ = std::make_unique<QTcpSocket>();
        socket_->setReadBufferSize(kReadBound);
        const QDeadlineTimer deadline(connectMsec_);
        waiting_ = true;
        socket_->connectToHost(address->host, address->port);
        const bool connected = socket_->waitForConnected(int(deadline.remainingTime()));
        if (!connected) {
            const QString reason = connectFailure(*address);
            dropSocket();
            throw refusedOpen(path, reason);
        }
        tune();
        QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this] { readable(); });
        QObject::connect(socket_.get(), &QTcpSocket::disconnected, [this] { readable(); });
        send(codec_.start() + TelnetCodec::command(ComCommand::Signature, {}));
        // The server takes com-port control (DO COM-PORT-OPTION) or the open fails.
        waitFor([this] { return codec_.local(telnet::kComPort) || codec_.comPortRefused(); },
                deadline);
        if (!codec_.local(telnet::kComPort)) {
            const QString reason =
                codec_.comPortRefused() ? QCoreApplication::translate(
                                              "RemoteBackend", "the server offers no port control")
                : socket_->state() != QAbstractSocket::ConnectedState
                    ? QCoreApplication::translate("RemoteBackend",
                                                  "the server closed the connection")
                    : QCoreApplication::translate("RemoteBackend", "no answer from %1 within %2 s")
                          .arg(address->text())
                          .arg(connectMsec_ / 1000.0);
            dropSocket();
            throw refusedOpen(path, reason);
        }
        waiting_ = false;
    }

    void close() override {
        controlTimer_.stop();
        if (socket_) dropSocket();
        pending_.clear();
    }

    void configure(const LineSettings& s) override {
        const QByteArray asked[] = {
            TelnetCodec::baudValue(quint32(s.baud)), QByteArray(1, char(quint8(s.dataBits))),
            QByteArray(1, char(parityValue(s.parity))), QByteArray(1, char(stopValue(s.stop)))};
        const ComCommand commands[] = {ComCommand::SetBaudRate, ComCommand::SetDataSize,
                                       ComCommand::SetParity, ComCommand::SetStopSize};
        QByteArray out;
        for (int i = 0; i < 4; ++i) {
            codec_.forget(commands[i]);
            out += TelnetCodec::command(commands[i], asked[i]);
        }
        send(out);
        waiting_ = true;
        waitFor(
            [&] {
                for (ComCommand c : commands)
                    if (!codec_.answer(c)) return false;
                return true;
            },
            QDeadlineTimer(answerMsec_));
        waiting_ = false;
        // What came, or a hang-up, while we waited is announced from the event loop.
        readLater();
        static const char* const names[] = {"SET-BAUDRATE", "SET-DATASIZE", "SET-PARITY",
                                            "SET-STOPSIZE"};
        QStringList unconfirmed;
        for (int i = 0; i < 4; ++i) {
            const auto answer = codec_.answer(commands[i]);
            if (!answer) {
                unconfirmed << QLatin1String(names[i]);
            } else if (*answer != asked[i]) {
                const QString detail =
                    QStringLiteral("%1 %2, server %3")
                        .arg(QLatin1String(names[i]), shown(commands[i], asked[i]),
                             shown(commands[i], *answer));
                throw CommError(
                    CommError::OpenFailed, url_ + QStringLiteral(": ") + detail, CommError::Refused,
                    QCoreApplication::translate("OpenReason", "line settings refused: %1")
                        .arg(detail));
            }
        }
        if (!unconfirmed.isEmpty()) sayUnconfirmed(unconfirmed.join(u' '));
    }

    void setLine(ModemLine line, bool on) override {
        const bool dtr = line == ModemLine::Dtr;
        const quint8 value = dtr ? (on ? comvalue::kDtrOn : comvalue::kDtrOff)
                                 : (on ? comvalue::kRtsOn : comvalue::kRtsOff);
        (dtr ? dtrAsked_ : rtsAsked_) = value;
        send(TelnetCodec::command(ComCommand::SetControl, QByteArray(1, char(value))));
        // Not waited for: ser2net on a pty never answers it (its ioctl fails there).
        controlTimer_.start(answerMsec_);
    }

    void write(const QByteArray& bytes) override {
        if (!connected())
            throw CommError(CommError::WriteFailed, url_ + QStringLiteral(": not connected"));
        // A server that takes nothing refuses the write past the bound instead
        // of growing the socket's buffer.
        if (socket_->bytesToWrite() + bytes.size() > kWriteQueueBytes)
            throw CommError(CommError::WriteFailed,
                            url_ + QStringLiteral(": the server takes nothing"));
        send(TelnetCodec::escape(bytes));
    }

    qsizetype queuedBytes() const override { return socket_ ? socket_->bytesToWrite() : 0; }

    void discardInput() override {
        pending_.clear();
        if (socket_) {
            QByteArray dropped;
            pump(dropped, kReadBound);
        }
        send(TelnetCodec::command(ComCommand::PurgeData,
                                  QByteArray(1, char(comvalue::kPurgeReceive))));
    }

    bool readAvailable(QByteArray& into, qsizetype max) override {
        if (!socket_) return false;
        const qsizetype taken = qMin(max, pending_.size());
        into += pending_.first(taken);
        pending_.remove(0, taken);
        pump(into, into.size() + max - taken);
        return connected() || socket_->bytesAvailable() > 0;
    }

private:
    bool connected() const {
        return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
    }

    static QString shown(ComCommand c, const QByteArray& value) {
        if (c == ComCommand::SetBaudRate) return QString::number(TelnetCodec::baudOf(value));
        return value.size() == 1 ? QString::number(quint8(value[0])) : QStringLiteral("?");
    }

    QString connectFailure(const RemoteAddress& address) const {
        switch (socket_->error()) {
        case QAbstractSocket::ConnectionRefusedError:
            return QCoreApplication::translate("RemoteBackend", "connection refused");
        case QAbstractSocket::HostNotFoundError:
            return QCoreApplication::translate("RemoteBackend", "host %1 not found")
                .arg(address.host);
        case QAbstractSocket::SocketTimeoutError:
        case QAbstractSocket::UnknownSocketError:
            return QCoreApplication::translate("RemoteBackend", "no answer from %1 within %2 s")
                .arg(address.text())
                .arg(connectMsec_ / 1000.0);
        default:
            return socket_->errorString();
        }
    }

    // TCP_NODELAY for a byte's way to the device, keepalive for a server that vanished.
    void tune() {
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        const int fd = int(socket_->socketDescriptor());
        const int idle = kKeepIdleSec, interval = kKeepIntervalSec, count = kKeepCount;
        const unsigned user = kUserTimeoutMsec;
        // Best effort: a kernel without them keeps its own (longer) timings.
        [[maybe_unused]] int r = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        r = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
        r = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
        r = ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &user, sizeof user);
    }

    void send(const QByteArray& bytes) {
        if (!connected() || bytes.isEmpty()) return;
        socket_->write(bytes);
        // Out now, not at the event loop's next turn: a byte's way to the device
        // is as short as the local line's. flush() never waits.
        socket_->flush();
    }

    // Decodes what the socket holds into into, up to max bytes in all (a
    // byte read is at most one byte of data).
    void pump(QByteArray& into, qsizetype max) {
        while (socket_->bytesAvailable() > 0 && into.size() < max) {
            codec_.feed(socket_->read(qMin(kReadBound, max - into.size())), into);
            send(codec_.takeReplies());
        }
        for (const ComAnswer& a : codec_.takeAnswers()) {
            if (a.command != ComCommand::SetControl || a.value.size() != 1) continue;
            const quint8 v = quint8(a.value[0]);
            const bool dtrAnswer = v == comvalue::kDtrOn || v == comvalue::kDtrOff;
            const bool rtsAnswer = v == comvalue::kRtsOn || v == comvalue::kRtsOff;
            if (dtrAnswer && dtrAsked_) dtrAsked_ = v == dtrAsked_ ? 0 : dtrAsked_;
            if (rtsAnswer && rtsAsked_) rtsAsked_ = v == rtsAsked_ ? 0 : rtsAsked_;
        }
        if (!dtrAsked_ && !rtsAsked_) controlTimer_.stop();
    }

    void readable() {
        if (waiting_) return; // open or configure reads for itself
        if (onReadable) onReadable();
    }

    void readLater() {
        if (socket_) QTimer::singleShot(0, socket_.get(), [this] { readable(); });
    }

    template <typename Done> void waitFor(Done done, const QDeadlineTimer& deadline) {
        while (connected() && !done() && !deadline.hasExpired()) {
            if (pending_.size() >= kReadBound) break;
            if (socket_->bytesAvailable() == 0 &&
                !socket_->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                continue; // timed out or closed: the loop's test decides
            pump(pending_, kReadBound);
        }
        if (socket_) pump(pending_, kReadBound);
    }

    void controlUnconfirmed() {
        QStringList lines;
        if (dtrAsked_) lines << QStringLiteral("DTR");
        if (rtsAsked_) lines << QStringLiteral("RTS");
        dtrAsked_ = rtsAsked_ = 0;
        if (!lines.isEmpty()) sayUnconfirmed(QStringLiteral("SET-CONTROL ") + lines.join(u'/'));
    }

    // Once a connection: a server that never confirms says so at every change.
    void sayUnconfirmed(const QString& what) {
        if (saidUnconfirmed_) return;
        saidUnconfirmed_ = true;
        report(QCoreApplication::translate(
                   "RemoteBackend",
                   "%1: the server did not confirm %2 within %3 s; taken as not confirmed")
                   .arg(url_, what)
                   .arg(answerMsec_ / 1000.0));
    }

    void dropSocket() {
        waiting_ = false;
        socket_->disconnect();
        socket_->abort();
        // The socket may be the caller (its disconnected signal): deleted later.
        socket_.release()->deleteLater();
        dtrAsked_ = rtsAsked_ = 0;
    }

    const int connectMsec_, answerMsec_;
    QString url_;
    TelnetCodec codec_;
    std::unique_ptr<QTcpSocket> socket_;
    QByteArray pending_; // data decoded while open or configure waited
    bool waiting_ = false;
    quint8 dtrAsked_ = 0, rtsAsked_ = 0; // SET-CONTROL values not yet answered
    bool saidUnconfirmed_ = false;
    QTimer controlTimer_;
};

// Hands each call to the backend the last open chose.
class PortBackend final : public SerialBackend {
public:
    PortBackend(std::unique_ptr<SerialBackend> local, std::unique_ptr<SerialBackend> remote)
        : local_(std::move(local)), remote_(std::move(remote)) {
        for (SerialBackend* b : {local_.get(), remote_.get()}) {
            b->onReadable = [this, b] {
                if (b == current_ && onReadable) onReadable();
            };
            b->onWriteFailed = [this, b](const CommError& e) {
                if (b == current_ && onWriteFailed) onWriteFailed(e);
            };
        }
    }
    void open(const QString& path) override {
        current_->close();
        current_ = RemoteAddress::isRemote(path) ? remote_.get() : local_.get();
        current_->open(path);
    }
    void close() override { current_->close(); }
    void configure(const LineSettings& s) override { current_->configure(s); }
    void setLine(ModemLine line, bool on) override { current_->setLine(line, on); }
    void write(const QByteArray& bytes) override { current_->write(bytes); }
    qsizetype queuedBytes() const override { return current_->queuedBytes(); }
    void discardInput() override { current_->discardInput(); }
    bool readAvailable(QByteArray& into, qsizetype max) override {
        return current_->readAvailable(into, max);
    }

private:
    std::unique_ptr<SerialBackend> local_, remote_;
    SerialBackend* current_ = local_.get();
};
} // namespace

std::unique_ptr<SerialBackend> makeRemoteBackend(int connectMsec, int answerMsec) {
    return std::make_unique<RemoteBackend>(connectMsec, answerMsec);
}

std::unique_ptr<SerialBackend> makePortBackend(std::unique_ptr<SerialBackend> local,
                                               std::unique_ptr<SerialBackend> remote) {
    return std::make_unique<PortBackend>(std::move(local), std::move(remote));
}
