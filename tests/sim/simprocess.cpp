/*
 * Runs the simulator as a child process and talks to it over the tty whose path it prints as its
 * first line. SimProcess starts and stops the child and follows its progress from outside, through
 * /proc, so a test can wait until input has been consumed without the child's help. SlavePort is
 * the client's end of that tty: its descriptor is non-blocking, and its waits go through poll.
 * Construct SimProcess first, since SlavePort needs the path.
 */
#include "simprocess.h"
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

SimProcess::SimProcess(const QStringList& args) {
    process_.start(binary(), args);
    if (!process_.waitForStarted(10000)) return;
    while (!process_.canReadLine() && process_.state() == QProcess::Running)
        if (!process_.waitForReadyRead(10000)) break;
    // Without a full line the path stays empty.
    if (process_.canReadLine()) path_ = QString::fromLocal8Bit(process_.readLine().trimmed());
    // Nothing reads between the path's line and the loop's first read.
    readAtStart_ = bytesRead();
}

SimProcess::~SimProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    // Asks first and kills only after ten seconds; the last wait reaps the child.
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
    process_.waitForFinished(10000);
}

bool SimProcess::signal(int sig) {
    const qint64 pid = process_.processId();
    // processId() is 0 when nothing runs, and kill() with 0 would signal the test's own process
    // group.
    return pid > 0 && ::kill(pid_t(pid), sig) == 0;
}

qint64 SimProcess::bytesRead() const {
    QFile io(QStringLiteral("/proc/%1/io").arg(process_.processId()));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    // rchar counts what all the process's reads returned, start-up files included, so only
    // differences from readAtStart_ mean anything.
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

bool SimProcess::waiting() const {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process_.processId()));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray s = stat.readAll();
    // The last ") " is sought because the command name may itself contain one. In "12 (sim) S 1"
    // the state letter follows two characters on.
    const qsizetype end = s.lastIndexOf(") "); // after the command name
    return end > 0 && s.mid(end + 2, 1) == "S";
}

// Count is the total since start, not since the last call: after 5 bytes and then 4, pass 9.
// Sleeping is required as well, because bytes can be read but not yet acted on. Reading more than
// count ends the wait but returns false.
bool SimProcess::waitTaken(qint64 count, int msec) {
    if (readAtStart_ < 0) return false;
    QDeadlineTimer deadline(msec);
    while (!(bytesRead() - readAtStart_ >= count && waiting())) {
        if (deadline.hasExpired() || process_.state() != QProcess::Running) return false;
        QThread::msleep(1);
    }
    return bytesRead() - readAtStart_ == count;
}

QString SimProcess::binary() {
    return QStringLiteral(QARN5RS_SIM_BINARY);
}

SlavePort::SlavePort(const QString& path) {
    fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

void SlavePort::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool SlavePort::write(const QByteArray& bytes) {
    qsizetype done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // A full tty is waited out with no overall limit, so this blocks for as long as the
            // other end does not read.
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return false;
        }
    }
    return done == bytes.size();
}

QByteArray SlavePort::read(qsizetype count, int msec) {
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (fd_ >= 0 && out.size() < count) {
        const int left = msec - int(clock.elapsed());
        if (left <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the clock, which decides whether to stop.
        if (::poll(&p, 1, left) <= 0) continue;
        char buf[65536];
        // Never takes more than was asked, so surplus bytes stay in the tty for the next call.
        ssize_t n = ::read(fd_, buf, size_t(qMin<qsizetype>(sizeof buf, count - out.size())));
        if (n > 0)
            out.append(buf, n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return out;
}

// Ends at the first window of msec that brings nothing, so a steady sender keeps it going.
QByteArray SlavePort::drain(int msec) {
    QByteArray out;
    for (;;) {
        QByteArray more = read(1 << 20, msec);
        if (more.isEmpty()) return out;
        out += more;
    }
}

bool SlavePort::flushInput() {
    return fd_ >= 0 && tcflush(fd_, TCIFLUSH) == 0;
}

bool SlavePort::waitFull(int msec) {
    constexpr int kLineDisciplineBuffer = 4095; // N_TTY_BUF_SIZE less one
    QElapsedTimer clock;
    clock.start();
    int waiting = 0;
    while (fd_ >= 0 && clock.elapsed() < msec) {
        if (::ioctl(fd_, FIONREAD, &waiting) != 0) return false;
        if (waiting >= kLineDisciplineBuffer) return true;
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, 5);
    }
    return false;
}

// Input that arrives meanwhile is read and thrown away; otherwise poll would keep returning at
// once for it.
bool SlavePort::waitHangUp(int msec) {
    QElapsedTimer clock;
    clock.start();
    while (fd_ >= 0 && clock.elapsed() < msec) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(msec - clock.elapsed())) <= 0) continue;
        if (p.revents & (POLLHUP | POLLERR)) return true;
        char buf[4096];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno == EIO)) return true;
    }
    return false;
}
