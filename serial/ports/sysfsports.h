#pragma once
// The kernel's own list of serial ports, read from sysfs (class/tty and each
// entry's device and driver links) without udev, so it works where no udev
// daemon runs. A port is a tty with a driver behind it; one of the serial
// core's (8250, PL011, ...) only when its `type` says a UART is there.
// Virtual consoles, ptys and the console have no device: none is a port.
// A port the kernel's console is on is marked so. Text from the tree (a
// USB device's strings, names) comes as the tree has it, at most 4 KB an
// attribute: the registry escapes it (a device chooses its own strings); a
// tty whose name would put its node outside the dev directory is left out.
#include <QList>
#include <QString>

struct SysfsPort {
    QString name;     // "ttyUSB0", as the kernel names it
    QString path;     // the device node, in the dev directory given
    QString driver;   // "ftdi_sio", "serial8250", "amba-pl011"
    bool usb = false; // on a USB device; otherwise the machine's own
    QString vendorId, productId, serial, interfaceNumber, manufacturer, product;
    // Where the device is plugged in: "usb-0000:00:14.0-2.3:1.0" (host
    // controller, port chain, configuration and interface), or for one not
    // on USB its device's place below devices/ and its name ("pnp0/00:01 ttyS1").
    QString physicalPath;
    int portNumber = 0; // a USB serial driver's port on its interface
    QString usbDevice;  // the USB device's sysfs directory, to tell ports of one device
    bool console = false; // the kernel's console is on it: not ours to open
};

// Every serial port below sysfsRoot ("/sys"), in the kernel's names' order
// (ttyS2 before ttyS10); paths are devRoot ("/dev") and the name.
QList<SysfsPort> readSysfsPorts(const QString& sysfsRoot, const QString& devRoot);

// "ttyS2" before "ttyS10": by the name's letters, then by its number.
bool ttyNameLess(const QString& a, const QString& b);
