// The system's backend on Unix: a tty node opened non-blocking, watched by
// socket notifiers, written and read with plain system calls so that every
// failure comes back with its errno. Nothing here waits for the line: what
// it does not take at once waits in the output queue for the write notifier.
#include "commerror.h"
#include "foundline.h"
#include "openreason.h"
#include "outputqueue.h"
#include "serialbackend.h"
#include "termiosline.h"
#include "ownlock.h"
#include "report.h"
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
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
    explicit UnixBackend(int writeStallMsec)
        : output_(
              writeStallMsec, [this](QByteArrayView bytes) { return send(bytes); },
              [this](bool on) {
                  if (writer_) writer_->setEnabled(on);
              }) {
        output_.onFailed = [this](const CommError& e) {
            if (onWriteFailed) onWriteFailed(e);
        };
    }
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
        // What waits for the line is not sent to a later open.
        output_.clear();
        // A notifier may be the caller (a hang-up seen in its signal): retire, delete later.
        notifier_->setEnabled(false);
        writer_->setEnabled(false);
        retired_ = std::move(notifier_);
        retiredWriter_ = std::move(writer_);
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

    void write(const QByteArray& bytes) override { output_.write(bytes); }

    qsizetype queuedBytes() const override { return output_.size(); }

    void discardInput() override {
        if (::tcflush(fd_, TCIFLUSH) != 0)
            throw CommError(CommError::OpenFailed, reason(path_, errno));
    }

    bool readAvailable(QByteArray& into, qsizetype max) override {
        if (fd_ < 0) return false;
        // What is left past max waits for the notifier's next round, so the
        // owner's thread gets on with its other events in between.
        for (qsizetype left = max; left > 0;) {
            const ssize_t n = ::read(fd_, readBuffer_.get(), size_t(std::min(left, kReadChunk)));
            const int err = errno;
            if (n > 0) {
                into.append(readBuffer_.get(), n);
                left -= n;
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
        return true;
    }

private:
    // What the line takes of bytes now: 0 when it has no room.
    qsizetype send(QByteArrayView bytes) {
        for (;;) {
            const ssize_t n = ::write(fd_, bytes.data(), size_t(bytes.size()));
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            const int err = errno;
            throw CommError(CommError::WriteFailed, reason(path_, err), CommError::NoCause,
                            QString::fromLocal8Bit(std::strerror(err)));
        }
    }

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
        output_.setLine(path);
        retired_.reset();
        retiredWriter_.reset();
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            if (onReadable) onReadable();
        });
        writer_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
        writer_->setEnabled(false);
        QObject::connect(writer_.get(), &QSocketNotifier::activated, [this] { output_.flush(); });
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

    int fd_ = -1;
    // Every read goes here first: growing the caller's array by a whole chunk
    // for each read would allocate 64 KB for a byte at the device's pace.
    std::unique_ptr<char[]> readBuffer_ = std::make_unique<char[]>(size_t(kReadChunk));
    QString path_;
    FoundLine found_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QSocketNotifier> retired_;
    std::unique_ptr<QSocketNotifier> writer_; // on only while bytes wait
    std::unique_ptr<QSocketNotifier> retiredWriter_;
    OutputQueue output_;
    uucplock::OwnLock lock_;
};
} // namespace

std::unique_ptr<SerialBackend> makeSystemBackend(int writeStallMsec) {
    return std::make_unique<UnixBackend>(writeStallMsec);
}
