/*
 * Reads and replaces small files through a descriptor of their directory. That directory is opened
 * and checked first, and the file is then opened, created, renamed or removed relative to the
 * descriptor, so a directory swapped in under the same path afterwards changes nothing. Reading
 * and writing take no lock themselves: a caller that reads, changes and writes must keep a Lock
 * alive across all three steps. Failures come back as a result and an error text, nothing is
 * thrown.
 */
#include "privatefile.h"
#include "report.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QRandomGenerator>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// Owns one descriptor and closes it on every way out of a function; -1 stands for none. release()
// gives up ownership, so that a caller can close the descriptor itself and see the result.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Ours, and written by nobody else: a group's write is harmless only where
// the group is our own (a user's private group, as umask 002 leaves it).
bool ownAndClosed(const struct stat& st) {
    // For example, mode 0664 passes when the group is our effective one and fails with any other
    // group; 0666 fails whatever the group.
    return st.st_uid == ::geteuid() && !(st.st_mode & S_IWOTH) &&
           (!(st.st_mode & S_IWGRP) || st.st_gid == ::getegid());
}

// The directory of path, opened without following a link in its place
// and checked to be ours and closed to others; -1 with error otherwise.
int openOwnDirectory(const QString& dir, QString* error, int* savedErrno = nullptr) {
    const int fd =
        ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (savedErrno) *savedErrno = errno;
        *error = dir + QStringLiteral(": ") + errnoText(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !ownAndClosed(st)) {
        ::close(fd);
        // fstat may well have succeeded here, leaving errno stale. A fixed EPERM keeps read() from
        // taking a refused directory for a missing one.
        if (savedErrno) *savedErrno = EPERM;
        *error = QCoreApplication::translate("PrivateFile",
                                             "%1: not a directory of ours that only we may write")
                     .arg(dir);
        return -1;
    }
    return fd;
}

// Makes dir and what is missing above it, each new one mode 0700.
bool makeDirectory(const QString& dir, QString* error) {
    // The path is rebuilt from the root, so dir must be absolute: /home/u/.config tries /home,
    // /home/u and /home/u/.config in turn. EEXIST is the normal answer for the upper ones, and it
    // does not say that a directory is there; opening it later tells.
    const QStringList parts = dir.split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += u'/' + part;
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
            *error = path + QStringLiteral(": ") + errnoText(errno);
            return false;
        }
    }
    return true;
}

// write() may take only part: with 300 of 500 bytes taken, the next round offers the remaining
// 200. A return of 0 counts as failure, so the loop cannot spin.
bool writeAll(int fd, const QByteArray& content) {
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}
} // namespace

namespace privatefile {
// The lock is on the directory and not on the file, because write() renames a new file into place
// and a lock on the old one would then guard nothing. Each Lock opens the directory anew, so two
// in one process exclude each other as well: a nested one on the same directory waits out
// kWaitMsec and ends Busy.
Lock::Lock(const QString& path, bool make) {
    const QString dir = path.section(u'/', 0, -2);
    QString error;
    if (dir.isEmpty() || (make && !makeDirectory(dir, &error))) return;
    fd_ = openOwnDirectory(dir, &error);
    if (fd_ < 0) return;
    const QDeadlineTimer deadline(kWaitMsec);
    for (;;) {
        // Non-blocking, since a plain flock could wait past the deadline. Any error but EINTR and
        // EWOULDBLOCK leaves the state at NotTaken.
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            state_ = Held;
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return;
        if (deadline.hasExpired()) break;
        // A holder of ours keeps it for a read and a write: milliseconds.
        QThread::msleep(5);
    }
    state_ = Busy;
}

Lock::~Lock() {
    if (fd_ >= 0) ::close(fd_); // which lets the lock go
}

// Callers go by the result and not by error, which is also filled when the directory is missing.
// After Failed, content may hold what was read up to then.
ReadResult read(const QString& path, qint64 limit, QByteArray* content, QString* error,
                FileOwner owner) {
    content->clear();
    const QString dir = path.section(u'/', 0, -2);
    const QByteArray name = QFile::encodeName(path.section(u'/', -1));
    int dirErrno = 0;
    Fd d(openOwnDirectory(dir.isEmpty() ? QStringLiteral("/") : dir, error, &dirErrno));
    if (d.get() < 0) return dirErrno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    // The type is checked with fstat on the opened descriptor, so what is checked is what is read.
    // O_NONBLOCK keeps the open itself from hanging on a FIFO.
    Fd f(::openat(d.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (f.get() < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        *error = path + QStringLiteral(": ") +
                 (errno == ELOOP ? QCoreApplication::translate("PrivateFile", "a symbolic link")
                                 : errnoText(errno));
        return ReadResult::Failed;
    }
    struct stat st {};
    if (::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = QCoreApplication::translate("PrivateFile", "%1: not a plain file").arg(path);
        return ReadResult::Failed;
    }
    if (owner == FileOwner::Us && !ownAndClosed(st)) {
        *error = QCoreApplication::translate("PrivateFile",
                                             "%1: not a file of ours that only we may write")
                     .arg(path);
        return ReadResult::Failed;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(f.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = path + QStringLiteral(": ") + errnoText(errno);
            return ReadResult::Failed;
        }
        if (n == 0) return ReadResult::Read;
        content->append(buffer, n);
        // Checked after each block: with a limit of 65536, sixteen full blocks pass and one byte
        // more fails.
        if (content->size() > limit) {
            *error = QCoreApplication::translate("PrivateFile", "%1: larger than %2 bytes")
                         .arg(path)
                         .arg(limit);
            return ReadResult::Failed;
        }
    }
}

bool write(const QString& path, const QByteArray& content, QString* error) {
    const QString dir = path.section(u'/', 0, -2);
    if (!makeDirectory(dir, error)) return false;
    Fd d(openOwnDirectory(dir, error));
    if (d.get() < 0) return false;
    const QByteArray name = QFile::encodeName(path.section(u'/', -1));
    QByteArray temp;
    int fd = -1;
    // O_EXCL makes sure the file is a new one. Only a name already taken is worth another try;
    // other errors end the loop at once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = '.' + name + '.' + QByteArray::number(QRandomGenerator::system()->generate(), 36);
        fd = ::openat(d.get(), temp.constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    Fd f(fd);
    if (f.get() < 0) {
        *error = dir + QStringLiteral(": ") + errnoText(errno);
        return false;
    }
    // Synced before the rename, so that a crash cannot leave the name on a file whose content
    // never reached the disk.
    const bool written = writeAll(f.get(), content) && ::fsync(f.get()) == 0;
    // Kept because the close below may change errno. A failing close counts as a failed write too,
    // and the temporary file is removed.
    const int writeErrno = errno;
    if (::close(f.release()) != 0 || !written) {
        *error = path + QStringLiteral(": ") + errnoText(written ? errno : writeErrno);
        (void)::unlinkat(d.get(), temp.constData(), 0);
        return false;
    }
    // rename replaces whatever has the name, a link included, never its target.
    if (::renameat(d.get(), temp.constData(), d.get(), name.constData()) != 0) {
        *error = path + QStringLiteral(": ") + errnoText(errno);
        (void)::unlinkat(d.get(), temp.constData(), 0);
        return false;
    }
    return true;
}
} // namespace privatefile
