/*
 * Builds an imitation of the kernel's sysfs tree under a root directory, out of real directories,
 * attribute files and symbolic links. Each tty gets a directory below devices/ and a link to it in
 * class/tty, where a reader starts. Besides the root, the tree itself is the only state, and some
 * steps look in it for a driver link before making one. A USB device is added before its ports,
 * which take the path it returned. A step that fails ends the process.
 */
#include "fakesysfs.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

FakeSysfs::FakeSysfs(QString root) : root_(std::move(root)) {
    dir(QStringLiteral("class/tty"));
    dir(QStringLiteral("devices/virtual/tty"));
}

// Takes a path below the root and returns the full one. A directory that is already there is no
// error, so callers name the same one freely.
QString FakeSysfs::dir(const QString& below) {
    const QString path = root_ + u'/' + below;
    if (!QDir().mkpath(path)) qFatal("FakeSysfs: cannot make %s", qPrintable(path));
    return path;
}

// Opening for writing empties the file, so a second call replaces the value.
void FakeSysfs::attribute(const QString& dirBelow, const QString& name, const QString& value) {
    QFile f(dir(dirBelow) + u'/' + name);
    if (!f.open(QIODevice::WriteOnly) || f.write((value + u'\n').toUtf8()) < 0)
        qFatal("FakeSysfs: cannot write %s", qPrintable(f.fileName()));
}

// Relative, as sysfs's own links are, so the tree reads the same wherever it is.
void FakeSysfs::link(const QString& linkBelow, const QString& targetBelow) {
    const QString link = root_ + u'/' + linkBelow;
    dir(QFileInfo(linkBelow).path());
    const QString target = QDir(QFileInfo(link).path()).relativeFilePath(root_ + u'/' + targetBelow);
    // Fails when the name is already taken, so making the same link twice ends the process;
    // callers that may repeat a link check first.
    if (!QFile::link(target, link)) qFatal("FakeSysfs: cannot link %s", qPrintable(link));
}

void FakeSysfs::driver(const QString& device, const QString& bus, const QString& name) {
    dir(QStringLiteral("bus/%1/drivers/%2").arg(bus, name));
    link(device + QStringLiteral("/driver"), QStringLiteral("bus/%1/drivers/%2").arg(bus, name));
    // exists() follows links, and the target is there because the driver's directory was made
    // below it.
    if (!QFileInfo::exists(root_ + u'/' + device + QStringLiteral("/subsystem")))
        link(device + QStringLiteral("/subsystem"), QStringLiteral("bus/") + bus);
}

void FakeSysfs::tty(const QString& device, const QString& name, const QString& type) {
    const QString ttyDir = device + QStringLiteral("/tty/") + name;
    dir(ttyDir);
    attribute(ttyDir, QStringLiteral("dev"), QStringLiteral("4:64"));
    if (!type.isEmpty()) attribute(ttyDir, QStringLiteral("type"), type);
    link(ttyDir + QStringLiteral("/device"), device);
    link(QStringLiteral("class/tty/") + name, ttyDir);
}

// Gets no device link, unlike the ports that go through tty().
void FakeSysfs::addVirtual(const QString& name) {
    const QString ttyDir = QStringLiteral("devices/virtual/tty/") + name;
    attribute(ttyDir, QStringLiteral("dev"), QStringLiteral("4:1"));
    link(QStringLiteral("class/tty/") + name, ttyDir);
}

void FakeSysfs::addUart(const QString& name, const QString& device, const QString& bus,
                        const QString& driverName, int type, bool serialBase) {
    const QString top = QStringLiteral("devices/") + device;
    dir(top);
    // Ports may share one device: the first call links its driver, later ones only add a tty. With
    // serialBase a device takes one port, as a second would make the ctrl and port driver links
    // again.
    if (!QFileInfo::exists(root_ + u'/' + top + QStringLiteral("/driver")))
        driver(top, bus, driverName);
    QString at = top;
    if (serialBase) {
        // For a device a/b the tty ends up below a/b/b:0/b:0.0.
        const QString ctrl = top + u'/' + QFileInfo(device).fileName() + QStringLiteral(":0");
        const QString port = ctrl + u'/' + QFileInfo(device).fileName() + QStringLiteral(":0.0");
        dir(port);
        driver(ctrl, QStringLiteral("serial-base"), QStringLiteral("ctrl"));
        driver(port, QStringLiteral("serial-base"), QStringLiteral("port"));
        at = port;
    }
    tty(at, name, QString::number(type));
}

QString FakeSysfs::addUsbDevice(const QString& controller, const QString& chain, const Usb& usb) {
    const QString bus = chain.section(u'-', 0, 0);
    const QString hub = QStringLiteral("devices/%1/usb%2").arg(controller, bus);
    attribute(hub, QStringLiteral("idVendor"), QStringLiteral("1d6b"));
    attribute(hub, QStringLiteral("idProduct"), QStringLiteral("0002"));
    // A device behind hubs sits below each of them: 1-2 holds 1-2.3.
    QString at = hub;
    const QString ports = chain.section(u'-', 1);
    const QStringList hops = ports.split(u'.');
    // Chain 1-2.3 gives the hops 2 and 3, so the path grows by /1-2 and then by /1-2.3. Only the
    // last directory gets the attributes below.
    for (qsizetype i = 0; i < hops.size(); ++i)
        at += QStringLiteral("/%1-%2").arg(bus, QStringList(hops.mid(0, i + 1)).join(u'.'));
    attribute(at, QStringLiteral("idVendor"), usb.vendorId);
    attribute(at, QStringLiteral("idProduct"), usb.productId);
    attribute(at, QStringLiteral("busnum"), bus);
    attribute(at, QStringLiteral("devpath"), ports);
    if (!usb.serial.isEmpty()) attribute(at, QStringLiteral("serial"), usb.serial);
    if (!usb.manufacturer.isEmpty()) attribute(at, QStringLiteral("manufacturer"), usb.manufacturer);
    if (!usb.product.isEmpty()) attribute(at, QStringLiteral("product"), usb.product);
    // The port functions put devices/ in front again, so it is cut off here.
    return at.mid(QStringLiteral("devices/").size());
}

void FakeSysfs::addUsbSerialPort(const QString& usbDevice, int iface, const QString& name,
                                 const QString& driverName, int portNumber) {
    const QString device = QStringLiteral("devices/") + usbDevice;
    const QString intf =
        device + QStringLiteral("/%1:1.%2").arg(QFileInfo(usbDevice).fileName()).arg(iface);
    attribute(intf, QStringLiteral("bInterfaceNumber"), QStringLiteral("%1").arg(iface, 2, 10, QChar(u'0')));
    if (!QFileInfo::exists(root_ + u'/' + intf + QStringLiteral("/driver")))
        driver(intf, QStringLiteral("usb"), driverName);
    const QString port = intf + u'/' + name;
    attribute(port, QStringLiteral("port_number"), QString::number(portNumber));
    driver(port, QStringLiteral("usb-serial"), driverName);
    tty(port, name);
}

// The tty hangs straight off the interface, with no port directory between. With iface 0 the data
// interface is 1, so the next port of the device goes at 2.
void FakeSysfs::addAcmPort(const QString& usbDevice, int iface, const QString& name) {
    const QString device = QStringLiteral("devices/") + usbDevice;
    const QString intf =
        device + QStringLiteral("/%1:1.%2").arg(QFileInfo(usbDevice).fileName()).arg(iface);
    attribute(intf, QStringLiteral("bInterfaceNumber"), QStringLiteral("%1").arg(iface, 2, 10, QChar(u'0')));
    // The data interface beside it has no tty.
    attribute(device + QStringLiteral("/%1:1.%2").arg(QFileInfo(usbDevice).fileName()).arg(iface + 1),
              QStringLiteral("bInterfaceNumber"), QStringLiteral("%1").arg(iface + 1, 2, 10, QChar(u'0')));
    driver(intf, QStringLiteral("usb"), QStringLiteral("cdc_acm"));
    tty(intf, name);
}

// Call it after the port is added: the flag is written through the port's class/tty link, and
// without that link a plain directory would take its name. The active list is written whole, so
// the last call decides it: ttyS0 listed gives "tty0 ttyS0".
void FakeSysfs::setConsole(const QString& name, const QString& flag, bool listed) {
    if (!flag.isEmpty()) attribute(QStringLiteral("class/tty/") + name, QStringLiteral("console"), flag);
    attribute(QStringLiteral("class/tty/console"), QStringLiteral("active"),
              listed ? QStringLiteral("tty0 ") + name : QStringLiteral("tty0"));
}
