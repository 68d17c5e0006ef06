#include "ownlock.h"
#include <QFile>
#include <QRandomGenerator>
#include <QSysInfo>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace uucplock {
namespace {
const char kTemporaryPrefix[] = "LTMP.qarn5rs.";

std::function<void(const QString&)>& beforeReplace() {
    static std::function<void(const QString&)> hook;
    return hook;
}

// The program's name as QLockFile checks it: the file name of /proc/PID/exe.
QByteArray exeName() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    QByteArray path(buf, n);
    const QByteArray deleted(" (deleted)"); // the binary was replaced since we started
    if (path.endsWith(deleted)) path.chop(deleted.size());
    QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    name.replace('\n', '?'); // one field a line
    return name;
}

struct Temporary {
    QByteArray path;
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    void discard() {
        if (!path.isEmpty()) ::unlink(path.constData());
        if (fd >= 0) ::close(fd);
        path.clear();
        fd = -1;
    }
};

// Our lock, written beside the lock files and flocked before anyone can
// see it under a lock name; nothing when we may not write there.
Temporary writeTemporary(const QString& dir) {
    Temporary t;
    t.path = QFile::encodeName(dir) + '/' + kTemporaryPrefix + "XXXXXX";
    t.fd = ::mkostemp(t.path.data(), O_CLOEXEC);
    if (t.fd < 0) return {};
    const QByteArray text = ownLockText();
    struct stat st {};
    const bool ok = ::flock(t.fd, LOCK_EX | LOCK_NB) == 0 && ::fchmod(t.fd, 0644) == 0 &&
                    ::write(t.fd, text.constData(), size_t(text.size())) == ssize_t(text.size()) &&
                    ::fstat(t.fd, &st) == 0;
    if (!ok) {
        t.discard();
        return {};
    }
    t.dev = st.st_dev;
    t.ino = st.st_ino;
    return t;
}

bool sameFile(const QByteArray& path, dev_t dev, ino_t ino) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

QByteArray asideName(const QString& dir) {
    return QFile::encodeName(dir) + '/' + kTemporaryPrefix + "aside." +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

enum class Replace { Done, Again, NotOurs };

// Removes the lock at target that was judged stale as state. Checking and
// then unlinking would remove a racer's fresh lock that took its place in
// between; so the file is first moved aside under a name of our own, and
// only removed if it is the one judged stale. A fresh one goes back.
Replace replaceStale(const QString& dir, const QString& target, const LockState& state) {
    if (beforeReplace()) beforeReplace()(target);
    const QByteArray from = QFile::encodeName(target);
    QByteArray aside;
    for (int attempt = 0;; ++attempt) {
        aside = asideName(dir);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, aside.constData(),
                        RENAME_NOREPLACE) == 0)
            break;
        if (errno == ENOENT) return Replace::Again; // its owner removed it
        if (errno == EEXIST && attempt < 8) continue;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without RENAME_NOREPLACE: the narrow window it is.
            if (!sameFile(from, state.dev, state.ino)) return Replace::Again;
            return ::unlink(from.constData()) == 0 || errno == ENOENT ? Replace::Again
                                                                      : Replace::NotOurs;
        }
        return Replace::NotOurs; // someone else's, in a sticky directory
    }
    const auto moved = inspect(QFile::decodeName(aside));
    if (!moved || (moved->dev == state.dev && moved->ino == state.ino && stale(*moved))) {
        ::unlink(aside.constData());
        return Replace::Again;
    }
    // A racer's lock: put it back, unless yet another took the name meanwhile
    // (then the racer's stays aside, and goes as debris once it ends).
    ::renameat2(AT_FDCWD, aside.constData(), AT_FDCWD, from.constData(), RENAME_NOREPLACE);
    return Replace::Again;
}

Owner staleInTheWay(const QString& target, const LockState& state) {
    Owner owner = ownerOf(target, state);
    owner.kind = Owner::StaleLock;
    owner.program.clear();
    owner.fileUid = state.uid;
    return owner;
}
} // namespace

QByteArray ownLockText() {
    return QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n' + exeName() +
           '\n' + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() +
           '\n' + QSysInfo::bootUniqueId() + '\n';
}

void removeDebris(const QString& dir) {
    DIR* d = ::opendir(QFile::encodeName(dir).constData());
    if (!d) return;
    QStringList found;
    while (const dirent* e = ::readdir(d))
        if (std::strncmp(e->d_name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) == 0)
            found << dir + u'/' + QFile::decodeName(e->d_name);
    ::closedir(d);
    for (const QString& path : std::as_const(found)) {
        const auto state = inspect(path);
        // One that names nobody yet may be being written this moment.
        if (!state || !state->regular() || state->uid != ::geteuid() || state->pid <= 0 ||
            !stale(*state))
            continue;
        const QByteArray name = QFile::encodeName(path);
        if (sameFile(name, state->dev, state->ino)) ::unlink(name.constData());
    }
}

void OwnLock::setBeforeReplace(std::function<void(const QString&)> hook) {
    beforeReplace() = std::move(hook);
}

QStringList OwnLock::files() const {
    QStringList out;
    for (const Held& h : held_)
        out << h.path;
    return out;
}

std::optional<Owner> OwnLock::acquire(const QString& devicePath, const QStringList& dirs) {
    release();
    if (auto blocker = findHolder(devicePath, dirs)) return blocker;
    if (dirs.isEmpty()) return std::nullopt;
    const QString dir = dirs.first();
    removeDebris(dir);
    for (const QString& target : candidates(devicePath, {dir})) {
        Temporary temporary = writeTemporary(dir);
        if (temporary.fd < 0) break; // a directory we may not write: no lock
        const QByteArray to = QFile::encodeName(target);
        std::optional<Owner> blocker;
        bool linked = false;
        // link never replaces a file: of two programs racing, one wins.
        for (int attempt = 0; !linked && !blocker; ++attempt) {
            if (::link(temporary.path.constData(), to.constData()) == 0) {
                linked = true;
                break;
            }
            if (errno != EEXIST) break;
            const auto state = inspect(target);
            if (!state) continue; // its owner just removed it
            if (!stale(*state) || attempt >= 8) {
                blocker = ownerOf(target, *state);
                break;
            }
            if (replaceStale(dir, target, *state) == Replace::NotOurs)
                blocker = staleInTheWay(target, *state);
        }
        if (linked) {
            ::unlink(temporary.path.constData());
            held_.push_back({target, temporary.fd, temporary.dev, temporary.ino});
            markHeldHere(temporary.dev, temporary.ino, true);
            continue;
        }
        temporary.discard();
        if (blocker) {
            release();
            return blocker;
        }
    }
    return std::nullopt;
}

void OwnLock::release() {
    for (const Held& h : held_) {
        const QByteArray path = QFile::encodeName(h.path);
        // Only the file we linked: another may stand there since.
        if (sameFile(path, h.dev, h.ino)) ::unlink(path.constData());
        markHeldHere(h.dev, h.ino, false);
        ::close(h.fd); // and with it the flock
    }
    held_.clear();
}

} // namespace uucplock
