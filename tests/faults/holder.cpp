#include "holder.h"
#include "uucplock.h"
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
constexpr int kWaitMsec = 60000;

bool waitUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(kWaitMsec);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(5);
    }
    return true;
}
} // namespace

bool flockHeld(const QString& device) {
    const int fd =
        ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // EBUSY: the holder set TIOCEXCL too, which only root gets past.
    if (fd < 0) return errno == EBUSY;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // drops our lock, if we got it
    return held;
}

QString Holder::lockFile() const {
    return uucplock::lockPath(device_);
}

QString Holder::take() {
    // The process has a group of its own: picocom ends by signalling its group.
    switch (kind_) {
    case Picocom: {
        const QString picocom = QStandardPaths::findExecutable("picocom");
        if (picocom.isEmpty()) return QStringLiteral("picocom is not installed");
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // No terminal of its own: it still opens the port and waits.
        process_.start(picocom, {"--noreset", "--exit-after", "600000", device_});
        QByteArray said;
        while (!said.contains("Terminal ready") && process_.waitForReadyRead(kWaitMsec))
            said += process_.readAll();
        if (!said.contains("Terminal ready")) return "picocom: " + QString::fromLocal8Bit(said);
        pid_ = process_.processId();
        return flockHeld(device_) ? QString() : QStringLiteral("picocom holds no flock");
    }
    case Minicom: {
        if (::Minicom::binary().isEmpty()) return QStringLiteral("minicom is not installed");
        minicom_ = std::make_unique<::Minicom>();
        if (!minicom_->start(device_) || !minicom_->holdsPort())
            return "minicom: " + QString::fromLocal8Bit(minicom_->screen());
        pid_ = minicom_->pid();
        return {};
    }
    case LockFile: {
        process_.start("sleep", {"600"});
        if (!process_.waitForExec(kWaitMsec)) return QStringLiteral("no sleep process");
        pid_ = process_.processId();
        if (QFileInfo::exists(lockFile())) return lockFile() + QStringLiteral(" exists already");
        QFile lock(lockFile());
        const QByteArray text =
            QByteArray::number(process_.processId()).rightJustified(10, ' ') + '\n';
        if (!lock.open(QIODevice::WriteOnly | QIODevice::NewOnly) || lock.write(text) != 11)
            return QStringLiteral("cannot write ") + lockFile();
        wroteLock_ = true;
        return {};
    }
    case SecondInstance: {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QARN5RS_PORTS", "COM1=" + device_);
        env.remove("QT_QPA_GENERIC_PLUGINS");
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral(QARN5RS_BIN), {});
        if (!process_.waitForStarted(kWaitMsec)) return QStringLiteral("qarn5rs did not start");
        pid_ = process_.processId();
        // Up once its load has opened COM1: discovery's probe opens it too,
        // for a moment, under a lock file of its own; the default port's
        // lock is the one that stays.
        const auto lockNow = [this] {
            QFile lock(lockFile());
            QFileInfo info(lockFile());
            return lock.open(QIODevice::ReadOnly)
                       ? lock.readAll() + info.lastModified().toString(Qt::ISODateWithMs).toUtf8()
                       : QByteArray();
        };
        QByteArray before;
        const bool steady = waitUntil([&] {
            if (!running()) return true;
            const QByteArray now = flockHeld(device_) ? lockNow() : QByteArray();
            if (now.isEmpty() || now != before) {
                before = now;
                QThread::msleep(300);
                return false;
            }
            return true;
        });
        if (!steady || !running())
            return QStringLiteral("the second qarn5rs did not open its COM1");
        return {};
    }
    }
    return QStringLiteral("unknown holder");
}

QString Holder::who() const {
    static const char* const names[] = {"picocom", "minicom", "sleep", "qarn5rs"};
    return QStringLiteral("%1 (pid %2)").arg(QLatin1String(names[kind_])).arg(pid_);
}

bool Holder::release(Release how) {
    if (how == RemoveLockFile && !QFile::remove(lockFile())) return false;
    if (how == RemoveLockFile || how == StaleLockFile) wroteLock_ = how == StaleLockFile;
    if (how == Terminate && minicom_) {
        if (!minicom_->end()) return false;
    } else {
        if (how == Terminate)
            process().terminate();
        else if (how == HangUp)
            ::kill(pid_t(process().processId()), SIGHUP);
        else
            process().kill();
        if (!process().waitForFinished(kWaitMsec)) return false;
    }
    // A device's last close ends exclusive mode; the Pty keeps the slave
    // open, so a holder that did not clear it (picocom never does) would
    // leave the pty refusing every later open but root's.
    ::ioctl(slave_, TIOCNXCL);
    return waitUntil([this] { return !flockHeld(device_); });
}

Holder::~Holder() {
    if (running()) {
        process().kill();
        process().waitForFinished(kWaitMsec);
    }
    // A lock it left, naming it, goes too: the holder was ours.
    QFile lock(lockFile());
    if (wroteLock_ ||
        (lock.open(QIODevice::ReadOnly) && pid_ > 0 && uucplock::pidOf(lock.read(128)) == pid_))
        QFile::remove(lockFile());
}
