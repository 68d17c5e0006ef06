/*
 * Finds out who, if anybody, keeps a serial device, by reading the lock files that may stand for
 * it. A device path becomes one or two lock names, these are joined with each lock directory, and
 * each resulting path is inspected. The pid in the content decides whether a lock is stale; the
 * first one that is not is turned into an Owner. The set of files this process holds is shared
 * behind a mutex, and the staleness check consults it for locks carrying our own pid.
 */
#include "uucplock.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace uucplock {
namespace {
// More than any lock file of the three conventions holds.
constexpr ssize_t kMaxLockBytes = 1024;

bool alive(qint64 pid) {
    // To kill, zero and negative numbers mean process groups, and a number beyond pid_t would
    // change in the cast, so neither gets that far.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    // EPERM: alive, only not ours to signal.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QStringList names(const QString& devicePath) {
    QStringList out{lockName(devicePath)};
    const QString device = QFileInfo(devicePath).canonicalFilePath();
    // A link such as /dev/modem to ttyUSB0 gives LCK..modem and LCK..ttyUSB0; a plain node gives
    // one name. The resolved path is empty when the device does not exist.
    if (!device.isEmpty() && !out.contains(lockName(device))) out << lockName(device);
    return out;
}

std::mutex heldMutex;
// Built on first use; callers hold heldMutex while they touch it.
std::set<std::pair<dev_t, ino_t>>& heldSet() {
    static std::set<std::pair<dev_t, ino_t>> set;
    return set;
}
} // namespace

bool LockState::regular() const {
    return S_ISREG(type);
}

std::optional<LockState> inspect(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        // Type 0 is not regular, so the lock never counts as stale and the port stays taken.
        return LockState{};
    }
    LockState state{st.st_mode & S_IFMT, 0, st.st_dev, st.st_ino, st.st_uid};
    // Only a regular file is opened: a FIFO would block, a device answer.
    if (!state.regular()) return state;
    // Still non-blocking and not following a link: it may have changed since.
    const int fd =
        ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Gone between lstat and open: the same as never having been there.
        if (errno == ENOENT) return std::nullopt;
        return state; // unreadable: names nobody, so it holds
    }
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return LockState{};
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return LockState{st.st_mode & S_IFMT, 0, st.st_dev, st.st_ino, st.st_uid};
    }
    // Filled again from the descriptor, so that dev and ino belong to the file whose content is
    // read below, not to one that was replaced since lstat.
    state = {st.st_mode & S_IFMT, 0, st.st_dev, st.st_ino, st.st_uid};
    char buf[kMaxLockBytes];
    ssize_t n = 0;
    do
        n = ::read(fd, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    // An empty file or a failed read leaves pid at 0, which names nobody, and so the lock holds.
    if (n > 0) state.pid = pidOf(QByteArray(buf, n));
    return state;
}

bool stale(const LockState& state) {
    if (!state.regular() || state.pid <= 0) return false;
    if (state.pid == ::getpid()) return !heldHere(state.dev, state.ino);
    return !alive(state.pid);
}

// Keyed by device and inode, not by path, so another file put under the same name is not taken for
// ours.
void markHeldHere(dev_t dev, ino_t ino, bool held) {
    const std::lock_guard<std::mutex> guard(heldMutex);
    if (held)
        heldSet().insert({dev, ino});
    else
        heldSet().erase({dev, ino});
}

bool heldHere(dev_t dev, ino_t ino) {
    const std::lock_guard<std::mutex> guard(heldMutex);
    return heldSet().count({dev, ino}) > 0;
}

Owner ownerOf(const QString& lockFile, const LockState& state) {
    Owner owner;
    owner.lockFile = lockFile;
    // Type 0, where inspect could not tell, passes this test and ends as a Process owner with pid
    // 0.
    if (state.type != 0 && !state.regular()) {
        owner.kind = Owner::NotALockFile;
        owner.type = state.type;
        return owner;
    }
    owner.pid = state.pid;
    if (state.pid > 0) owner.program = programOf(state.pid);
    return owner;
}

QString programOf(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(comm.readAll().trimmed());
}

qint64 pidOf(const QByteArray& content) {
    const bool text = std::all_of(content.begin(), content.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b >= 0x20 && b < 0x7f) || b == '\n' || b == '\r' || b == '\t';
    });
    // Old UUCP wrote the pid as the machine's int.
    if (!text && content.size() == qsizetype(sizeof(qint32))) {
        qint32 binary = 0;
        // On a little-endian machine the bytes 92 10 00 00 give 4242. Four characters of plain
        // text, such as "4242", do not come here but are read as decimal below.
        std::memcpy(&binary, content.constData(), sizeof binary);
        return binary > 0 ? binary : 0;
    }
    // As sscanf's "%d": blanks, a sign, digits; whatever follows is the
    // writer's own ("      4242 minicom user").
    qsizetype i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
                                           c == '\v' || c == '\f'; };
    while (i < content.size() && blank(content[i]))
        ++i;
    bool negative = false;
    if (i < content.size() && (content[i] == '+' || content[i] == '-')) negative = content[i++] == '-';
    qint64 pid = 0;
    bool digits = false;
    for (; i < content.size() && content[i] >= '0' && content[i] <= '9'; ++i) {
        digits = true;
        pid = pid * 10 + (content[i] - '0');
        // Checked after each digit, so a long run of digits is refused well before pid could
        // overflow.
        if (pid > std::numeric_limits<pid_t>::max()) return 0;
    }
    return digits && !negative ? pid : 0;
}

QString lockName(const QString& devicePath) {
    const QString clean = QDir::cleanPath(devicePath);
    const QString dev = QStringLiteral("/dev/");
    // "/dev//pts/3" is cleaned to "/dev/pts/3", cut to "pts/3" and ends as "LCK..pts_3";
    // "/tmp/a/port" gives "LCK..port".
    QString name = clean.startsWith(dev) ? clean.mid(dev.size()) : QFileInfo(clean).fileName();
    name.replace(u'/', u'_');
    return QStringLiteral("LCK..") + name;
}

QString lockPath(const QString& devicePath, const QString& lockDir) {
    return lockDir + u'/' + lockName(devicePath);
}

QStringList lockDirs() {
    QStringList dirs;
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (const char* dir : {"/var/lock", "/run/lock"}) {
        struct stat st {};
        // stat follows links, so where /var/lock is a link to /run/lock both have one identity,
        // and only /var/lock is listed.
        if (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        dirs << QString::fromLatin1(dir);
    }
    return dirs;
}

QStringList candidates(const QString& devicePath, const QStringList& dirs) {
    QStringList out;
    const QStringList all = names(devicePath);
    for (const QString& dir : dirs)
        for (const QString& name : all)
            out << dir + u'/' + name;
    return out;
}

std::optional<Owner> findHolder(const QString& devicePath, const QStringList& dirs) {
    for (const QString& path : candidates(devicePath, dirs))
        if (const auto state = inspect(path); state && !stale(*state)) return ownerOf(path, *state);
    return std::nullopt;
}

} // namespace uucplock
