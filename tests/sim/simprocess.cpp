#include "simprocess.h"
#include <QElapsedTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

SimProcess::SimProcess(const QStringList& args) {
    process_.start(binary(), args);
    if (!process_.waitForStarted(10000)) return;
    while (!process_.canReadLine() && process_.state() == QProcess::Running)
        if (!process_.waitForReadyRead(10000)) break;
    if (process_.canReadLine()) path_ = QString::fromLocal8Bit(process_.readLine().trimmed());
}

SimProcess::~SimProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
    process_.waitForFinished(10000);
}

bool SimProcess::signal(int sig) {
    const qint64 pid = process_.processId();
    return pid > 0 && ::kill(pid_t(pid), sig) == 0;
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
        if (::poll(&p, 1, left) <= 0) continue;
        char buf[65536];
        ssize_t n = ::read(fd_, buf, size_t(qMin<qsizetype>(sizeof buf, count - out.size())));
        if (n > 0)
            out.append(buf, n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return out;
}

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
