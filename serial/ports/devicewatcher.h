#pragma once
// DeviceWatcher: says when serial devices may have come or gone, without
// polling: udev's tty events through libudev's monitor (sent once udev has
// given the node its group) where udevd runs, and inotify on directories,
// such as /dev where none runs (containers, the test machine): the kernel's
// devtmpfs makes and removes its nodes itself. An idle watcher costs
// no wake-up: its descriptors sit in socket notifiers, and a timer runs only
// to gather a burst of events into one changed().
#include <QObject>
#include <QStringList>
#include <memory>

class DeviceWatcher : public QObject {
    Q_OBJECT
public:
    // How long a burst of events is gathered, from its first event.
    static constexpr int kSettleMsec = 100;

    // udev: tty events from udev's monitor (where that cannot start, /dev
    // is watched instead); directories: each watched with inotify.
    DeviceWatcher(bool udev, const QStringList& directories, QObject* parent = nullptr);
    ~DeviceWatcher() override;

    // "udev" and each directory watched, in that order.
    QStringList watching() const;
    // A file whose change counts as the devices' (the remote ports'),
    // through a FileWatch of its own (filewatch.h); empty: none.
    void watchFile(const QString& path);
    QString fileWatching() const; // FileWatch::watching(); empty without one
    // True while udevd runs on this machine (its control socket exists).
    static bool udevRuns();

signals:
    // Something changed among the devices; kSettleMsec after the first event.
    void changed();

private:
    void eventArrived();

    struct Private;
    std::unique_ptr<Private> d;
};
