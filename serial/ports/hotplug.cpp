#include "hotplug.h"
#include "portregistry.h"
#include "remoteaddress.h"
#include "serialcomm.h"
#include <QDir>
#include <QFileInfo>
#include <QThread>

HotPlug::HotPlug(SerialComm& com, LineView& view, PortRegistry& registry, bool reopen,
                 QObject* parent)
    : QObject(parent), com_(com), registry_(registry),
      watcher_(watcherFor(registry, com.portMap(), this)) {
    if (reopen) return_ = new PortReturn(com, view, this);
    connect(watcher_, &DeviceWatcher::changed, this, &HotPlug::rescan);
}

bool HotPlug::reopenFromEnvironment() {
    const QByteArray off = qgetenv("QARN5RS_NO_REOPEN");
    return off.isEmpty() || off == "0";
}

DeviceWatcher* HotPlug::watcherFor(const PortRegistry& registry, const PortMap& map,
                                   QObject* parent) {
    if (!registry.isFixed()) {
        const QString dev = QDir::cleanPath(QFileInfo(registry.devRoot()).absoluteFilePath());
        const bool udev = dev == QLatin1String("/dev") && DeviceWatcher::udevRuns();
        auto* watcher = new DeviceWatcher(udev, udev ? QStringList() : QStringList{dev}, parent);
        // The remote ports are read at each scan: a change to their file is one.
        watcher->watchFile(registry.remoteFile());
        return watcher;
    }
    QStringList dirs;
    for (short port : map.ports()) {
        // A port on another machine has no directory here to watch.
        if (RemoteAddress::isRemote(map.path(port))) continue;
        const QString dir = QFileInfo(map.path(port)).absolutePath();
        if (!dirs.contains(dir)) dirs << dir;
    }
    return new DeviceWatcher(false, dirs, parent);
}

HotPlug::~HotPlug() {
    finish();
}

void HotPlug::finish() {
    if (scan_) scan_->wait();
}

void HotPlug::rescan() {
    // A fixed map is handed back as it is, touching nothing.
    if (registry_.isFixed())
        apply(registry_.scan());
    else if (scan_)
        again_ = true;
    else
        startScan();
}

void HotPlug::startScan() {
    scan_.reset(QThread::create([this] { scanned_ = registry_.scan(); }));
    scan_->setObjectName(QStringLiteral("port scan")); // its name in ps -L, a debugger
    // Queued: finished is sent from the scan's thread.
    connect(scan_.get(), &QThread::finished, this, &HotPlug::scanDone);
    scan_->start();
}

void HotPlug::scanDone() {
    scan_->wait();
    scan_.reset();
    apply(scanned_);
    if (std::exchange(again_, false)) startScan();
}

void HotPlug::apply(const PortMap& map) {
    com_.setPortMap(map);
    if (return_) return_->check();
}
