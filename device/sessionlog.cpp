#include "sessionlog.h"

#include "remoteaddress.h"
#include "render.h"
#include "serialcomm.h"

#include <QCoreApplication>
#include <QFile>
#include <functional>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sessionlog {
QByteArray stamp() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    const long offset = local.tm_gmtoff / 60;
    const long hours = (offset < 0 ? -offset : offset) / 60;
    char text[48];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ld%c%02ld:%02ld",
                                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                local.tm_min, local.tm_sec, long(now.tv_nsec / 1000000),
                                offset < 0 ? '-' : '+', hours, (offset < 0 ? -offset : offset) % 60);
    return QByteArray(text, n > 0 ? qMin(n, int(sizeof text) - 1) : 0);
}

QString rendering(QByteArrayView bytes) {
    RecvState fresh;
    return renderBlock(bytes, fresh).text;
}

QByteArray bytesLine(const QByteArray& stamp, char direction, QByteArrayView bytes) {
    QByteArray line = stamp;
    line.reserve(stamp.size() + 3 + bytes.size() * 8 + 3);
    line += ' ';
    line += direction;
    line += ' ';
    line += bytes.toByteArray().toHex();
    line += "  ";
    line += rendering(bytes).toUtf8();
    line += '\n';
    return line;
}

QByteArray eventLine(const QByteArray& stamp, const QString& text) {
    return "# " + stamp + ' ' + text.toUtf8() + '\n';
}

void Backlog::push(const QByteArray& line) {
    if (dropped_ > 0) {
        const QByteArray note = eventLine(
            stamp(),
            QStringLiteral("%1 bytes of lines not recorded: the disk did not keep up").arg(dropped_));
        if (!fits(note.size() + line.size())) {
            dropped_ += line.size();
            return;
        }
        lines_ += note;
        dropped_ = 0;
    }
    if (!fits(line.size())) {
        dropped_ += line.size();
        return;
    }
    lines_ += line;
}
} // namespace sessionlog

namespace {
QString logText(const char* text) {
    return QCoreApplication::translate("SessionLog", text);
}

bool writeAll(int fd, const char* data, qsizetype size, int* error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// The bytes of queue that fit in room, ending at a line's end.
qsizetype wholeLinesWithin(const QByteArray& queue, qint64 room) {
    if (queue.size() <= room) return queue.size();
    if (room <= 0) return 0;
    return queue.lastIndexOf('\n', qsizetype(room) - 1) + 1;
}
} // namespace

struct SessionLog::Writer {
    int fd = -1;
    qint64 size = 0;
    qint64 limit = kLimit;
    std::mutex mutex;
    std::condition_variable wake;
    sessionlog::Backlog queue{kBacklog}; // whole lines, not yet written
    bool closing = false; // write what is queued, then close
    std::atomic<bool> failed{false};
    std::atomic<bool> done{false};
    std::function<void(const QString&)> fail; // called on the writer's thread
    std::thread thread;

    void run();
    // false once the writer stopped; the line is left out when the queue is full.
    bool push(const QByteArray& line);
};

bool SessionLog::Writer::push(const QByteArray& line) {
    if (failed) return false;
    {
        const std::lock_guard lock(mutex);
        if (closing) return false;
        queue.push(line);
    }
    wake.notify_one();
    return true;
}

void SessionLog::Writer::run() {
    for (;;) {
        QByteArray batch;
        bool last = false;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return closing || !queue.isEmpty(); });
            batch = queue.take();
            last = closing;
        }
        const qsizetype fits = wholeLinesWithin(batch, limit - size);
        int error = 0;
        if (!writeAll(fd, batch.constData(), fits, &error)) {
            failed = true;
            fail(logText(QT_TRANSLATE_NOOP("SessionLog", "recording stopped: %1")).arg(QString::fromLocal8Bit(std::strerror(error))));
            break;
        }
        size += fits;
        if (fits < batch.size()) {
            failed = true;
            const QString why = logText(QT_TRANSLATE_NOOP("SessionLog", "recording stopped: the log reached its limit of %1 MiB"))
                                    .arg(limit / (1024 * 1024));
            const QByteArray line = sessionlog::eventLine(
                sessionlog::stamp(),
                QStringLiteral("recording stopped: the log reached its limit of %1 bytes").arg(limit));
            writeAll(fd, line.constData(), line.size(), &error);
            fail(why);
            break;
        }
        if (last) break;
    }
    ::close(fd);
    fd = -1;
    done = true;
}

SessionLog::SessionLog(QObject* parent) : QObject(parent) {}

SessionLog::~SessionLog() {
    stop();
    for (const auto& w : retired_)
        if (w->thread.joinable()) w->thread.join();
}

bool SessionLog::recording() const {
    return writer_ && !writer_->failed;
}

bool SessionLog::start(const QString& path, QString* error) {
    if (recording()) stop();
    // Not blocking: a FIFO in the file's place must not hold us at open.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int e = errno;
        *error = e == ELOOP ? logText(QT_TRANSLATE_NOOP("SessionLog", "%1: a symbolic link is in the log's place")).arg(path)
                            : QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(e)));
        return false;
    }
    struct stat st {};
    QString refusal;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        refusal = logText(QT_TRANSLATE_NOOP("SessionLog", "%1: not a regular file"));
    else if (st.st_uid != ::geteuid())
        refusal = logText(QT_TRANSLATE_NOOP("SessionLog", "%1: the file belongs to another user"));
    else if (st.st_nlink != 1)
        refusal = logText(QT_TRANSLATE_NOOP("SessionLog", "%1: the file has other names (hard links)"));
    if (!refusal.isEmpty()) {
        ::close(fd);
        *error = refusal.arg(path);
        return false;
    }
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    // Retire the writers that have finished.
    std::erase_if(retired_, [](const std::shared_ptr<Writer>& w) {
        if (!w->done) return false;
        w->thread.join();
        return true;
    });
    auto w = std::make_shared<Writer>();
    w->fd = fd;
    w->size = st.st_size;
    w->limit = limit_;
    Writer* raw = w.get();
    w->fail = [this, raw](const QString& why) {
        QMetaObject::invokeMethod(this, [this, raw, why] { writerFailed(raw, why); },
                                  Qt::QueuedConnection);
    };
    w->thread = std::thread([raw] { raw->run(); });
    writer_ = std::move(w);
    path_ = path;
    const QByteArray now = sessionlog::stamp();
    enqueue(sessionlog::eventLine(now, QStringLiteral("%1 %2").arg(QStringLiteral("qarn5rs"),
                                                                     QCoreApplication::applicationVersion())));
    enqueue(sessionlog::eventLine(now, QStringLiteral("recording started")));
    if (com_ && com_->PortOpen())
        enqueue(sessionlog::eventLine(now, QStringLiteral("port open ") + portState(*com_, com_->CommPort())));
    return true;
}

void SessionLog::stop() {
    if (!writer_) return;
    enqueue(sessionlog::eventLine(sessionlog::stamp(), QStringLiteral("recording stopped")));
    {
        const std::lock_guard lock(writer_->mutex);
        writer_->closing = true;
    }
    writer_->wake.notify_one();
    retired_.push_back(std::move(writer_));
    writer_.reset();
}

void SessionLog::writerFailed(Writer* writer, const QString& why) {
    if (writer_.get() != writer) return;
    stop();
    emit ended(why);
}

void SessionLog::enqueue(const QByteArray& line) {
    if (writer_) writer_->push(line);
}

void SessionLog::event(const QString& text) {
    if (recording()) enqueue(sessionlog::eventLine(sessionlog::stamp(), text));
}

void SessionLog::bytes(char direction, QByteArrayView bytes) {
    if (recording()) enqueue(sessionlog::bytesLine(sessionlog::stamp(), direction, bytes));
}

namespace {
// A remote port's URL without its options: they name key files, which a
// session's record has no need of.
QString loggedPath(const QString& path) {
    return RemoteAddress::isRemote(path) ? RemoteAddress::shownPath(path) : path;
}
} // namespace

QString SessionLog::portState(SerialComm& com, short port) const {
    return QStringLiteral("COM%1 %2 %3 DTR %4 RTS %5")
        .arg(port)
        .arg(openedPath_, com.Settings(), com.DTREnable() ? QStringLiteral("on") : QStringLiteral("off"),
             com.RTSEnable() ? QStringLiteral("on") : QStringLiteral("off"));
}

void SessionLog::attach(SerialComm& com) {
    com_ = &com;
    if (com.PortOpen()) openedPath_ = loggedPath(com.portMap().path(com.CommPort()));
    connect(&com, &SerialComm::wrote, this, [this](const QByteArray& b) { bytes('>', b); });
    connect(&com, &SerialComm::delivered, this, [this](const QByteArray& b) { bytes('<', b); });
    connect(&com, &SerialComm::linesChanged, this, [this](bool dtr, bool rts) {
        event(QStringLiteral("lines DTR %1 RTS %2")
                  .arg(dtr ? QStringLiteral("on") : QStringLiteral("off"),
                       rts ? QStringLiteral("on") : QStringLiteral("off")));
    });
    connect(&com, &SerialComm::opened, this, [this, &com](short port) {
        // Port discovery opens and closes each number: no session there.
        // The quiet reopen of a lost port is one.
        const bool back = lost_ && lostPort_ == port;
        if (com.probing() && !back) return;
        openedPath_ = loggedPath(com.portMap().path(port));
        lost_ = false;
        event((back ? QStringLiteral("port back ") : QStringLiteral("port opened ")) +
              portState(com, port));
    });
    connect(&com, &SerialComm::connectionLost, this, [this](short port) {
        lost_ = true;
        lostPort_ = port;
        event(QStringLiteral("port lost COM%1 %2").arg(port).arg(openedPath_));
    });
}
