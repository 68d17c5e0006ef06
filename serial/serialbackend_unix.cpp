// The system's backend on Unix: a tty node opened non-blocking, watched by a
// socket notifier, written and read with plain system calls so that every
// failure comes back with its errno.
#include "commerror.h"
#include "foundline.h"
#include "openreason.h"
#include "serialbackend.h"
#include "termiosline.h"
#include "ownlock.h"
#include "report.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr qsizetype kReadChunk = 64 * 1024;
// /dev/ptmx, and /dev/pts/ptmx, are this device.
constexpr unsigned kPtmxMajor = 5, kPtmxMinor = 2;

QString reason(const QString& path, int err) {
    return path + QStringLiteral(": ") + errnoText(err);
}

class UnixBackend final : public SerialBackend {
public:
    explicit UnixBackend(int writeStallMsec) : writeStallMsec_(writeStallMsec) {}
    ~UnixBackend() override { close(); }

    void open(const QString& path) override {
        close();
        const QByteArray node = QFile::encodeName(path);
        struct stat st {};
        // Nothing there: no lock file is looked for, none is written.
        if (::stat(node.constData(), &st) != 0) throw openError(path, errno);
        if (!S_ISCHR(st.st_mode)) throw notSerial(path + QStringLiteral(": not a device"));
        // Each open of the multiplexer, by any name, makes a new pty master.
        if (st.st_rdev == makedev(kPtmxMajor, kPtmxMinor))
            throw notSerial(path + QStringLiteral(": the pseudo-terminal multiplexer"));
        // Before opening: opening alone may already toggle the other program's lines.
        if (const auto blocker = lock_.acquire(path))
            throw CommError(CommError::InUse, path + QStringLiteral(": locked by another program"),
                            CommError::Held, heldWhy(*blocker));
        try {
            openTty(path, node);
        } catch (...) {
            lock_.release();
            throw;
        }
    }

    void close() override {
        if (fd_ < 0) return;
        // The notifier may be the caller (a hang-up seen in its signal): retire, delete later.
        notifier_->setEnabled(false);
        retired_ = std::move(notifier_);
        // The line as we found it. A device that has gone takes no settings:
        // that failure is the hang-up itself, and there is nothing to put back.
        [[maybe_unused]] const int gone = found_.restore(fd_);
        // Exclusive mode outlives our fd while others hold the tty open.
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_); // releases the flock too
        fd_ = -1;
        lock_.release();
    }

    void configure(const LineSettings& settings) override {
        if (const int err = applyLineSettings(fd_, settings))
            throw CommError(CommError::OpenFailed, reason(path_, err), CommError::Refused,
                            QCoreApplication::translate("OpenReason", "line settings refused: %1")
                                .arg(errnoText(err)));
    }

    void setLine(ModemLine line, bool on) override {
        int bit = line == ModemLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
        if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0) return;
        // A pseudo-terminal has no modem lines: nothing to switch.
        if (errno == ENOTTY) return;
        throw CommError(CommError::LineFailed, reason(path_, errno));
    }

    void write(const QByteArray& bytes) override {
        const char* data = bytes.constData();
        qsizetype left = bytes.size();
        QElapsedTimer stall;
        stall.start();
        while (left > 0) {
            const ssize_t n = ::write(fd_, data, size_t(left));
            if (n > 0) {
                data += n;
                left -= n;
                stall.restart();
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
                const int wait = writeStallMsec_ - int(stall.elapsed());
                pollfd p{fd_, POLLOUT, 0};
                if (wait > 0 && (::poll(&p, 1, wait) >= 0 || errno == EINTR)) continue;
                throw CommError(CommError::WriteFailed, path_ + QStringLiteral(": line stalled"));
            }
            throw CommError(CommError::WriteFailed, reason(path_, errno));
        }
    }

    void discardInput() override {
        if (::tcflush(fd_, TCIFLUSH) != 0)
            throw CommError(CommError::OpenFailed, reason(path_, errno));
    }

    bool readAvailable(QByteArray& into) override {
        if (fd_ < 0) return false;
        for (;;) {
            const ssize_t n = ::read(fd_, readBuffer_.get(), size_t(kReadChunk));
            const int err = errno;
            if (n > 0) {
                into.append(readBuffer_.get(), n);
                continue;
            }
            if (n < 0 && err == EINTR) continue;
            if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) return true;
            // 0 with VMIN 1 is a hang-up; make sure, in case someone changed VMIN.
            if (n == 0) {
                pollfd p{fd_, POLLIN, 0};
                return !(::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)));
            }
            return false; // EIO and the like: the device has gone
        }
    }

private:
    void openTty(const QString& path, const QByteArray& node) {
        const int fd = ::open(node.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) throw openError(path, errno);
        // Read before anything of ours reaches the line, to be put back at close.
        if (const int err = found_.save(fd)) {
            ::close(fd);
            if (err == ENOTTY) throw notSerial(reason(path, err));
            throw refused(path, err);
        }
        // flock is what other terminal programs take; TIOCEXCL stops plain opens.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) throw openError(path, EBUSY);
            throw refused(path, err);
        }
        if (::ioctl(fd, TIOCEXCL) != 0) {
            const int err = errno;
            ::close(fd);
            throw refused(path, err);
        }
        fd_ = fd;
        path_ = path;
        retired_.reset();
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            if (onReadable) onReadable();
        });
    }

    static CommError openError(const QString& path, int err) {
        switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ENXIO:
        case ENODEV:
        case ELOOP:
            return CommError(CommError::NoDevice, reason(path, err), CommError::Missing,
                             QCoreApplication::translate("OpenReason", "not there"));
        case EACCES:
        case EPERM:
            return CommError(CommError::OpenFailed, reason(path, err), CommError::NoPermission,
                             permissionWhy(path));
        case EBUSY:
            return CommError(CommError::InUse, reason(path, err), CommError::Held,
                             heldWhy(flockOwner(path)));
        default:
            return refused(path, err);
        }
    }

    static CommError notSerial(const QString& detail) {
        return CommError(CommError::NoDevice, detail, CommError::NotSerial,
                         QCoreApplication::translate("OpenReason", "not a serial device"));
    }

    static CommError refused(const QString& path, int err) {
        return CommError(CommError::OpenFailed, reason(path, err), CommError::Refused,
                         QCoreApplication::translate("OpenReason", "cannot open: %1")
                             .arg(errnoText(err)));
    }

    const int writeStallMsec_;
    int fd_ = -1;
    // Every read goes here first: growing the caller's array by a whole chunk
    // for each read would allocate 64 KB for a byte at the device's pace.
    std::unique_ptr<char[]> readBuffer_ = std::make_unique<char[]>(size_t(kReadChunk));
    QString path_;
    FoundLine found_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QSocketNotifier> retired_;
    uucplock::OwnLock lock_;
};
} // namespace

std::unique_ptr<SerialBackend> makeSystemBackend(int writeStallMsec) {
    return std::make_unique<UnixBackend>(writeStallMsec);
}
