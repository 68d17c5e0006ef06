#pragma once
// Small files of our own (the port numbers' state, the remote ports), read and replaced so
// that nobody else can redirect or half-write them: the directory must be
// ours and closed to others, a symbolic link in the file's place is never
// followed, and a new content is written to a fresh file that is renamed
// over the old one.
#include <QByteArray>
#include <QString>

namespace privatefile {
enum class ReadResult { Read, Missing, Failed };

// While it lives, an flock on path's directory (with make, made when
// missing, mode 0700), so that another process of ours that reads, changes and
// writes the same file does it before or after us, never at once. Whoever
// else may open that directory could hold it for good: after kWaitMsec we
// go on without it (Busy).
class Lock {
public:
    static constexpr int kWaitMsec = 3000;
    // Busy: another holds it; NotTaken: the directory is missing, not ours
    // or cannot be locked, which reading and writing the file will tell.
    enum State { Held, Busy, NotTaken };

    Lock(const QString& path, bool make);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    State state() const { return state_; }

private:
    int fd_ = -1;
    State state_ = NotTaken;
};

// Us: the file itself must be ours and closed to others as its directory
// is, where what it says decides where we connect.
enum class FileOwner { Anyone, Us };

// Reads at most limit bytes of path; error says why it Failed (a bigger
// file, a link, a directory that is not ours, with Us a file that is not).
// Anything but a plain file is refused without waiting on it (a FIFO).
ReadResult read(const QString& path, qint64 limit, QByteArray* content, QString* error,
                FileOwner owner = FileOwner::Anyone);

// Replaces path with content, making its directory (mode 0700) and the
// missing ones above it. False, with error, when that could not be done;
// the old file is then as it was.
bool write(const QString& path, const QByteArray& content, QString* error);
} // namespace privatefile
