#include "serialcomm.h"
#include "linesettings.h"
#include "openreason.h"
#include "portjobs.h"
#include "remoteaddress.h"
#include "remotebackend.h"
#include "serialbackend.h"
#include <QCoreApplication>
#include <QPointer>
#include <utility>

namespace {
// The most one receive event hands over (its count is 16-bit), and the most
// the receive buffer holds: one event's rendering stays within the pane's
// bound, and a flood leaves the thread between notifications.
constexpr qsizetype kBlockBytes = 32767;
} // namespace

struct SerialComm::Private {
    PortMap map;
    std::unique_ptr<SerialBackend> backend;
    short port = 1;
    bool open = false;
    bool lost = false; // closed by a hang-up, untouched since
    bool probing = false;
    quint64 session = 0; // counts opens, so a late hang-up never closes a newer line
    QString settingsText = QLatin1String(kDeviceSettings);
    LineSettings settings = LineSettings::parse(QLatin1String(kDeviceSettings));
    short rThreshold = 0;
    int inputMode = 0;
    short inputLen = 0;
    bool dtr = false;
    bool rts = false;
    short commEvent = 0;
    QByteArray rx; // read from the line, not yet taken by Input; kBlockBytes at most
    std::unique_ptr<PortJobs> jobs; // after the backend: ends before it
};

SerialComm::SerialComm(PortMap map, QObject* parent)
    : SerialComm(std::move(map), makePortBackend(makeSystemBackend(), makeRemoteBackend()), parent) {}

SerialComm::SerialComm(PortMap map, std::unique_ptr<SerialBackend> backend, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()) {
    d->map = std::move(map);
    d->backend = std::move(backend);
    d->jobs = std::make_unique<PortJobs>(*d->backend, [this] { return d->settings; });
    d->backend->onReadable = [this] { receive(); };
    d->backend->onWriteFailed = [this](const CommError& e) {
        if (d->open) emit writeFailed(d->port, e);
    };
    d->backend->onDescribed = [this](const QString& path, const QString& signature, bool secure,
                                     const QString& subject) {
        for (short port : d->map.ports())
            if (d->map.path(port) == path) emit remoteDescribed(port, signature, secure, subject);
    };
}

SerialComm::~SerialComm() {
    closeLine();
    d->backend->onReadable = nullptr;
    d->backend->onWriteFailed = nullptr;
    d->backend->onDescribed = nullptr;
    d->jobs.reset();
    d->backend->release();
}

short SerialComm::CommPort() const {
    return d->port;
}

void SerialComm::setCommPort(short port) {
    if (d->open) throw CommError(CommError::PortIsOpen, QStringLiteral("COM%1").arg(d->port));
    if (port < PortMap::kFirst || port > PortMap::kLast)
        throw CommError(CommError::BadValue, QStringLiteral("CommPort %1").arg(port));
    d->port = port;
    // Reached only with a valid number: a rejected one leaves both the port and its lost state
    // alone.
    d->lost = false;
}

bool SerialComm::PortOpen() const {
    return d->open;
}

bool SerialComm::lost() const {
    return d->lost;
}

void SerialComm::setPortOpen(bool open) {
    d->lost = false;
    if (!open) {
        closeLine();
        return;
    }
    if (d->open) return;
    const PortEntry entry = d->map.entry(d->port);
    const QString& path = entry.path;
    try {
        if (path.isEmpty())
            throw CommError(CommError::NoDevice, QStringLiteral("COM%1").arg(d->port),
                            CommError::Missing,
                            QCoreApplication::translate("OpenReason", "no device in the port map"));
        // Commands sent there would reach the kernel's log or a login prompt.
        if (entry.console)
            throw CommError(CommError::InUse, QStringLiteral("COM%1").arg(d->port),
                            CommError::Held, consoleWhy());
        d->backend->open(path);
        try {
            d->backend->configure(d->settings);
            // The kernel raised both lines at open; the held values win.
            d->backend->setLine(ModemLine::Dtr, d->dtr);
            d->backend->setLine(ModemLine::Rts, d->rts);
            // What came while the port was closed is not ours to show.
            d->backend->discardInput();
        } catch (...) {
            d->backend->close();
            throw;
        }
    } catch (const CommError& e) {
        emit openFailed(d->port, path, e, d->probing);
        throw;
    }
    d->rx.clear();
    d->open = true;
    ++d->session;
    emit opened(d->port);
}

void SerialComm::reopen() {
    if (!d->lost) return;
    try {
        setPortOpen(true);
    } catch (const CommError&) {
        // setPortOpen cleared the flag on entry. It is set again only here, so during openFailed
        // lost() still reads false.
        d->lost = true;
        throw;
    }
}

void SerialComm::whenReady(const QList<short>& ports, std::function<void()> then,
                           const QString& key) {
    QStringList paths;
    for (short port : ports) {
        const QString path = d->map.path(port);
        if (RemoteAddress::isRemote(path) && !paths.contains(path)) paths << path;
    }
    if (paths.isEmpty() && d->jobs->idle())
        then();
    else
        d->jobs->add(paths, std::move(then), key);
}

bool SerialComm::preparing() const {
    return !d->jobs->idle();
}

void SerialComm::dropJobs() {
    d->jobs->drop();
}

void SerialComm::setHold(std::function<bool()> held) {
    d->jobs->setHold(std::move(held));
}

bool SerialComm::probing() const {
    return d->probing;
}

// The former flag is saved so that Probes can nest: the end of an inner one leaves the outer one's
// probing in force.
SerialComm::Probe::Probe(SerialComm& com) : com_(com), was_(com.d->probing) {
    com_.d->probing = true;
}

SerialComm::Probe::~Probe() {
    com_.d->probing = was_;
}

void SerialComm::closeLine() {
    if (!d->open) return;
    // Cleared first, so a notification raised while the backend closes makes receive() return at
    // once.
    d->open = false;
    d->backend->close();
    d->rx.clear();
}

QString SerialComm::Settings() const {
    return d->settingsText;
}

void SerialComm::setSettings(const QString& text) {
    // Parsing comes first: text it rejects with an exception changes neither the line nor the held
    // settings.
    const LineSettings parsed = LineSettings::parse(text);
    if (d->open) {
        try {
            d->backend->configure(parsed);
        } catch (const CommError&) {
            // A refused setting may have been taken in part: back to what
            // Settings still reads. The refusal is what the caller hears.
            try {
                d->backend->configure(d->settings);
            } catch (const CommError&) {
            }
            throw;
        }
    }
    d->settings = parsed;
    d->settingsText = text;
}

short SerialComm::RThreshold() const {
    return d->rThreshold;
}

void SerialComm::setRThreshold(short count) {
    if (count < 0) throw CommError(CommError::BadValue, QStringLiteral("RThreshold %1").arg(count));
    d->rThreshold = count;
}

int SerialComm::InputMode() const {
    return d->inputMode;
}

void SerialComm::setInputMode(int mode) {
    if (mode != 0 && mode != 1)
        throw CommError(CommError::BadValue, QStringLiteral("InputMode %1").arg(mode));
    d->inputMode = mode;
}

short SerialComm::InputLen() const {
    return d->inputLen;
}

void SerialComm::setInputLen(short count) {
    if (count < 0) throw CommError(CommError::BadValue, QStringLiteral("InputLen %1").arg(count));
    d->inputLen = count;
}

bool SerialComm::DTREnable() const {
    return d->dtr;
}

void SerialComm::setDTREnable(bool on) {
    const bool change = d->open && on != d->dtr;
    if (d->open) d->backend->setLine(ModemLine::Dtr, on);
    d->dtr = on;
    if (change) emit linesChanged(d->dtr, d->rts);
}

bool SerialComm::RTSEnable() const {
    return d->rts;
}

void SerialComm::setRTSEnable(bool on) {
    const bool change = d->open && on != d->rts;
    if (d->open) d->backend->setLine(ModemLine::Rts, on);
    d->rts = on;
    if (change) emit linesChanged(d->dtr, d->rts);
}

void SerialComm::setOutput(const QString& text) {
    if (!d->open) throw CommError(CommError::PortNotOpen, QStringLiteral("Output"));
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t code = text[i].unicode();
        if (code > 0xFF)
            throw CommError(
                CommError::BadValue,
                QStringLiteral("Output character U+%1").arg(int(code), 4, 16, QChar(u'0')));
        bytes[i] = char(quint8(code));
    }
    setOutput(bytes);
}

void SerialComm::setOutput(const QByteArray& bytes) {
    if (!d->open) throw CommError(CommError::PortNotOpen, QStringLiteral("Output"));
    write(bytes);
    if (!bytes.isEmpty()) emit wrote(bytes);
}

qsizetype SerialComm::outputWaiting() const {
    return d->open ? d->backend->queuedBytes() : 0;
}

void SerialComm::write(const QByteArray& bytes) {
    try {
        d->backend->write(bytes);
    } catch (const CommError& e) {
        emit writeFailed(d->port, e);
        throw;
    }
}

// Fills the receive buffer up to its bound from what waits on the line;
// false once the device has gone.
bool SerialComm::fill() {
    const qsizetype room = kBlockBytes - d->rx.size();
    return room <= 0 || d->backend->readAvailable(d->rx, room);
}

QByteArray SerialComm::Input() {
    if (!d->open) throw CommError(CommError::PortNotOpen, QStringLiteral("Input"));
    // Take what reached the line since the last notification too; a hang-up
    // found here is handled when the notifier reports it.
    fill();
    QByteArray block;
    if (d->inputLen == 0 || d->rx.size() <= d->inputLen) {
        block = std::exchange(d->rx, {});
    } else {
        block = d->rx.first(d->inputLen);
        d->rx.remove(0, d->inputLen);
    }
    if (!block.isEmpty()) emit delivered(block);
    return block;
}

short SerialComm::CommEvent() const {
    return d->commEvent;
}

const PortMap& SerialComm::portMap() const {
    return d->map;
}

void SerialComm::setPortMap(const PortMap& map) {
    if (map == d->map) return;
    // Swapped before the signal, so slots read the new map from portMap() and get the old one as
    // the argument.
    const PortMap before = std::exchange(d->map, map);
    emit portMapChanged(before);
}

void SerialComm::receive() {
    if (!d->open) return;
    // A full buffer nobody took in time loses what comes, as a receive buffer
    // does; the line is still read, so that its hang-up is seen.
    QByteArray overrun;
    const bool alive = d->rx.size() < kBlockBytes ? fill()
                                                  : d->backend->readAvailable(overrun, kBlockBytes);
    const quint64 session = d->session;
    QPointer<SerialComm> self(this);
    // At a hang-up the last bytes go out even below the threshold: there is no later.
    const bool enough = d->rx.size() >= d->rThreshold || !alive;
    if (d->rThreshold > 0 && !d->rx.isEmpty() && enough) {
        d->commEvent = comEvReceive;
        emit OnComm();
        if (!self) return;
    }
    if (!alive && d->open && d->session == session) {
        const short port = d->port;
        closeLine();
        d->lost = true;
        emit connectionLost(port);
    }
}
