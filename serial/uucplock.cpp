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
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace uucplock {
namespace {
// A lock file as found: which file it was (to remove that one and no
// newer one) and the pid it names.
struct Found {
    qint64 pid = 0;
    dev_t dev = 0;
    ino_t ino = 0;
};

// Nothing when there is no such file; pid 0 when it cannot be read.
std::optional<Found> readLock(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
        return Found{0, st.st_dev, st.st_ino};
    }
    Found found;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        found.dev = st.st_dev;
        found.ino = st.st_ino;
    }
    char buf[128];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n > 0) found.pid = pidOf(QByteArray(buf, n));
    return found;
}

bool alive(qint64 pid) {
    // kill() takes 0 and negative numbers for process groups, and a number beyond pid_t would be
    // narrowed to some other process's pid.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    // EPERM: alive, only not ours to signal.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// A lock whose process is gone; one that names none may be in the middle
// of being written, so it counts as held. Our own pid here is another part
// of this program, which holds the port.
bool stale(const Found& f) {
    return f.pid > 0 && f.pid != ::getpid() && !alive(f.pid);
}

Owner ownerOf(const QString& lockFile, const Found& f) {
    return {lockFile, f.pid, f.pid > 0 ? programOf(f.pid) : QString()};
}

QStringList names(const QString& devicePath) {
    QStringList out{lockName(devicePath)};
    const QString device = QFileInfo(devicePath).canonicalFilePath();
    // With /dev/modem a link to /dev/ttyS0 this gives LCK..modem and LCK..ttyS0. A path that does
    // not exist has no canonical form and gives its own name alone.
    if (!device.isEmpty() && !out.contains(lockName(device))) out << lockName(device);
    return out;
}

// Writes our "%10d\n" beside the lock files; empty when we may not.
QByteArray writeTemporary(const QString& dir) {
    QByteArray path = QFile::encodeName(dir) + "/LTMP.qarn5rs.XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return {};
    const QByteArray text = QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n';
    const bool ok = ::fchmod(fd, 0644) == 0 &&
                    ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
    ::close(fd);
    if (ok) return path;
    ::unlink(path.constData());
    return {};
}
} // namespace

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
        std::memcpy(&binary, content.constData(), sizeof binary);
        return binary > 0 ? binary : 0;
    }
    bool ok = false;
    const qsizetype end = content.indexOf('\n');
    const qint64 pid = (end < 0 ? content : content.left(end)).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

QString lockName(const QString& devicePath) {
    // Cleaned first, so that /dev//pts/3 and /dev/pts/3 share one lock name.
    const QString clean = QDir::cleanPath(devicePath);
    const QString dev = QStringLiteral("/dev/");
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
        if (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        // stat follows links, so where /var/lock is a link to /run/lock both have one identity and
        // only /var/lock is listed.
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        dirs << QString::fromLatin1(dir);
    }
    return dirs;
}

QStringList candidates(const QString& devicePath, const QStringList& dirs) {
    QStringList out;
    const QStringList all = names(devicePath);
    // Two directories and two names give four paths, all names in the first directory before the
    // second; findHolder reports the first that holds.
    for (const QString& dir : dirs)
        for (const QString& name : all)
            out << dir + u'/' + name;
    return out;
}

std::optional<Owner> heldByOther(const QString& devicePath, const QStringList& dirs) {
    for (const QString& path : candidates(devicePath, dirs))
        if (const auto found = readLock(path); found && !stale(*found))
            return ownerOf(path, *found);
    return std::nullopt;
}

std::optional<Owner> OwnLock::take(const QString& devicePath, const QStringList& dirs) {
    release();
    if (auto owner = heldByOther(devicePath, dirs)) return owner;
    if (dirs.isEmpty()) return std::nullopt;
    for (const QString& name : names(devicePath)) {
        const QString target = dirs.first() + u'/' + name;
        const QByteArray temporary = writeTemporary(dirs.first());
        if (temporary.isEmpty()) break; // a directory we may not write: no lock
        const QByteArray to = QFile::encodeName(target);
        // link never replaces a file: of two programs racing, one wins.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (::link(temporary.constData(), to.constData()) == 0) {
                files_ << target;
                break;
            }
            if (errno != EEXIST) break;
            const auto found = readLock(target);
            if (!found) continue; // its owner just removed it
            if (!stale(*found)) {
                ::unlink(temporary.constData());
                release();
                return ownerOf(target, *found);
            }
            // Only the stale file itself goes, not one that replaced it since.
            struct stat st {};
            if (::lstat(to.constData(), &st) == 0 && st.st_dev == found->dev &&
                st.st_ino == found->ino && ::unlink(to.constData()) != 0)
                break; // someone else's stale lock we may not remove
        }
        ::unlink(temporary.constData());
    }
    return std::nullopt;
}

void OwnLock::release() {
    for (const QString& file : std::as_const(files_))
        if (const auto found = readLock(file); found && found->pid == ::getpid())
            ::unlink(QFile::encodeName(file).constData());
    files_.clear();
}

} // namespace uucplock
