#pragma once
// HotPlug: keeps SerialComm's port map in step with the devices plugged in.
// Each change that the device watcher sees has the registry scanned again
// and the new map handed to SerialComm, so that a device plugged in later
// has its number and its option opens it; then the lost port is reopened
// if its device is back (PortReturn), unless that was turned off. The port
// list changes only through port discovery, as before.
//
// The scan reads sysfs and reads, numbers and fsyncs the state file under
// its lock, so it runs on a thread of its own, never the window's: changes
// that come meanwhile make one more scan once it is done. The last scan
// started is waited for at the end, so its numbers reach the file.
#include "devicewatcher.h"
#include "portmap.h"
#include "portreturn.h"
#include <QObject>
#include <memory>

class QThread;

class LineView;
class PortRegistry;
class SerialComm;

class HotPlug : public QObject {
    Q_OBJECT
public:
    // registry must outlive this, and is this one's alone while it lives
    // (a scan may be running on another thread); reopen: whether the lost
    // port comes back by itself.
    HotPlug(SerialComm& com, LineView& view, PortRegistry& registry, bool reopen,
            QObject* parent = nullptr);
    ~HotPlug() override;

    // False when QARN5RS_NO_REOPEN is set to anything but empty or "0".
    static bool reopenFromEnvironment();
    // What a registry's devices are watched through: udev where it runs and
    // the devices are the machine's; else inotify on the registry's device
    // directory, or for a fixed map on each directory that holds its paths
    // (so that a link a test makes again is seen). The registry's remote
    // file too, where it has one.
    static DeviceWatcher* watcherFor(const PortRegistry& registry, const PortMap& map,
                                     QObject* parent);

    const DeviceWatcher& watcher() const { return *watcher_; }
    // Waits for a scan that runs, so that its numbers are in the state
    // file (the destructor does too; a quit signal ends us without it).
    void finish();

private:
    void rescan();
    void startScan();
    void scanDone();
    void apply(const PortMap& map);

    SerialComm& com_;
    PortRegistry& registry_;
    DeviceWatcher* watcher_;
    PortReturn* return_ = nullptr;
    std::unique_ptr<QThread> scan_; // while a scan runs
    PortMap scanned_;               // its map, read once it has finished
    bool again_ = false;            // a change came while it ran
};
