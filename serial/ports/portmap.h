#pragma once
// Which device node stands behind COM1..COM16, and what is known of the
// device there. The port registry (portregistry.h) builds the map from the
// kernel's list of serial ports; the environment variable QARN5RS_PORTS
// ("COM1=/dev/pts/3,COM5=/dev/ttyUSB0") replaces the whole map; an entry
// "COMn=rfc2217://HOST:PORT" is a port on another machine (remoteaddress.h).
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

// Port texts: "COM" and the number in decimal, no blank, no leading zero.
QString portText(short port); // "COM12"
// 12 for "COM12" ("com12" too), 0 for anything that is not COM1 to COM16 so
// written: no sign, blank or leading zero.
short portNumber(QStringView text);
// A port's path as the operator is shown it, escaped as shownName() does;
// a remote port's URL as RemoteAddress::shownPath() gives it, without the
// options (which may name key files) and any user.
QString shownPortPath(const QString& path);

// One port: its device node and, where the kernel told them, the device's
// driver and USB descriptors. identity is what its number belongs to
// ("0403:6001 FT1234" or a physical path); a map given as text has only
// paths, and each path is its own identity. A port on another machine has
// its URL as path, the shown URL as identity and its scheme ("rfc2217",
// "rfc2217+tls") as driver.
struct PortEntry {
    QString path;
    QString identity;
    QString driver;
    QString vendorId, productId; // "0403", as sysfs writes them
    QString serial;
    QString interfaceNumber; // "00" for the first port of a multi-port adapter
    QString manufacturer, product;
    QString physicalPath; // "usb-0000:00:14.0-1.2:1.0": bus, port chain, interface
    bool console = false; // the kernel's console: held, never opened (none in a map given as text)
    // A remote port's server once connected: its signature goes in product,
    // and over TLS its certificate's subject here (portlist.h).
    QString certificateSubject;

    // Known by its path only, as an entry of a map given as text is: the
    // path says nothing of what it reaches.
    bool identifiedByPath() const;

    bool operator==(const PortEntry&) const = default;
};

class PortMap {
public:
    static constexpr short kFirst = 1;
    static constexpr short kLast = 16;

    // The fixed table of device names that came before the registry: COM1-4
    // /dev/ttyS0-3, COM5-12 /dev/ttyUSB0-7, COM13-16 /dev/ttyACM0-3. The
    // start-up benchmark measures the registry against it.
    static PortMap defaults();
    // Parses text; each malformed entry is described in problems and skipped.
    static PortMap parse(const QString& text, QStringList* problems = nullptr);

    QString path(short port) const { return entries_.value(port).path; } // empty: no device
    PortEntry entry(short port) const { return entries_.value(port); }
    QList<short> ports() const { return entries_.keys(); } // in order
    void set(short port, const QString& path);
    void set(short port, const PortEntry& entry) { entries_.insert(port, entry); }
    QString describe() const; // "COM1=/dev/ttyS0,..." in port order

    bool operator==(const PortMap&) const = default;

private:
    QMap<short, PortEntry> entries_;
};
