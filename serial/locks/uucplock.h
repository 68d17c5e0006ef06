#pragma once
// UUCP lock files, as other serial programs write and read them. A program
// that holds a port announces it with <lock dir>/LCK..<name> whose first
// line is its pid ("%10d\n" text, read the way sscanf's "%d" reads it, so
// text may follow) or, from old UUCP, a binary int. <name> is the device's
// path below /dev with each "/" made "_" (/dev/pts/3: LCK..pts_3), or the
// file name of a path elsewhere. Programs differ on whether they resolve a
// symbolic link first, so a port is looked up under both names, in /var/lock
// and in /run/lock where that is another directory. A lock naming a live
// process, naming none, or anything there but a regular file keeps the port
// taken; one whose process is gone may be replaced.
//
// The lock directories are world-writable: nothing found there is opened
// in a way that could block (a FIFO) or follow a link, and no more than a
// lock's worth of any file is read.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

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

// What stands at a lock name, read without following a link or blocking.
struct LockState {
    mode_t type = 0; // the S_IFMT bits; 0 when not even lstat could tell
    qint64 pid = 0;  // regular files only; 0: names no process
    dev_t dev = 0;
    ino_t ino = 0;
    uid_t uid = 0;
    bool regular() const;
};
// Nothing when there is no such file.
std::optional<LockState> inspect(const QString& path);
// Whether state's process is gone, so that the lock may be replaced. Our
// own pid counts as gone unless this process holds that very file: a
// program restarted in a pid namespace gets the pid of its predecessor.
bool stale(const LockState& state);
// The lock files that this process holds (OwnLock keeps the list).
void markHeldHere(dev_t dev, ino_t ino, bool held);
bool heldHere(dev_t dev, ino_t ino);

// Who keeps a port: a process by a lock file (or an flock), a lock name
// with something else at it, or a stale lock that we may not replace.
struct Owner {
    enum Kind { Process, NotALockFile, StaleLock };
    Kind kind = Process;
    QString lockFile;
    qint64 pid = 0;    // 0: the file names no process
    QString program;   // the process's name, when the system tells it
    mode_t type = 0;   // NotALockFile: what is there instead (S_IFMT bits)
    uid_t fileUid = 0; // StaleLock: whose file it is
};
Owner ownerOf(const QString& lockFile, const LockState& state);
// The first lock file for devicePath that keeps it from us, if any.
std::optional<Owner> findHolder(const QString& devicePath, const QStringList& dirs = lockDirs());
} // namespace uucplock
