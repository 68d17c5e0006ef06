#pragma once
// The session log: every write to the device and every block read from it,
// with local time, one line each, and the port's events as comment lines:
//
//   2026-12-29T10:15:14.120+01:00 > 2f5244312f  /RD1/
//   # 2026-12-29T10:15:14.100+01:00 port opened COM1 /dev/ttyUSB0 9600,n,8,1 DTR off RTS off
//
// Lines are written by a thread of the log's own from a bounded queue, so
// that the thread that talks to the port never waits on the disk; each
// batch goes to the kernel as soon as the thread wakes, so a crash of the
// program loses at most what was still queued.
#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class SerialComm;

namespace sessionlog {
// "2026-12-29T10:15:14.120+01:00": now, local time with its offset.
QByteArray stamp();
// "<stamp> > 2f52  /R": direction '>' to the device, '<' from it; the hex in
// lower case, two spaces, every byte as the receive pane renders it.
QByteArray bytesLine(const QByteArray& stamp, char direction, QByteArrayView bytes);
// "# <stamp> text"
QByteArray eventLine(const QByteArray& stamp, const QString& text);
// The pane's rendering of bytes, all of them (no ACK taken, no CR rule).
QString rendering(QByteArrayView bytes);

// The lines waiting for the disk, bounded: a line that finds no room is
// left out and counted, and a note of how much was left out goes in ahead
// of the first line that finds room again.
class Backlog {
public:
    explicit Backlog(qsizetype bound) : bound_(bound) {}
    void push(const QByteArray& line);
    QByteArray take() { return std::exchange(lines_, {}); }
    bool isEmpty() const { return lines_.isEmpty(); }
    qsizetype size() const { return lines_.size(); }

private:
    bool fits(qsizetype more) const { return lines_.size() + more <= bound_; }
    qsizetype bound_;
    QByteArray lines_;
    qint64 dropped_ = 0;
};
} // namespace sessionlog

class SessionLog : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kLimit = 256 * 1024 * 1024; // the file's size where recording stops
    static constexpr qint64 kBacklog = 4 * 1024 * 1024; // queued and not yet written, at most

    explicit SessionLog(QObject* parent = nullptr);
    ~SessionLog() override; // stops, and waits for what is queued to be written

    // Opens path for appending, creating it with mode 0600; refuses a link
    // in its place, anything but a regular file of ours with one name, and
    // says why in error. Writes the version and "recording started".
    bool start(const QString& path, QString* error);
    // Writes "recording stopped" and closes the file behind the queue.
    void stop();
    bool recording() const;
    QString path() const { return path_; }

    // Records com's exchange and events while recording.
    void attach(SerialComm& com);
    void event(const QString& text);
    void bytes(char direction, QByteArrayView bytes);

    // For tests: a smaller size limit for the next start.
    void setLimit(qint64 bytes) { limit_ = bytes; }

signals:
    // Recording ended by itself (the size limit, a failed write); why says
    // which, in the operator's language.
    void ended(const QString& why);

private:
    struct Writer;
    void enqueue(const QByteArray& line);
    void writerFailed(Writer* writer, const QString& why);
    QString portState(SerialComm& com, short port) const;

    std::shared_ptr<Writer> writer_;
    std::vector<std::shared_ptr<Writer>> retired_; // stopped, finishing their queue
    QString path_;
    qint64 limit_ = kLimit;
    bool lost_ = false;
    short lostPort_ = 0;
    QString openedPath_;
    SerialComm* com_ = nullptr;
};
