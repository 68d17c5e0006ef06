#pragma once
// A sysfs tree in a directory of the test's, laid out as the kernel lays
// out its own (class/tty entries linking into devices/, device, driver and
// subsystem links, the attributes the port reader reads), for the port
// registry to read instead of the machine's /sys.
#include <QString>
#include <QStringList>

class FakeSysfs {
public:
    explicit FakeSysfs(QString root); // made when missing
    QString root() const { return root_; }

    // A tty with no device: a virtual console, the console, ptmx.
    void addVirtual(const QString& name);
    // A serial-core port name (ttyS0) of driver on the device at device
    // (below devices/, "pnp0/00:01"); type 0 says no UART answered. With
    // serialBase, the serial core's own ctrl and port devices stand between
    // the tty and that device, as on kernels since 6.5.
    void addUart(const QString& name, const QString& device, const QString& bus,
                 const QString& driver, int type, bool serialBase = false);

    struct Usb {
        QString vendorId, productId, serial, manufacturer, product;
    };
    // A USB device at bus-port chain ("1-2.3") on the host controller at
    // controller (below devices/, "pci0000:00/0000:00:14.0"); returns its
    // directory below devices/.
    QString addUsbDevice(const QString& controller, const QString& chain, const Usb& usb);
    // A USB serial driver's port name on interface iface of the device:
    // a port device between interface and tty, as usb-serial drivers make.
    void addUsbSerialPort(const QString& usbDevice, int iface, const QString& name,
                          const QString& driver, int portNumber = 0);
    // An ACM port: the tty hangs off the interface itself.
    void addAcmPort(const QString& usbDevice, int iface, const QString& name);
    // The kernel's console on the tty name: its own console attribute
    // ("Y", "N", or none when empty) and the console's list of the active
    // ones (class/tty/console/active, "tty0" and name when listed).
    void setConsole(const QString& name, const QString& flag, bool listed);

private:
    QString dir(const QString& below); // made, with its parents
    void attribute(const QString& dirBelow, const QString& name, const QString& value);
    void link(const QString& linkBelow, const QString& targetBelow);
    void driver(const QString& device, const QString& bus, const QString& name);
    void tty(const QString& device, const QString& name, const QString& type = {});

    QString root_;
};
