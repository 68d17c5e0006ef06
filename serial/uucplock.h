#pragma once
// UUCP lock files, as other serial programs write and read them. A program
// that holds a port announces it with <lock dir>/LCK..<name> holding its pid,
// as "%10d\n" text (our own lock files are exactly that) or, from old UUCP,
// as a binary int. <name> is the device's path below /dev with each "/" made
// "_" (/dev/pts/3: LCK..pts_3), or the file name of a path elsewhere.
// Programs differ on whether they resolve a symbolic link first, so a port
// is looked up under both names, in /var/lock and in /run/lock where that
// is another directory. A lock naming a live process, or naming none, keeps
// the port taken; one whose process is gone may be replaced.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace uucplock {
// The pid the content names; 0 when it names none.
qint64 pidOf(const QByteArray& content);
// "LCK..pts_3" for /dev/pts/3.
QString lockName(const QString& devicePath);
// The lock file that would guard devicePath in lockDir.
QString lockPath(const QString& devicePath, const QString& lockDir = QStringLiteral("/var/lock"));
// /var/lock, and /run/lock when it is not the same directory; those that exist.
QStringList lockDirs();
// Every lock file that may guard devicePath: under its own name and under
// the name of the device it resolves to, in each of dirs.
QStringList candidates(const QString& devicePath, const QStringList& dirs = lockDirs());

// The name of process pid, as /proc tells it; empty when it does not.
QString programOf(qint64 pid);

// Who keeps a port by a lock file.
struct Owner {
    QString lockFile;
    qint64 pid = 0;  // 0: the file names no process
    QString program; // the process's name, when the system tells it
};
// The first lock file for devicePath that keeps it from us, if any.
std::optional<Owner> heldByOther(const QString& devicePath, const QStringList& dirs = lockDirs());

// Our own lock files while a port is open: every name of the device, in the
// first of the lock directories. Each is written to a temporary file first
// and linked into place, so no other program ever reads it half written and
// none that is there is ever overwritten.
class OwnLock {
public:
    OwnLock() = default;
    OwnLock(const OwnLock&) = delete;
    OwnLock& operator=(const OwnLock&) = delete;
    ~OwnLock() { release(); }

    // Takes the lock for devicePath, replacing stale ones. When a live
    // process (or an unreadable lock) keeps it, nothing is taken and its
    // owner is returned. Where no lock can be written (a lock directory we
    // may not write) the port goes without one.
    std::optional<Owner> take(const QString& devicePath, const QStringList& dirs = lockDirs());
    // Removes each of our files that still names us.
    void release();
    QStringList files() const { return files_; }

private:
    QStringList files_;
};
} // namespace uucplock
