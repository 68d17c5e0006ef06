#include "pty.h"
#include "uucplock.h"
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {
// The longest a write() or read() holds the master while it waits: what a
// hang-up from another thread waits for at most.
constexpr int kWaitSliceMs = 20;

// "A=B,C=D" gives (A, B) and (C, D). Only the first '=' of a pair splits it, so the device part
// may contain more.
QList<QPair<QString, QString>> testLines() {
    QList<QPair<QString, QString>> lines;
    for (const QString& pair :
         qEnvironmentVariable("QARN5RS_TEST_LINES").split(u',', Qt::SkipEmptyParts))
        lines.append({pair.section(u'=', 0, 0), pair.section(u'=', 1)});
    return lines;
}
QList<bool> linesInUse;

int openRaw(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    termios t{};
    if (fd < 0) return -1;
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        // CLOCAL makes the line ignore the modem control lines, and CREAD turns its receiver on.
        t.c_cflag |= CLOCAL | CREAD;
        if (tcsetattr(fd, TCSANOW, &t) == 0) return fd;
    }
    ::close(fd);
    return -1;
}
bool isClaimed(const char* slave) {
    for (const QString& file : uucplock::candidates(QString::fromLocal8Bit(slave)))
        if (uucplock::inspect(file)) return true;
    return false;
}
} // namespace

// posix_openpt rather than openpty: <pty.h> would find this directory's own header.
Pty::Pty(Slave slave) {
    const auto lines = testLines();
    if (!lines.isEmpty()) {
        linesInUse.resize(lines.size());
        index_ = int(linesInUse.indexOf(false));
        if (index_ < 0) return; // more lines wanted than wired
        linesInUse[index_] = true;
        real_ = true;
        path_ = lines[index_].first;
        slave_ = openRaw(path_);
        master_ = slave_ < 0 ? -1 : openRaw(lines[index_].second);
        if (master_ < 0) {
            hangUp();
            return;
        }
        // What an earlier test left on the wire is not this test's.
        QThread::msleep(20);
        tcflush(slave_, TCIOFLUSH);
        tcflush(master_, TCIOFLUSH);
        drain(50);
        tcflush(slave_, TCIFLUSH);
        return;
    }
    char name[256] = {};
    // A number that a lock file claims (another user's stale lock, another
    // suite's live one) would keep the port from the program: skip it. The
    // skipped masters stay open until then, so each try gets a new number.
    std::vector<int> claimed;
    for (int attempt = 0; attempt < 32; ++attempt) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ptsname_r(master_, name, sizeof name) != 0 || !isClaimed(name)) break;
        claimed.push_back(master_);
        master_ = -1;
    }
    for (const int fd : claimed)
        ::close(fd);
    if (master_ < 0) return;
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        (slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
        hangUp();
        return;
    }
    path_ = QString::fromLocal8Bit(name);
    termios t{};
    // AsMade sets neither: the termios calls on a master reach its slave.
    for (const int fd : {master_, slave_}) {
        if (slave == Slave::AsMade) break;
        if (tcgetattr(fd, &t) == 0) {
            cfmakeraw(&t);
            if (tcsetattr(fd, TCSANOW, &t) == 0) continue;
        }
        hangUp();
        return;
    }
    const int flags = fcntl(master_, F_GETFL);
    if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) hangUp();
}

int Pty::pending() const {
    int count = 0;
    return slave_ >= 0 && ioctl(slave_, FIONREAD, &count) == 0 ? count : -1;
}

qint64 Pty::arrived() const {
    struct serial_icounter_struct count {};
    return real_ && slave_ >= 0 && ioctl(slave_, TIOCGICOUNT, &count) == 0 ? count.rx : -1;
}

Pty::~Pty() {
    hangUp();
    if (gone_ >= 0) ::close(gone_);
    if (index_ >= 0) linesInUse[index_] = false;
}

void Pty::hangUp() {
    hungUp_ = true;
    const std::lock_guard lock(masterLock_);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) {
        if (real_ || gone_ >= 0)
            ::close(slave_);
        else
            gone_ = slave_;
    }
    master_ = slave_ = -1;
}

void Pty::write(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size() && !hungUp_) {
        const std::lock_guard lock(masterLock_);
        if (master_ < 0) return;
        const ssize_t n = ::write(master_, bytes.constData() + done, bytes.size() - done);
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, kWaitSliceMs);
        } else {
            return;
        }
    }
}

qsizetype Pty::fill() {
    const int flags = fcntl(slave_, F_GETFL);
    if (flags < 0 || fcntl(slave_, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
    const QByteArray junk(4096, 'x');
    qsizetype total = 0;
    // The kernel refuses a large write well before a small one: down to
    // single bytes. It also moves what it took on toward the master in the
    // background, making room again: full is when none comes back for a while
    // (half a second: on a loaded machine that work waits its turn).
    size_t size = size_t(junk.size());
    QElapsedTimer clock;
    clock.start();
    for (pollfd p{slave_, POLLOUT, 0}; clock.elapsed() < 5000;) {
        const ssize_t n = ::write(slave_, junk.constData(), size);
        if (n > 0) {
            total += n;
        } else if (n < 0 && errno == EAGAIN) {
            if (size == 1 && ::poll(&p, 1, 500) == 0) break;
            size = 1;
        } else if (!(n < 0 && errno == EINTR)) {
            total = -1;
            break;
        }
    }
    return fcntl(slave_, F_SETFL, flags) == 0 ? total : -1;
}

QByteArray Pty::read(int count, int msec) {
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (out.size() < count && !hungUp_) {
        const int left = msec - int(clock.elapsed());
        if (left <= 0) break;
        const std::lock_guard lock(masterLock_);
        if (master_ < 0) break;
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, std::min(left, kWaitSliceMs)) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0)
            out.append(buf, n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
    return out;
}

// Ends after one whole window without bytes. With msec 50, a byte at 40 ms is returned by the
// first read at 50 ms, and silence until 100 ms ends the loop.
QByteArray Pty::drain(int msec) {
    QByteArray out;
    for (;;) {
        QByteArray more = read(1 << 20, msec);
        if (more.isEmpty()) return out;
        out += more;
    }
}

// The count must match exactly: 5 bytes waiting for a count of 3 gives false. An error reads as
// -1, which keeps the loop going until the time is up.
bool waitPending(const Pty& pty, int count) {
    QElapsedTimer clock;
    clock.start();
    while (pty.pending() < count) {
        if (clock.elapsed() > 10000) return false;
        QThread::usleep(200);
    }
    return pty.pending() == count;
}
