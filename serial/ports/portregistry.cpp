#include "portregistry.h"
#include "homedirectory.h"
#include "openreason.h"
#include "portnumbers.h"
#include "remotefile.h"
#include "report.h"
#include "sysfsports.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <utility>

namespace {
// The tree's texts escaped, as the identity is (PortNumbers::identity()):
// a control, a bidi override or a line break in a USB device's strings
// would reach --list-ports, the tooltips and standard error as it is.
PortEntry entryOf(const SysfsPort& p, const QString& identity) {
    PortEntry e;
    e.path = p.path;
    e.identity = identity;
    e.driver = shownName(p.driver);
    e.vendorId = shownName(p.vendorId);
    e.productId = shownName(p.productId);
    e.serial = shownName(p.serial);
    e.interfaceNumber = shownName(p.interfaceNumber);
    e.manufacturer = shownName(p.manufacturer);
    e.product = shownName(p.product);
    e.physicalPath = shownName(p.physicalPath);
    e.console = p.console;
    return e;
}

// "0403:6001 FT1234", with " if02" where the device has several ports;
// the physical path instead of the serial number where the device has
// none or shares it with another plugged in now (or one that shares the
// start of a serial number too long to keep). A device not on USB is known
// by where it sits.
QStringList identitiesOf(const QList<SysfsPort>& ports) {
    QHash<QString, int> portsOfDevice;
    for (const SysfsPort& p : ports)
        if (p.usb) ++portsOfDevice[p.usbDevice];
    QStringList bySerial;
    for (const SysfsPort& p : ports) {
        QString id = p.vendorId + u':' + p.productId + u' ' + p.serial;
        if (portsOfDevice.value(p.usbDevice) > 1) {
            id += QStringLiteral(" if") + p.interfaceNumber;
            if (p.portNumber > 0) id += QStringLiteral(".%1").arg(p.portNumber);
        }
        bySerial << PortNumbers::identity(id);
    }
    QStringList identities;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        const SysfsPort& p = ports[i];
        if (!p.usb)
            identities << PortNumbers::identity(p.physicalPath);
        else if (p.serial.isEmpty() || bySerial.count(bySerial[i]) > 1)
            identities << PortNumbers::identity(p.vendorId + u':' + p.productId + u' ' +
                                                p.physicalPath);
        else
            identities << bySerial[i];
    }
    return identities;
}
} // namespace

PortRegistry::PortRegistry(QString sysfsRoot, QString devRoot, QString stateFile,
                           QString remoteFile)
    : sysfsRoot_(std::move(sysfsRoot)), devRoot_(std::move(devRoot)),
      stateFile_(std::move(stateFile)), remoteFile_(std::move(remoteFile)) {}

PortRegistry::PortRegistry(PortMap fixed) : fixed_(true), map_(std::move(fixed)) {}

PortRegistry PortRegistry::fromEnvironment() {
    if (qEnvironmentVariableIsSet("QARN5RS_PORTS")) {
        QStringList problems;
        PortMap map = PortMap::parse(qEnvironmentVariable("QARN5RS_PORTS"), &problems);
        for (const QString& p : problems)
            std::fprintf(
                stderr, "%s\n",
                qPrintable(
                    QCoreApplication::translate("PortMap", "QARN5RS_PORTS: ignored %1").arg(p)));
        return PortRegistry(std::move(map));
    }
    const QString sysfs = qEnvironmentVariable("QARN5RS_SYSFS", QStringLiteral("/sys"));
    const QString dev = qEnvironmentVariable("QARN5RS_DEV", QStringLiteral("/dev"));
    return PortRegistry(sysfs, dev, defaultStateFile(), RemoteFile::defaultPath());
}

QString PortRegistry::defaultStateFile() {
    const QString base = baseDirectory("XDG_STATE_HOME", QStringLiteral(".local/state"));
    return base.isEmpty() ? QString() : base + QStringLiteral("/qarn5rs/ports");
}

PortMap PortRegistry::scan() {
    if (fixed_) return map_;
    const QList<SysfsPort> ports = readSysfsPorts(sysfsRoot_, devRoot_);
    const QStringList identities = identitiesOf(ports);
    PortMap map;
    // The PC's own four keep the numbers its firmware gives them.
    static const QRegularExpression pcPort(QStringLiteral("^ttyS([0-3])$"));
    QList<qsizetype> onBoard, added;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        const QRegularExpressionMatch m = pcPort.match(ports[i].name);
        if (ports[i].usb)
            added << i;
        else if (m.hasMatch())
            map.set(short(m.captured(1).toInt() + 1), entryOf(ports[i], identities[i]));
        else
            onBoard << i;
    }
    // Other on-board UARTs take the numbers left of COM1 to COM4, in their
    // names' order; any beyond those are numbered as added devices are.
    short next = 1;
    for (qsizetype i : onBoard) {
        while (next <= 4 && !map.path(next).isEmpty())
            ++next;
        if (next <= 4)
            map.set(next, entryOf(ports[i], identities[i]));
        else
            added << i;
    }
    const QSet<short> remote = addRemotePorts(map);
    std::sort(added.begin(), added.end());
    QStringList present;
    for (qsizetype i : added)
        present << identities[i];
    PortNumbers numbers(stateFile_);
    const QHash<QString, short> given =
        numbers.assign(present, QDateTime::currentSecsSinceEpoch(), remote);
    for (qsizetype i : added)
        if (const short n = given.value(identities[i]))
            map.set(n, entryOf(ports[i], identities[i]));
    held_.clear();
    for (auto it = numbers.holders().cbegin(); it != numbers.holders().cend(); ++it)
        held_.insert(it.key(), it->identity);
    return map;
}

QSet<short> PortRegistry::addRemotePorts(PortMap& map) {
    const RemoteFile file(remoteFile_);
    QStringList problems;
    QSet<short> numbers;
    for (const RemoteLine& line : file.read(&problems)) {
        // The board's UARTs are numbered before: what holds a number now is one.
        if (const PortEntry uart = map.entry(line.port); !uart.path.isEmpty()) {
            problems << file.lineProblem(
                line.line, QCoreApplication::translate(
                               "PortRegistry", "%1 is the board's own port %2; the line is ignored")
                               .arg(portText(line.port), shownPortPath(uart.path)));
            continue;
        }
        map.set(line.port, line.url);
        numbers.insert(line.port);
    }
    // An unchanged file is rescanned at every device that comes or goes.
    for (const QString& problem : std::as_const(problems))
        if (!told_.contains(problem)) report(problem);
    told_ = problems;
    return numbers;
}
