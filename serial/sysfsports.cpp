#include "sysfsports.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {
// An attribute's text without its newline; empty when there is none.
QString attribute(const QString& dir, const char* name) {
    QFile f(dir + u'/' + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.read(4096)).trimmed();
}

bool has(const QString& dir, const char* name) {
    return QFileInfo::exists(dir + u'/' + QLatin1String(name));
}

// "serial8250" for a link to .../bus/platform/drivers/serial8250.
QString linkedName(const QString& link) {
    const QFileInfo info(link);
    return info.isSymLink() ? QFileInfo(info.symLinkTarget()).fileName() : QString();
}

QString parentOf(const QString& dir) {
    return dir.section(u'/', 0, -2);
}

// USB strings may hold anything; a tab or newline would break the lines
// that carry them (the state file's, --list-ports').
QString printable(QString text) {
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = u'?';
    return text;
}

struct Trail {
    QString interfaceDir, usbDevice, controller;
};

// The USB interface and device above dev, and the host controller the
// device hangs off (the parent of the bus's root hub); empty when not USB.
Trail usbTrail(const QString& dev, const QString& devices) {
    Trail t;
    for (QString d = dev; d.size() > devices.size() && d.startsWith(devices); d = parentOf(d)) {
        if (t.usbDevice.isEmpty() && t.interfaceDir.isEmpty() && has(d, "bInterfaceNumber")) {
            t.interfaceDir = d;
            continue;
        }
        if (!has(d, "idVendor")) continue;
        if (t.usbDevice.isEmpty()) t.usbDevice = d;
        // A bus's root hub is "usb<bus>"; what it hangs off is the controller.
        if (QFileInfo(d).fileName().startsWith(QLatin1String("usb"))) {
            t.controller = QFileInfo(parentOf(d)).fileName();
            break;
        }
    }
    return t;
}

void describeUsb(SysfsPort& port, const QString& dev, const Trail& t) {
    port.usb = true;
    port.usbDevice = t.usbDevice;
    port.vendorId = attribute(t.usbDevice, "idVendor");
    port.productId = attribute(t.usbDevice, "idProduct");
    port.serial = printable(attribute(t.usbDevice, "serial"));
    port.manufacturer = printable(attribute(t.usbDevice, "manufacturer"));
    port.product = printable(attribute(t.usbDevice, "product"));
    if (!t.interfaceDir.isEmpty()) port.interfaceNumber = attribute(t.interfaceDir, "bInterfaceNumber");
    port.portNumber = attribute(dev, "port_number").toInt();
    // "1-2.3" is bus 1, port 3 of the hub in port 2; "1-2.3:1.0" adds
    // configuration 1, interface 0.
    const QString device = QFileInfo(t.usbDevice).fileName();
    QString where = QStringLiteral("usb-") + (t.controller.isEmpty() ? QStringLiteral("?") : t.controller) +
                    u'-' + device.section(u'-', 1);
    if (!t.interfaceDir.isEmpty()) where += u':' + QFileInfo(t.interfaceDir).fileName().section(u':', 1);
    if (port.portNumber > 0) where += QStringLiteral("-port%1").arg(port.portNumber);
    port.physicalPath = where;
}

// The port as sysfs shows it in class/tty/<name>; nothing when it is none.
bool readPort(const QString& entry, const QString& devices, const QString& devRoot, SysfsPort& port) {
    // The serial core's ports say whether a UART answered: type 0 is none.
    // Asked first, as it is the cheapest answer for most of the ttyS nodes.
    if (QFile type(entry + QStringLiteral("/type")); type.open(QIODevice::ReadOnly) &&
                                                     type.read(16).trimmed() == "0")
        return false;
    QString dev = QFileInfo(entry + QStringLiteral("/device")).canonicalFilePath();
    if (dev.isEmpty() || !dev.startsWith(devices + u'/')) return false;
    // The serial core's own port and controller devices stand between the
    // tty and the device whose driver drives it.
    while (linkedName(dev + QStringLiteral("/subsystem")) == QLatin1String("serial-base") &&
           parentOf(dev).size() > devices.size())
        dev = parentOf(dev);
    port.driver = linkedName(dev + QStringLiteral("/driver"));
    if (port.driver.isEmpty()) return false;
    port.name = QFileInfo(entry).fileName();
    // A '!' in a kernel name is a directory below /dev.
    port.path = devRoot + u'/' + QString(port.name).replace(u'!', u'/');
    const Trail t = usbTrail(dev, devices);
    if (!t.usbDevice.isEmpty())
        describeUsb(port, dev, t);
    else
        port.physicalPath = dev.mid(devices.size() + 1) + u' ' + port.name;
    return true;
}
} // namespace

bool ttyNameLess(const QString& a, const QString& b) {
    const auto split = [](const QString& s) {
        qsizetype i = s.size();
        while (i > 0 && s[i - 1].isDigit())
            --i;
        return std::pair(s.first(i), i < s.size() ? s.sliced(i).toLongLong() : -1);
    };
    return split(a) < split(b);
}

QList<SysfsPort> readSysfsPorts(const QString& sysfsRoot, const QString& devRoot) {
    QList<SysfsPort> ports;
    const QString devices = QFileInfo(sysfsRoot + QStringLiteral("/devices")).canonicalFilePath();
    if (devices.isEmpty()) return ports;
    const QString classTty = sysfsRoot + QStringLiteral("/class/tty");
    const QStringList names = QDir(classTty).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : names) {
        SysfsPort port;
        if (readPort(classTty + u'/' + name, devices, devRoot, port)) ports << port;
    }
    std::sort(ports.begin(), ports.end(),
              [](const SysfsPort& a, const SysfsPort& b) { return ttyNameLess(a.name, b.name); });
    return ports;
}
