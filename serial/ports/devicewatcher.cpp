/*
 * Tells that devices may have come or gone, from udev's tty events, inotify watches on directories
 * and, if asked, a watched file. Each source ends in eventArrived, which starts a single-shot
 * timer, and its timeout emits changed once for the whole burst. What happened is not passed on,
 * so a receiver has to look for itself. Where udev will not start, /dev is watched in its place.
 */
#include "devicewatcher.h"
#include "filewatch.h"
#include "openreason.h"
#include "report.h"
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <libudev.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {
// Entries made, removed, renamed, or given another owner or mode (udev
// sets the group a moment after the kernel made the node).
constexpr quint32 kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;

} // namespace

struct DeviceWatcher::Private {
    udev* udevContext = nullptr;
    udev_monitor* monitor = nullptr;
    int inotifyFd = -1;
    std::unique_ptr<QSocketNotifier> udevNotifier, inotifyNotifier;
    std::unique_ptr<FileWatch> file;
    QTimer settle;
    QStringList watching;

    ~Private() {
        // The notifiers go first, as they must not outlive the descriptors that are closed below.
        udevNotifier.reset();
        inotifyNotifier.reset();
        if (monitor) udev_monitor_unref(monitor);
        if (udevContext) udev_unref(udevContext);
        if (inotifyFd >= 0) ::close(inotifyFd);
    }

    bool startUdev() {
        udevContext = udev_new();
        if (udevContext) monitor = udev_monitor_new_from_netlink(udevContext, "udev");
        // The filter is set before receiving is enabled, so other subsystems' events are kept out
        // from the start.
        if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor) < 0) {
            // Should errno be 0, EINVAL stands in, so that the report does not name success as the
            // cause.
            const int err = errno ? errno : EINVAL;
            report(QCoreApplication::translate("DeviceWatcher",
                                             "udev's monitor would not start (%1); watching /dev")
                     .arg(errnoText(err)));
            return false;
        }
        watching << QStringLiteral("udev");
        return true;
    }

    void watchDirectory(const QString& dir) {
        // One descriptor, made at the first call, serves all directories.
        if (inotifyFd < 0) inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // IN_ONLYDIR makes a path that is no directory fail with ENOTDIR, which goes unreported
        // below.
        if (inotifyFd >= 0 && ::inotify_add_watch(inotifyFd, QFile::encodeName(dir).constData(),
                                                  kEvents | IN_ONLYDIR) >= 0) {
            if (!watching.contains(dir)) watching << dir;
            return;
        }
        // A directory that is not there has nothing in it to come or go.
        if (errno != ENOENT && errno != ENOTDIR)
            report(QCoreApplication::translate(
                     "DeviceWatcher", "cannot watch %1 (%2): a device that appears there "
                                      "later is not seen")
                     .arg(shownName(dir), errnoText(errno)));
    }

    // Takes every waiting event; true when any of them counts.
    bool drainUdev() {
        bool any = false;
        while (udev_device* dev = udev_monitor_receive_device(monitor)) {
            any = true;
            // Each device received is a reference of ours and has to be given back.
            udev_device_unref(dev);
        }
        return any;
    }

    bool drainInotify() {
        // The events are not parsed, but the buffer must hold at least one with its name, or read
        // would fail.
        alignas(inotify_event) char buf[4096];
        bool any = false;
        for (;;) {
            const ssize_t n = ::read(inotifyFd, buf, sizeof buf);
            if (n > 0) {
                any = true;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // The descriptor is non-blocking, so an emptied queue ends here with EAGAIN; any still
            // tells of what was read before.
            return any;
        }
    }
};

DeviceWatcher::DeviceWatcher(bool udev, const QStringList& directories, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()) {
    d->settle.setSingleShot(true);
    d->settle.setInterval(kSettleMsec);
    connect(&d->settle, &QTimer::timeout, this, &DeviceWatcher::changed);

    if (udev && !d->startUdev()) {
        // Cleared so that no notifier is made below for a monitor that is not running.
        udev = false;
        d->watchDirectory(QStringLiteral("/dev"));
    }
    for (const QString& dir : directories)
        d->watchDirectory(dir);

    if (udev) {
        d->udevNotifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(d->monitor),
                                                            QSocketNotifier::Read);
        connect(d->udevNotifier.get(), &QSocketNotifier::activated, this, [this] {
            if (d->drainUdev()) eventArrived();
        });
    }
    // Open also when no directories were given but /dev had to replace udev.
    if (d->inotifyFd >= 0) {
        d->inotifyNotifier =
            std::make_unique<QSocketNotifier>(d->inotifyFd, QSocketNotifier::Read);
        connect(d->inotifyNotifier.get(), &QSocketNotifier::activated, this, [this] {
            if (d->drainInotify()) eventArrived();
        });
    }
}

// Defined here, where Private is complete, as the unique_ptr needs that to delete it.
DeviceWatcher::~DeviceWatcher() = default;

QStringList DeviceWatcher::watching() const {
    return d->watching;
}

void DeviceWatcher::watchFile(const QString& path) {
    if (path.isEmpty()) return;
    // A second call replaces the earlier watch, whose connection goes with it.
    d->file = std::make_unique<FileWatch>(path);
    connect(d->file.get(), &FileWatch::touched, this, &DeviceWatcher::eventArrived);
}

QString DeviceWatcher::fileWatching() const {
    return d->file ? d->file->watching() : QString();
}

bool DeviceWatcher::udevRuns() {
    return ::access("/run/udev/control", F_OK) == 0;
}

// The first event of a burst starts the timer; the rest ride on it.
void DeviceWatcher::eventArrived() {
    // A running timer is not restarted, so a steady stream of events cannot put off changed for
    // ever.
    if (!d->settle.isActive()) d->settle.start();
}
