#pragma once
// Our own lock files while a port is open: every name of the device, in the
// first of the lock directories. Each is written to a temporary file first
// and linked into place, so no other program ever reads it half written and
// none that is there is ever overwritten.
//
// What we write is read by three conventions at once:
//     "      4242\nqarn5rs\n<host>\n<machine id>\n<boot id>\n"
// minicom, picocom and lockdev take the first number ("%d" after blanks);
// Qt's QLockFile (QSerialPort's lock) reads one field a line and finds a
// live pid running the program it names, on this machine, since this boot.
// QLockFile also takes any lock older than 30 s for stale, but removes one
// only once it can flock it: we hold an flock on each of ours while it stands.
#include "uucplock.h"
#include <functional>
#include <vector>

namespace uucplock {
class OwnLock {
public:
    OwnLock() = default;
    OwnLock(const OwnLock&) = delete;
    OwnLock& operator=(const OwnLock&) = delete;
    ~OwnLock() { release(); }

    // Takes the lock for devicePath, replacing stale ones, and returns
    // nothing; or takes nothing and returns what keeps the port: a live
    // process, a lock file that names none or is no regular file, a stale
    // lock that we may not remove. Where no lock can be written (a lock
    // directory we may not write) the port goes without one.
    std::optional<Owner> acquire(const QString& devicePath, const QStringList& dirs = lockDirs());
    // Removes each of our files that is still the one we linked.
    void release();
    QStringList files() const;

    // For tests: called after a lock was judged stale and before it is
    // replaced, so that a test can let a racer in at the worst moment.
    static void setBeforeReplace(std::function<void(const QString& lockFile)> hook);

private:
    struct Held {
        QString path;
        int fd = -1; // open, and flocked, for as long as the file stands
        dev_t dev = 0;
        ino_t ino = 0;
    };
    std::vector<Held> held_;
};

// The text our lock files hold, for this process.
QByteArray ownLockText();
// Removes our leftover temporary files in dir (LTMP.qarn5rs.*, regular,
// ours, naming a process that is gone): a program killed between writing
// a lock and linking it, or between moving a stale one aside and removing it.
void removeDebris(const QString& dir);
} // namespace uucplock
