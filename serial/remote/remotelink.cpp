#include "remotelink.h"
#include "remoteending.h"
#include "remotesettings.h"
#include "remotetls.h"
#include "report.h"
#include <QCoreApplication>
#include <QTcpSocket>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif

namespace {
// What the socket buffers from the server: a flood is held back by TCP, not by us.
constexpr qsizetype kReadBound = 64 * 1024;
// A server gone silent is noticed within about idle + count * interval
// seconds, and unacknowledged data fails after the user timeout.
constexpr int kKeepIdleSec = 5, kKeepIntervalSec = 2, kKeepCount = 3;
constexpr unsigned kUserTimeoutMsec = 15000;
// Enough of what a refusing server says to tell a busy port from a plain close.
constexpr qsizetype kSaidBound = 256;
// What a TLS probe is given: a TLS server shows its certificate within a
// few milliseconds on a LAN, and a server that hung up on us costs no more
// than this before it is said to have.
constexpr int kTlsProbeMinMsec = 200, kTlsProbeMaxMsec = 1000;
} // namespace

RemoteLink::RemoteLink(const QString& url, const LineSettings& settings, int connectMsec,
                       int answerMsec)
    : url_(url), connectMsec_(connectMsec), answerMsec_(answerMsec), asked_(settings) {
    // Precise: a coarse timer may end a bound up to 5 % early.
    for (QTimer* t : {&deadline_, &answerTimer_, &controlTimer_}) {
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
    }
    QObject::connect(&deadline_, &QTimer::timeout, [this] { fail(noAnswer()); });
    QObject::connect(&answerTimer_, &QTimer::timeout, [this] { answersDue(); });
    QObject::connect(&controlTimer_, &QTimer::timeout, [this] { controlUnconfirmed(); });
}

RemoteLink::~RemoteLink() {
    if (!socket_) return;
    // Ended in order, so that our next connection to the server is not
    // taken for a second client (remoteending.h).
    endRemoteSocket(std::move(socket_), address_.text());
}

void RemoteLink::start() {
    QString why;
    if (const auto address = RemoteAddress::parse(url_, &why)) {
        address_ = *address;
        socket_ = makeRemoteSocket(address_, &why);
    }
    if (!socket_) return fail(why);
    step_ = Step::Connecting;
    QTcpSocket* s = socket_.get();
    s->setReadBufferSize(kReadBound);
    secure_ = remoteSocketSecure(*s);
#if QT_CONFIG(ssl)
    if (auto* ssl = qobject_cast<QSslSocket*>(s); ssl && secure_)
        QObject::connect(ssl, &QSslSocket::encrypted, s, [this] {
            subject_ = remoteTlsSubject(*socket_);
            negotiate();
        });
    else
#endif
        QObject::connect(s, &QTcpSocket::connected, s, [this] { negotiate(); });
    // An error or the end can be signalled from inside our own write (its
    // flush), where the link may not be dropped under the caller: they are
    // handled from the event loop, and not at all once the link or this
    // socket is gone.
    QObject::connect(
        s, &QAbstractSocket::errorOccurred, &events_,
        [this, s] {
            if (socket_.get() != s || step_ != Step::Connecting) return;
            const QString tls = remoteTlsFailure(*socket_, address_);
            fail(tls.isEmpty() ? connectFailure() : tls);
        },
        Qt::QueuedConnection);
    QObject::connect(s, &QIODevice::readyRead, s, [this] { readable(); });
    QObject::connect(
        s, &QAbstractSocket::disconnected, &events_,
        [this, s] {
            if (socket_.get() == s) closed();
        },
        Qt::QueuedConnection);
    // The wait for our previous connection to this server counts in the bound.
    deadline_.start(connectMsec_);
    whenRemoteEnded(address_.text(), &events_, [this, s] {
        if (socket_.get() == s) connectRemoteSocket(*s, address_);
    });
}

bool RemoteLink::connected() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void RemoteLink::negotiate() {
    if (step_ != Step::Connecting) return;
    step_ = Step::Negotiating;
    tune();
    send(codec_.start() + TelnetCodec::command(ComCommand::Signature, {}));
    // Over TLS the server's session tickets come next, read inside the
    // socket without a readyRead, and its Telnet waits for their ACK.
    quickAck();
}

void RemoteLink::readable() {
    quickAck();
    if (adopted_) {
        if (onReadable) onReadable();
        return;
    }
    drain();
    advance();
}

// Unadopted: the server's data is nobody's; only its first words are kept,
// until it settles, to name a refusal.
void RemoteLink::drain() {
    QByteArray dropped;
    while (socket_ && socket_->bytesAvailable() > 0) {
        dropped.clear();
        pump(dropped, kReadBound);
        if (!settled()) said_ += dropped.left(kSaidBound - said_.size());
    }
}

// The server takes com-port control (DO COM-PORT-OPTION) or the port does
// not open; then the settings go out and their answers are waited for.
void RemoteLink::advance() {
    if (step_ == Step::Negotiating) {
        if (codec_.local(telnet::kComPort)) {
            deadline_.stop();
            step_ = Step::Answering;
            send(settingsCommands(codec_, asked_));
            answerTimer_.start(answerMsec_);
        } else if (codec_.comPortRefused()) {
            fail(QCoreApplication::translate("RemoteBackend", "the server offers no port control"));
        }
    } else if (step_ == Step::Answering && settingsAnswered(codec_)) {
        answerTimer_.stop();
        settle(Step::Ready);
    }
}

void RemoteLink::closed() {
    if (adopted_) {
        if (onReadable) onReadable();
        return;
    }
    drain();
    advance();
    if (!socket_) return; // advance() failed it
    // A server that took port control and closes before it answered a
    // setting turns us away: ser2net, for one, with a second client (its
    // "Port already in use" is lost to the reset when our negotiation is
    // still unread), and a server that says so in words is taken at them.
    const bool busy = !settled() && (step_ == Step::Answering || said_.contains("in use") ||
                                     said_.contains("busy"));
    if (busy)
        return fail(
            QCoreApplication::translate("RemoteBackend", "the server refused a second client"));
    // A TLS session the server ended before a byte of Telnet: TLS's reason
    // (under TLS 1.3 a refused client certificate ends it only now).
    if (const QString tls = settled() || heard_ ? QString() : remoteTlsFailure(*socket_, address_);
        !tls.isEmpty())
        return fail(tls);
    // Hung up on our Telnet without a byte of its own: a TLS port, perhaps,
    // named rfc2217://. A TLS server would have waited for a handshake.
    if (!secure_ && step_ == Step::Negotiating && !heard_) return probe();
    fail(QCoreApplication::translate("RemoteBackend", "the server closed the connection"));
}

void RemoteLink::probe() {
    // Within what is left of the connect bound, but never too short for a handshake.
    const int msec = qBound(kTlsProbeMinMsec, deadline_.remainingTime(), kTlsProbeMaxMsec);
    deadline_.stop();
    dropSocket();
    probe_ = std::make_unique<QObject>();
    probeRemoteTls(address_, msec, probe_.get(), [this](bool tls) {
        fail(
            tls ? remoteTlsExpected(address_)
                : QCoreApplication::translate("RemoteBackend", "the server closed the connection"));
    });
}

void RemoteLink::fail(const QString& why) {
    if (step_ == Step::Failed) return;
    why_ = why;
    for (QTimer* t : {&deadline_, &answerTimer_, &controlTimer_})
        t->stop();
    if (socket_) dropSocket();
    settle(Step::Failed);
}

void RemoteLink::settle(Step step) {
    step_ = step;
    if (std::exchange(settledOnce_, true)) return;
    if (onSettled) onSettled();
}

void RemoteLink::adopt() {
    adopted_ = true;
}

void RemoteLink::park() {
    adopted_ = false;
    controlTimer_.stop();
    dtrAsked_ = rtsAsked_ = 0;
    drain();
}

void RemoteLink::configure(const LineSettings& s) {
    if (!connected())
        throw CommError(
            CommError::OpenFailed, url_ + QStringLiteral(": not connected"), CommError::Refused,
            QCoreApplication::translate("RemoteBackend", "the server closed the connection"));
    if (s == asked_) {
        if (!checking_) check(true);
        return;
    }
    asked_ = s;
    checking_ = true;
    send(settingsCommands(codec_, s));
    answerTimer_.start(answerMsec_);
}

void RemoteLink::answersDue() {
    if (step_ == Step::Answering) {
        settle(Step::Ready); // what is missing is said at the open that compares
    } else if (checking_) {
        checking_ = false;
        check(false);
    }
}

void RemoteLink::check(bool refuseNow) {
    const SettingsCheck c = checkSettings(codec_, asked_);
    if (!c.refused.isEmpty()) {
        const QString why =
            QCoreApplication::translate("OpenReason", "line settings refused: %1").arg(c.refused);
        if (refuseNow)
            throw CommError(CommError::OpenFailed, url_ + QStringLiteral(": ") + c.refused,
                            CommError::Refused, why);
        report(RemoteAddress::shownPath(url_) + QStringLiteral(": ") + why);
    }
    if (!c.unconfirmed.isEmpty()) sayUnconfirmed(c.unconfirmed.join(u' '));
}

void RemoteLink::setLine(ModemLine line, bool on) {
    const bool dtr = line == ModemLine::Dtr;
    const quint8 value = dtr ? (on ? comvalue::kDtrOn : comvalue::kDtrOff)
                             : (on ? comvalue::kRtsOn : comvalue::kRtsOff);
    (dtr ? dtrAsked_ : rtsAsked_) = value;
    send(TelnetCodec::command(ComCommand::SetControl, QByteArray(1, char(value))));
    // Not waited for: ser2net on a pty never answers it (its ioctl fails there).
    controlTimer_.start(answerMsec_);
}

void RemoteLink::write(const QByteArray& bytes) {
    if (!connected())
        throw CommError(CommError::WriteFailed, url_ + QStringLiteral(": not connected"),
                        CommError::NoCause, lostReason());
    // A server that takes nothing refuses the write past the bound instead
    // of growing the socket's buffer.
    if (socket_->bytesToWrite() + bytes.size() > kWriteQueueBytes)
        throw CommError(CommError::WriteFailed, url_ + QStringLiteral(": the server takes nothing"),
                        CommError::NoCause,
                        QCoreApplication::translate("RemoteBackend", "the server takes nothing"));
    send(TelnetCodec::escape(bytes));
}

qsizetype RemoteLink::queuedBytes() const {
    return socket_ ? socket_->bytesToWrite() : 0;
}

void RemoteLink::discardInput() {
    drain();
    send(TelnetCodec::command(ComCommand::PurgeData, QByteArray(1, char(comvalue::kPurgeReceive))));
}

bool RemoteLink::readAvailable(QByteArray& into, qsizetype max) {
    if (!socket_) return false;
    pump(into, into.size() + max);
    return connected() || (socket_ && socket_->bytesAvailable() > 0);
}

// Decodes what the socket holds into into, up to max bytes in all (a byte
// read is at most one byte of data).
void RemoteLink::pump(QByteArray& into, qsizetype max) {
    if (socket_->bytesAvailable() > 0) heard_ = true;
    while (socket_ && socket_->bytesAvailable() > 0 && into.size() < max) {
        codec_.feed(socket_->read(qMin(kReadBound, max - into.size())), into);
        send(codec_.takeReplies());
    }
    answered();
}

void RemoteLink::answered() {
    for (const ComAnswer& a : codec_.takeAnswers()) {
        if (a.command != ComCommand::SetControl || a.value.size() != 1) continue;
        const quint8 v = quint8(a.value[0]);
        const bool dtrAnswer = v == comvalue::kDtrOn || v == comvalue::kDtrOff;
        const bool rtsAnswer = v == comvalue::kRtsOn || v == comvalue::kRtsOff;
        if (dtrAnswer && dtrAsked_) dtrAsked_ = v == dtrAsked_ ? 0 : dtrAsked_;
        if (rtsAnswer && rtsAsked_) rtsAsked_ = v == rtsAsked_ ? 0 : rtsAsked_;
    }
    if (!dtrAsked_ && !rtsAsked_) controlTimer_.stop();
    if (checking_ && settingsAnswered(codec_)) {
        checking_ = false;
        answerTimer_.stop();
        check(false);
    }
    if (const auto sig = codec_.answer(ComCommand::Signature); sig && !described_) {
        described_ = true;
        signature_ = QString::fromUtf8(*sig);
        if (onDescribed) onDescribed();
    }
}

void RemoteLink::controlUnconfirmed() {
    QStringList lines;
    if (dtrAsked_) lines << QStringLiteral("DTR");
    if (rtsAsked_) lines << QStringLiteral("RTS");
    dtrAsked_ = rtsAsked_ = 0;
    if (!lines.isEmpty()) sayUnconfirmed(QStringLiteral("SET-CONTROL ") + lines.join(u'/'));
}

// Once a connection: a server that never confirms would say so at every change.
void RemoteLink::sayUnconfirmed(const QString& what) {
    if (std::exchange(saidUnconfirmed_, true)) return;
    report(QCoreApplication::translate(
               "RemoteBackend",
               "%1: the server did not confirm %2 within %3 s; taken as not confirmed")
               .arg(RemoteAddress::shownPath(url_), what)
               .arg(answerMsec_ / 1000.0));
}

void RemoteLink::send(const QByteArray& bytes) {
    if (!connected() || bytes.isEmpty()) return;
    socket_->write(bytes);
    // Out now, not at the event loop's next turn: a byte's way to the device
    // is as short as the local line's. flush() never waits.
    socket_->flush();
}

// Each segment acknowledged at once, not up to 40 ms later: a server that
// holds its next segment until the last is acknowledged (Nagle's rule) would
// otherwise delay every answer that the device sends in two parts. The
// kernel leaves quick-ack mode by itself, so it is asked for after each read.
void RemoteLink::quickAck() {
    if (!socket_) return;
    const int on = 1;
    [[maybe_unused]] const int r = ::setsockopt(int(socket_->socketDescriptor()), IPPROTO_TCP,
                                                TCP_QUICKACK, &on, sizeof on);
}

// TCP_NODELAY for a byte's way to the device, keepalive for a server that vanished.
void RemoteLink::tune() {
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

void RemoteLink::dropSocket() {
    socket_->disconnect();
    socket_->abort();
    // The socket may be the caller (one of its signals): deleted later.
    socket_.release()->deleteLater();
    dtrAsked_ = rtsAsked_ = 0;
}

// Why a connection that was up is gone, for the write that finds it so.
QString RemoteLink::lostReason() const {
    if (!why_.isEmpty()) return why_;
    const auto error = socket_ ? socket_->error() : QAbstractSocket::RemoteHostClosedError;
    if (error != QAbstractSocket::RemoteHostClosedError &&
        error != QAbstractSocket::UnknownSocketError)
        return socket_->errorString();
    return QCoreApplication::translate("RemoteBackend", "the server closed the connection");
}

QString RemoteLink::noAnswer() const {
    return QCoreApplication::translate("RemoteBackend", "no answer from %1 within %2 s")
        .arg(address_.text())
        .arg(connectMsec_ / 1000.0);
}

QString RemoteLink::connectFailure() const {
    switch (socket_->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QCoreApplication::translate("RemoteBackend", "connection refused");
    case QAbstractSocket::HostNotFoundError:
        return QCoreApplication::translate("RemoteBackend", "host %1 not found").arg(address_.host);
    case QAbstractSocket::RemoteHostClosedError:
        return QCoreApplication::translate("RemoteBackend", "the server closed the connection");
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::UnknownSocketError:
        return noAnswer();
    default:
        return socket_->errorString();
    }
}
