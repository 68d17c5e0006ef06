#include "portreturn.h"
#include "portsetup.h"
#include "remoteaddress.h"
#include "serialcomm.h"
#include <QFile>
#include <QPointer>
#include <cerrno>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// What a node is: another node, or the same one given another owner or
// mode, reads differently.
QByteArray stamp(const struct stat& st) {
    const qint64 fields[] = {qint64(st.st_dev),  qint64(st.st_ino),          qint64(st.st_rdev),
                             qint64(st.st_mode), qint64(st.st_uid),          qint64(st.st_gid),
                             st.st_ctim.tv_sec,  qint64(st.st_ctim.tv_nsec)};
    return QByteArray(reinterpret_cast<const char*>(fields), sizeof fields);
}

// Unix 98 pty slaves (majors 136 to 143), and the old BSD ones (3).
bool isPty(const struct stat& st) {
    const unsigned m = major(st.st_rdev);
    return S_ISCHR(st.st_mode) && ((m >= 136 && m <= 143) || m == 3);
}
} // namespace

PortReturn::PortReturn(SerialComm& com, LineView& view, QObject* parent)
    : QObject(parent), com_(com), view_(view) {
    retry_.setSingleShot(true);
    retry_.setInterval(kPermissionStepMsec);
    connect(&retry_, &QTimer::timeout, this, &PortReturn::check);
    remoteRetry_.setSingleShot(true);
    connect(&remoteRetry_, &QTimer::timeout, this, &PortReturn::retryRemote);
    connect(&com_, &SerialComm::opened, this, [this](short port) {
        openPort_ = port;
        openIdentity_ = com_.portMap().entry(port).identity;
        openNode_ = {};
        struct stat st {};
        if (::stat(QFile::encodeName(com_.portMap().path(port)).constData(), &st) == 0 &&
            S_ISCHR(st.st_mode))
            openNode_ = {true, isPty(st), quint64(st.st_rdev)};
    });
    connect(&com_, &SerialComm::connectionLost, this, &PortReturn::lost);
}

// The identity is the one the port opened on: by the time the hang-up is
// read, a rescan may already have taken the device out of the map.
void PortReturn::lost(short port) {
    lostPort_ = port;
    lostIdentity_ = port == openPort_ ? openIdentity_ : com_.portMap().entry(port).identity;
    lostNode_ = port == openPort_ ? openNode_ : Node{};
    refusedSince_.invalidate();
    toldNode_.clear();
    remoteRetry_.stop();
    if (RemoteAddress::isRemote(com_.portMap().path(port))) {
        remoteDelay_ = kRemoteFirstMsec;
        remoteRetry_.start(remoteDelay_);
    }
}

void PortReturn::retryRemote() {
    const short port = lostPort_;
    if (!com_.lost() || com_.CommPort() != port) return;
    QPointer<PortReturn> self(this);
    com_.whenReady({port}, [this, self, port] {
        if (!self || !com_.lost() || com_.CommPort() != port) return;
        if (open(port)) return;
        remoteDelay_ = qMin(remoteDelay_ * 2, kRemoteLastMsec);
        remoteRetry_.start(remoteDelay_);
    });
}

void PortReturn::check() {
    if (!com_.lost() || com_.CommPort() != lostPort_ || lostIdentity_.isEmpty()) {
        retry_.stop();
        return;
    }
    const PortEntry entry = com_.portMap().entry(lostPort_);
    // Not back yet, or another device in its place.
    if (entry.path.isEmpty() || entry.identity != lostIdentity_) return;
    // A pty that went never comes back: its number goes to whichever
    // terminal opens next, which is not ours to take.
    if (entry.path.startsWith(QLatin1String("/dev/pts/"))) return;
    const QByteArray node = QFile::encodeName(entry.path);
    struct stat st {};
    if (::stat(node.constData(), &st) != 0) {
        refusedSince_.invalidate();
        return;
    }
    if (entry.identifiedByPath() &&
        (!lostNode_.known || lostNode_.pty || isPty(st) || quint64(st.st_rdev) != lostNode_.rdev))
        return;
    // Refused already: it is tried again once the node changes.
    const QByteArray now = stamp(st);
    if (now == toldNode_) return;
    if (::access(node.constData(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM)) {
        if (!refusedSince_.isValid()) refusedSince_.start();
        if (refusedSince_.elapsed() < kPermissionWaitMsec) {
            retry_.start();
            return;
        }
    }
    retry_.stop();
    refusedSince_.invalidate();
    // At once for a local port; a remote one is connected first.
    const short port = lostPort_;
    QPointer<PortReturn> self(this);
    com_.whenReady({port}, [this, self, port, now] {
        if (!self || !com_.lost() || com_.CommPort() != port) return;
        toldNode_ = open(port) ? QByteArray() : now;
    });
}

bool PortReturn::open(short port) {
    try {
        // Closed, these are held only: the boxes may have changed while the
        // line was going, when the writes could not reach it.
        com_.setDTREnable(view_.boxState(LineBox::Dtr) == 1);
        com_.setRTSEnable(view_.boxState(LineBox::Rts) == 1);
        // A node gone again in the meantime is no news, as for a probe.
        const SerialComm::Probe quiet(com_);
        com_.reopen();
    } catch (const CommError&) {
        return false;
    }
    view_.setStatus(portOnText(port));
    emit reopened(port);
    return true;
}
