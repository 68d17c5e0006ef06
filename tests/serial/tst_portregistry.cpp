// The port registry on sysfs trees laid out as the kernel's: which ttys are
// ports, which COM number each gets, and the state file that keeps the
// numbers of added devices across replugs, sockets and reboots.
//
// A row is a sequence of boots (or replugs): each names what is plugged in
// and the map that must come of it, read with one state file throughout.
// What is plugged in, ';' between devices:
//   pc         ttyS0 with a UART (behind the serial core's port device),
//              ttyS1..ttyS31 without, virtual consoles, the console, ptmx
//   pc-old     the same as kernels before 6.5 lay it out
//   arm        ttyAMA0 (PL011), ttyS0..ttyS3 of the 8250 driver without a UART
//   imx N      ttymxc0..ttymxc<N-1>
//   ftdi S CHAIN TTY              an FT232R; S "-" for no serial number
//   quad S CHAIN TTY TTY TTY TTY  an FT4232H, one tty on each interface
//   pl2303 S CHAIN TTY            a PL2303 (no serial number as a rule)
//   acm S CHAIN TTY               a CDC ACM device
//   multi S CHAIN TTY TTY         two ports on one interface (port_number 0, 1)
// The map is "COMn=tty", with "[identity]" for the numbers from COM5 up.
#include "fakesysfs.h"
#include "files.h"
#include "home.h"
#include "homedirectory.h"
#include "portnumbers.h"
#include "portregistry.h"
#include "stderrcapture.h"
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {
void plugIn(FakeSysfs& sys, const QString& device) {
    const QStringList w = device.simplified().split(u' ');
    const QString& kind = w[0];
    const QString controller = QStringLiteral("pci0000:00/0000:00:14.0");
    const auto usb = [&](const char* vid, const char* pid, const char* product) {
        return sys.addUsbDevice(controller, w[2],
                                {QLatin1String(vid), QLatin1String(pid),
                                 w[1] == u'-' ? QString() : w[1], QStringLiteral("Maker"),
                                 QLatin1String(product)});
    };
    if (kind == u"pc" || kind == u"pc-old") {
        sys.addUart(QStringLiteral("ttyS0"), QStringLiteral("pnp0/00:00"), QStringLiteral("pnp"),
                    QStringLiteral("serial"), 4, kind == u"pc");
        for (int i = 1; i < 32; ++i)
            sys.addUart(QStringLiteral("ttyS%1").arg(i), QStringLiteral("platform/serial8250"),
                        QStringLiteral("platform"), QStringLiteral("serial8250"), 0);
        for (const char* v : {"console", "ptmx", "tty", "tty0", "tty1", "tty63"})
            sys.addVirtual(QLatin1String(v));
    } else if (kind == u"arm") {
        sys.addUart(QStringLiteral("ttyAMA0"), QStringLiteral("platform/fe201000.serial"),
                    QStringLiteral("amba"), QStringLiteral("uart-pl011"), 32, true);
        for (int i = 0; i < 4; ++i)
            sys.addUart(QStringLiteral("ttyS%1").arg(i), QStringLiteral("platform/serial8250"),
                        QStringLiteral("platform"), QStringLiteral("serial8250"), 0);
        sys.addVirtual(QStringLiteral("tty0"));
    } else if (kind == u"imx") {
        for (int i = 0; i < w[1].toInt(); ++i)
            sys.addUart(QStringLiteral("ttymxc%1").arg(i),
                        QStringLiteral("platform/soc/uart%1").arg(i),
                        QStringLiteral("platform"), QStringLiteral("imx-uart"), 62);
    } else if (kind == u"ftdi") {
        sys.addUsbSerialPort(usb("0403", "6001", "FT232R USB UART"), 0, w[3],
                             QStringLiteral("ftdi_sio"));
    } else if (kind == u"quad") {
        const QString dev = usb("0403", "6011", "Quad RS232-HS");
        for (int i = 0; i < 4; ++i)
            sys.addUsbSerialPort(dev, i, w[3 + i], QStringLiteral("ftdi_sio"));
    } else if (kind == u"pl2303") {
        sys.addUsbSerialPort(usb("067b", "2303", "USB-Serial Controller"), 0, w[3],
                             QStringLiteral("pl2303"));
    } else if (kind == u"acm") {
        sys.addAcmPort(usb("2e8a", "000a", "Pico"), 0, w[3]);
    } else if (kind == u"multi") {
        const QString dev = usb("0557", "2008", "Dual");
        sys.addUsbSerialPort(dev, 0, w[3], QStringLiteral("mos7720"), 0);
        sys.addUsbSerialPort(dev, 0, w[4], QStringLiteral("mos7720"), 1);
    } else {
        qFatal("unknown device %s", qPrintable(device));
    }
}

QString mapText(const PortMap& map) {
    QStringList parts;
    for (short n : map.ports()) {
        const PortEntry e = map.entry(n);
        QString part = portText(n) + u'=' + e.path.section(u'/', -1);
        if (n >= 5) part += u'[' + e.identity + u']';
        parts << part;
    }
    return parts.join(u' ');
}

// text, then comment lines up to exactly size bytes.
QByteArray paddedTo(QByteArray text, qsizetype size) {
    while (text.size() < size) {
        const qsizetype line = std::min<qsizetype>(80, size - text.size());
        text += line == 1 ? QByteArray("\n") : '#' + QByteArray(line - 2, '-') + '\n';
    }
    return text;
}

// FTDI adapters with serials, plugged in one a socket on ttyUSB0, ttyUSB1, ...
QString adapters(const QStringList& serials) {
    QStringList out;
    for (qsizetype i = 0; i < serials.size(); ++i)
        out << QStringLiteral("ftdi %1 %2-%3 ttyUSB%4")
                   .arg(serials[i])
                   .arg(1 + i / 8)
                   .arg(1 + i % 8)
                   .arg(i);
    return out.join(QStringLiteral("; "));
}
// Those adapters numbered from COM5 up in that order: the map, or the state's lines.
QString adaptersMap(const QStringList& serials) {
    QStringList out;
    for (qsizetype i = 0; i < serials.size(); ++i)
        out << QStringLiteral("COM%1=ttyUSB%2[0403:6001 %3]").arg(5 + i).arg(i).arg(serials[i]);
    return out.join(u' ');
}
QString adaptersState(const QStringList& serials) {
    QStringList out;
    for (qsizetype i = 0; i < serials.size(); ++i)
        out << QStringLiteral("COM%1 0403:6001 %2").arg(5 + i).arg(serials[i]);
    return out.join(u'\n');
}

// Twelve numbers held, none of them plugged in; COM9's unseen longest.
QByteArray fullState() {
    QByteArray text = "# held\n";
    for (int n = 5; n <= 16; ++n)
        text += QStringLiteral("COM%1 %2 0403:6001 OLD%1\n").arg(n).arg(n == 9 ? 100 : 1000 + n).toUtf8();
    return text;
}

// COM5 to COM8 held, the numbers the option buttons reach, none plugged
// in; COM7's unseen longest.
QByteArray buttonsState() {
    return "COM5 1005 0403:6001 OLD5\nCOM6 1006 0403:6001 OLD6\nCOM7 1003 0403:6001 OLD7\n"
           "COM8 1008 0403:6001 OLD8\n";
}

// The state's lines without their times, as stateText() gives them.
QString withoutTimes(const QByteArray& state) {
    return QString::fromUtf8(state)
        .replace(QRegularExpression(QStringLiteral(" \\d+ (?=0403)")), QStringLiteral(" "))
        .remove(QStringLiteral("# held\n"))
        .trimmed();
}

const QString usbAt = QStringLiteral("usb-0000:00:14.0-");

// A scratch directory with a sysfs tree of one FTDI adapter, serial A1.
struct OneAdapter {
    QTemporaryDir dir;
    FakeSysfs sys{dir.filePath(QStringLiteral("sys"))};
    OneAdapter() { plugIn(sys, QStringLiteral("ftdi A1 1-1 ttyUSB0")); }
};
} // namespace

class TstPortRegistry : public QObject {
    Q_OBJECT
private slots:
    void numbers_data();
    void numbers();
    void stateFileIsWrittenInPlace();
    void linkInPlaceOfTheStateFile();
    void stateDirectoryOthersMayWrite();
    void fixedMapIsReturnedAsGiven();
    void realSysfsIsReadWithoutOpening();
    void identitiesFromTheDevice_data();
    void identitiesFromTheDevice();
    void stateFileWithoutHome();
    void instancesStartingAtOnce();
    void lockHeldByAnother();
    void nothingToNumberMakesNothing();
};

void TstPortRegistry::numbers_data() {
    QTest::addColumn<QByteArray>("stateBefore"); // "" for no file
    QTest::addColumn<QStringList>("plugged");    // one entry a boot
    QTest::addColumn<QStringList>("maps");       // the map each boot gives
    QTest::addColumn<QString>("stateAfter");     // its lines, times left out
    QTest::addColumn<QString>("stderrHas");      // "" for nothing

    QTest::newRow("PC: ttyS0 of 32 has a UART") << QByteArray() << QStringList{"pc"}
                                                << QStringList{"COM1=ttyS0"} << "" << "";
    QTest::newRow("PC before the serial core's devices")
        << QByteArray() << QStringList{"pc-old"} << QStringList{"COM1=ttyS0"} << "" << "";
    QTest::newRow("ARM board: ttyAMA0 takes the free COM1")
        << QByteArray() << QStringList{"arm"} << QStringList{"COM1=ttyAMA0"} << "" << "";
    QTest::newRow("board UARTs in name order, the fifth from COM5")
        << QByteArray() << QStringList{"imx 5"}
        << QStringList{"COM1=ttymxc0 COM2=ttymxc1 COM3=ttymxc2 COM4=ttymxc3 "
                       "COM5=ttymxc4[platform/soc/uart4 ttymxc4]"}
        << "COM5 platform/soc/uart4 ttymxc4" << "";
    QTest::newRow("PC's ttyS0 keeps COM1, a board UART takes COM2")
        << QByteArray() << QStringList{"pc; imx 1"} << QStringList{"COM1=ttyS0 COM2=ttymxc0"} << ""
        << "";
    QTest::newRow("FTDI adapters keep their numbers in any order and socket")
        << QByteArray()
        << QStringList{"pc; ftdi A1 1-1 ttyUSB0; ftdi B2 1-2 ttyUSB1",
                       "pc; ftdi B2 1-1 ttyUSB0; ftdi A1 1-2 ttyUSB1", "ftdi B2 1-3.4 ttyUSB0",
                       "ftdi C3 1-1 ttyUSB0; ftdi B2 1-2 ttyUSB1"}
        << QStringList{"COM1=ttyS0 COM5=ttyUSB0[0403:6001 A1] COM6=ttyUSB1[0403:6001 B2]",
                       "COM1=ttyS0 COM5=ttyUSB1[0403:6001 A1] COM6=ttyUSB0[0403:6001 B2]",
                       "COM6=ttyUSB0[0403:6001 B2]",
                       "COM6=ttyUSB1[0403:6001 B2] COM7=ttyUSB0[0403:6001 C3]"}
        << "COM5 0403:6001 A1\nCOM6 0403:6001 B2\nCOM7 0403:6001 C3" << "";
    QTest::newRow("two identical adapters without serial number: by socket")
        << QByteArray()
        << QStringList{"pl2303 - 1-1 ttyUSB0; pl2303 - 1-2 ttyUSB1",
                       "pl2303 - 1-2 ttyUSB0; pl2303 - 1-1 ttyUSB1"}
        << QStringList{"COM5=ttyUSB0[067b:2303 " + usbAt + "1:1.0] COM6=ttyUSB1[067b:2303 " +
                           usbAt + "2:1.0]",
                       "COM5=ttyUSB1[067b:2303 " + usbAt + "1:1.0] COM6=ttyUSB0[067b:2303 " +
                           usbAt + "2:1.0]"}
        << "COM5 067b:2303 " + usbAt + "1:1.0\nCOM6 067b:2303 " + usbAt + "2:1.0" << "";
    QTest::newRow("two adapters that share a serial number: by socket")
        << QByteArray() << QStringList{"ftdi X 1-1 ttyUSB0; ftdi X 1-2 ttyUSB1"}
        << QStringList{"COM5=ttyUSB0[0403:6001 " + usbAt + "1:1.0] COM6=ttyUSB1[0403:6001 " +
                       usbAt + "2:1.0]"}
        << "COM5 0403:6001 " + usbAt + "1:1.0\nCOM6 0403:6001 " + usbAt + "2:1.0" << "";
    QTest::newRow("four-port adapter, one serial number: by interface")
        << QByteArray()
        << QStringList{"quad Q1 1-1 ttyUSB0 ttyUSB1 ttyUSB2 ttyUSB3",
                       "ftdi A1 1-1 ttyUSB0; quad Q1 1-2 ttyUSB1 ttyUSB2 ttyUSB3 ttyUSB4"}
        << QStringList{"COM5=ttyUSB0[0403:6011 Q1 if00] COM6=ttyUSB1[0403:6011 Q1 if01] "
                       "COM7=ttyUSB2[0403:6011 Q1 if02] COM8=ttyUSB3[0403:6011 Q1 if03]",
                       "COM5=ttyUSB1[0403:6011 Q1 if00] COM6=ttyUSB2[0403:6011 Q1 if01] "
                       "COM7=ttyUSB3[0403:6011 Q1 if02] COM8=ttyUSB4[0403:6011 Q1 if03] "
                       "COM9=ttyUSB0[0403:6001 A1]"}
        << "COM5 0403:6011 Q1 if00\nCOM6 0403:6011 Q1 if01\nCOM7 0403:6011 Q1 if02\n"
           "COM8 0403:6011 Q1 if03\nCOM9 0403:6001 A1"
        << "";
    QTest::newRow("two ports on one interface")
        << QByteArray() << QStringList{"multi M7 2-1 ttyUSB0 ttyUSB1"}
        << QStringList{"COM5=ttyUSB0[0557:2008 M7 if00] COM6=ttyUSB1[0557:2008 M7 if00.1]"}
        << "COM5 0557:2008 M7 if00\nCOM6 0557:2008 M7 if00.1" << "";
    QTest::newRow("a device with a serial number in a new socket")
        << QByteArray() << QStringList{"acm E66 1-1 ttyACM0", "ftdi A1 1-1 ttyUSB0; acm E66 3-2.1 ttyACM0"}
        << QStringList{"COM5=ttyACM0[2e8a:000a E66]",
                       "COM5=ttyACM0[2e8a:000a E66] COM6=ttyUSB0[0403:6001 A1]"}
        << "COM5 2e8a:000a E66\nCOM6 0403:6001 A1" << "";
    QStringList eleven, mxc, mxcState;
    for (int i = 0; i < 11; ++i)
        eleven << QStringLiteral("S%1").arg(i);
    for (int i = 4; i < 11; ++i) {
        mxc << QStringLiteral("COM%1=ttymxc%2[platform/soc/uart%2 ttymxc%2]").arg(i + 1).arg(i);
        mxcState << QStringLiteral("COM%1 platform/soc/uart%2 ttymxc%2").arg(i + 1).arg(i);
    }
    QTest::newRow("eleven board UARTs by their names' numbers: ttymxc10 last")
        << QByteArray() << QStringList{"imx 11"}
        << QStringList{"COM1=ttymxc0 COM2=ttymxc1 COM3=ttymxc2 COM4=ttymxc3 " + mxc.join(u' ')}
        << mxcState.join(u'\n') << "";
    QTest::newRow("eleven new adapters numbered by their names' numbers: ttyUSB10 last")
        << QByteArray() << QStringList{adapters(eleven)} << QStringList{adaptersMap(eleven)}
        << adaptersState(eleven) << "";
    QByteArray upTo15;
    QStringList held15;
    for (int n = 5; n <= 15; ++n) {
        upTo15 += QStringLiteral("COM%1 1000 0403:6001 OLD%1\n").arg(n).toUtf8();
        held15 << QStringLiteral("OLD%1").arg(n);
    }
    QTest::newRow("COM5 to COM15 held and present: the new device takes COM16")
        << upTo15 << QStringList{adapters(held15 + QStringList{"NEW"})}
        << QStringList{adaptersMap(held15 + QStringList{"NEW"})}
        << adaptersState(held15 + QStringList{"NEW"}) << "";
    // A hand-edited state does not give an adapter a number of the machine's own.
    for (const char* number : {"COM1", "COM4"})
        QTest::newRow(
            qPrintable(QStringLiteral("a state line naming %1: not understood").arg(number)))
            << QByteArray(number) + " 1000 0403:6001 A1\n"
            << QStringList{"pc; ftdi A1 1-1 ttyUSB0"}
            << QStringList{"COM1=ttyS0 COM5=ttyUSB0[0403:6001 A1]"} << "COM5 0403:6001 A1"
            << "line 1 not understood";
    QTest::newRow("state file of 64 KB: read")
        << paddedTo("COM6 1000 0403:6001 A1\n", PortNumbers::kFileLimit)
        << QStringList{"ftdi A1 1-1 ttyUSB0"} << QStringList{"COM6=ttyUSB0[0403:6001 A1]"}
        << "COM6 0403:6001 A1"
        << "";
    QTest::newRow("state file a byte past 64 KB: not read, the numbers start afresh")
        << paddedTo("COM6 1000 0403:6001 A1\n", PortNumbers::kFileLimit + 1)
        << QStringList{"ftdi A1 1-1 ttyUSB0"} << QStringList{"COM5=ttyUSB0[0403:6001 A1]"}
        << "COM5 0403:6001 A1"
        << "larger than 65536 bytes; the port numbers start afresh";
    QTest::newRow("old state, edited elsewhere: numbers of absent devices stay theirs")
        << QByteArray("COM5 1000 0403:6001 OLD\r\nCOM7 2000 10c4:ea60 GONE  \n")
        << QStringList{"ftdi A1 1-1 ttyUSB0; ftdi B2 1-2 ttyUSB1; ftdi OLD 1-3 ttyUSB2"}
        << QStringList{"COM5=ttyUSB2[0403:6001 OLD] COM6=ttyUSB0[0403:6001 A1] "
                       "COM8=ttyUSB1[0403:6001 B2]"}
        << "COM5 0403:6001 OLD\nCOM6 0403:6001 A1\nCOM7 10c4:ea60 GONE\nCOM8 0403:6001 B2" << "";
    QTest::newRow("damaged state: what reads is kept, the rest rebuilt")
        << QByteArray("garbage\nCOM6 1000 0403:6001 A1\nCOM99 5 x\nCOM7 1000 0403:6001 A1\n"
                      "COM8 soon 0403:6001 Z\n\xff\xfe\n")
        << QStringList{"ftdi B2 1-1 ttyUSB0; ftdi A1 1-2 ttyUSB1", "ftdi B2 1-1 ttyUSB0"}
        << QStringList{"COM5=ttyUSB0[0403:6001 B2] COM6=ttyUSB1[0403:6001 A1]",
                       "COM5=ttyUSB0[0403:6001 B2]"}
        << "COM5 0403:6001 B2\nCOM6 0403:6001 A1" << "line 1, 3, 4, 5, 6 not understood";
    QTest::newRow("state all taken, COM5 present: the new device takes COM6, unseen longest of COM5-8")
        << fullState() << QStringList{"ftdi OLD5 1-1 ttyUSB0; ftdi NEW 1-2 ttyUSB1"}
        << QStringList{"COM5=ttyUSB0[0403:6001 OLD5] COM6=ttyUSB1[0403:6001 NEW]"}
        << withoutTimes(fullState()).replace(QStringLiteral("OLD6"), QStringLiteral("NEW")) << "";
    QTest::newRow("state all taken, COM5-8 present: the new device takes COM9, unseen longest")
        << fullState()
        << QStringList{"ftdi OLD5 1-1 ttyUSB0; ftdi OLD6 1-2 ttyUSB1; ftdi OLD7 1-3 ttyUSB2; "
                       "ftdi OLD8 1-4 ttyUSB3; ftdi NEW 1-5 ttyUSB4"}
        << QStringList{"COM5=ttyUSB0[0403:6001 OLD5] COM6=ttyUSB1[0403:6001 OLD6] "
                       "COM7=ttyUSB2[0403:6001 OLD7] COM8=ttyUSB3[0403:6001 OLD8] "
                       "COM9=ttyUSB4[0403:6001 NEW]"}
        << withoutTimes(fullState()).replace(QStringLiteral("OLD9"), QStringLiteral("NEW")) << "";
    QTest::newRow("COM5-8 held by four absent: a new one takes COM7, unseen longest, not COM9")
        << buttonsState() << QStringList{"ftdi NEW 1-1 ttyUSB0"}
        << QStringList{"COM7=ttyUSB0[0403:6001 NEW]"}
        << withoutTimes(buttonsState()).replace(QStringLiteral("OLD7"), QStringLiteral("NEW"))
        << "";
    QTest::newRow("COM5-8 held, three present: a new one takes the absent one's COM7")
        << buttonsState()
        << QStringList{"ftdi OLD5 1-1 ttyUSB0; ftdi OLD6 1-2 ttyUSB1; ftdi OLD8 1-3 ttyUSB2; "
                       "ftdi NEW 1-4 ttyUSB3"}
        << QStringList{"COM5=ttyUSB0[0403:6001 OLD5] COM6=ttyUSB1[0403:6001 OLD6] "
                       "COM7=ttyUSB3[0403:6001 NEW] COM8=ttyUSB2[0403:6001 OLD8]"}
        << withoutTimes(buttonsState()).replace(QStringLiteral("OLD7"), QStringLiteral("NEW"))
        << "";
    QTest::newRow("COM5-8 held by four present: a new one takes COM9")
        << buttonsState()
        << QStringList{"ftdi OLD5 1-1 ttyUSB0; ftdi OLD6 1-2 ttyUSB1; ftdi OLD7 1-3 ttyUSB2; "
                       "ftdi OLD8 1-4 ttyUSB3; ftdi NEW 1-5 ttyUSB4"}
        << QStringList{"COM5=ttyUSB0[0403:6001 OLD5] COM6=ttyUSB1[0403:6001 OLD6] "
                       "COM7=ttyUSB2[0403:6001 OLD7] COM8=ttyUSB3[0403:6001 OLD8] "
                       "COM9=ttyUSB4[0403:6001 NEW]"}
        << withoutTimes(buttonsState()) + "\nCOM9 0403:6001 NEW" << "";
    QTest::newRow("an evicted one comes back new: COM5, now unseen longest of COM5-8")
        << buttonsState()
        << QStringList{"ftdi NEW 1-1 ttyUSB0", "ftdi NEW 1-1 ttyUSB0; ftdi OLD7 1-2 ttyUSB1"}
        << QStringList{"COM7=ttyUSB0[0403:6001 NEW]",
                       "COM5=ttyUSB1[0403:6001 OLD7] COM7=ttyUSB0[0403:6001 NEW]"}
        << "COM5 0403:6001 OLD7\nCOM6 0403:6001 OLD6\nCOM7 0403:6001 NEW\nCOM8 0403:6001 OLD8"
        << "";
    QTest::newRow("state all taken and twelve present: the thirteenth gets none")
        << fullState()
        << QStringList{"ftdi OLD5 1-1 ttyUSB0; ftdi OLD6 1-2 ttyUSB1; ftdi OLD7 1-3 ttyUSB2; "
                       "ftdi OLD8 1-4 ttyUSB3; ftdi OLD9 1-5 ttyUSB4; ftdi OLD10 1-6 ttyUSB5; "
                       "ftdi OLD11 1-7 ttyUSB6; ftdi OLD12 1-8 ttyUSB7; ftdi OLD13 2-1 ttyUSB8; "
                       "ftdi OLD14 2-2 ttyUSB9; ftdi OLD15 2-3 ttyUSB10; ftdi OLD16 2-4 ttyUSB11; "
                       "ftdi NEW 2-5 ttyUSB12"}
        << QStringList{"COM5=ttyUSB0[0403:6001 OLD5] COM6=ttyUSB1[0403:6001 OLD6] "
                       "COM7=ttyUSB2[0403:6001 OLD7] COM8=ttyUSB3[0403:6001 OLD8] "
                       "COM9=ttyUSB4[0403:6001 OLD9] COM10=ttyUSB5[0403:6001 OLD10] "
                       "COM11=ttyUSB6[0403:6001 OLD11] COM12=ttyUSB7[0403:6001 OLD12] "
                       "COM13=ttyUSB8[0403:6001 OLD13] COM14=ttyUSB9[0403:6001 OLD14] "
                       "COM15=ttyUSB10[0403:6001 OLD15] COM16=ttyUSB11[0403:6001 OLD16]"}
        << withoutTimes(fullState()) << "";
}

void TstPortRegistry::numbers() {
    QFETCH(QByteArray, stateBefore);
    QFETCH(QStringList, plugged);
    QFETCH(QStringList, maps);
    QFETCH(QString, stateAfter);
    QFETCH(QString, stderrHas);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString state = dir.filePath("state/qarn5rs/ports");
    if (!stateBefore.isEmpty()) {
        QVERIFY(QDir().mkpath(dir.filePath("state/qarn5rs")));
        QVERIFY(putFile(state, stateBefore));
    }
    QStringList err;
    for (qsizetype boot = 0; boot < plugged.size(); ++boot) {
        FakeSysfs sys(dir.filePath(QStringLiteral("sys%1").arg(boot)));
        for (const QString& device : plugged[boot].split(u';'))
            plugIn(sys, device);
        PortRegistry registry(sys.root(), QStringLiteral("/dev"), state);
        StderrCapture capture;
        QCOMPARE(mapText(registry.scan()), maps[boot]);
        err += capture.lines();
    }
    QCOMPARE(stateText(state), stateAfter);
    if (stderrHas.isEmpty())
        QVERIFY2(err.isEmpty(), qPrintable(err.join(u'\n')));
    else
        QVERIFY2(err.size() == 1 && err[0].contains(stderrHas), qPrintable(err.join(u'\n')));
}

// The file is replaced, not rewritten, and nothing else is left beside it;
// a present device's time is written again only once it is a minute old.
void TstPortRegistry::stateFileIsWrittenInPlace() {
    OneAdapter one;
    QVERIFY(one.dir.isValid());
    const QTemporaryDir& dir = one.dir;
    const FakeSysfs& sys = one.sys;
    const QString state = dir.filePath("state/qarn5rs/ports");
    PortRegistry registry(sys.root(), "/dev", state);
    QCOMPARE(registry.scan().path(5), "/dev/ttyUSB0");
    QCOMPARE(QFileInfo(dir.filePath("state/qarn5rs")).permissions() & 0x0077, 0);
    QCOMPARE(QFile::permissions(state) & (QFile::ReadGroup | QFile::ReadOther), 0);
    const QByteArray first = fileContent(state);
    QVERIFY(first.contains("\nCOM5 "));
    QCOMPARE(registry.scan().path(5), "/dev/ttyUSB0");
    QCOMPARE(fileContent(state), first);
    // Seen long ago: written again with now.
    QVERIFY(putFile(state, "COM5 1000 0403:6001 A1\n"));
    QCOMPARE(registry.scan().path(5), "/dev/ttyUSB0");
    static const QRegularExpression line(QStringLiteral("\nCOM5 (\\d+) 0403:6001 A1\n"));
    const auto m = line.match(QString::fromUtf8(fileContent(state)));
    QVERIFY2(m.hasMatch(), fileContent(state).constData());
    const qint64 seen = m.captured(1).toLongLong();
    QVERIFY(seen > QDateTime::currentSecsSinceEpoch() - 600);
    QCOMPARE(QDir(dir.filePath("state/qarn5rs")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"ports"});
    QVERIFY(registry.held().value(5) == "0403:6001 A1");
}

// A link planted where the state file goes is neither read nor written
// through: it is replaced, and what it points at stays as it was.
void TstPortRegistry::linkInPlaceOfTheStateFile() {
    OneAdapter one;
    QVERIFY(one.dir.isValid());
    const QTemporaryDir& dir = one.dir;
    const FakeSysfs& sys = one.sys;
    QVERIFY(QDir().mkpath(dir.filePath("state/qarn5rs")));
    const QString target = dir.filePath("elsewhere");
    QVERIFY(putFile(target, "COM9 1000 0403:6001 A1\n"));
    const QString state = dir.filePath("state/qarn5rs/ports");
    QVERIFY(QFile::link(target, state));
    PortRegistry registry(sys.root(), "/dev", state);
    StderrCapture capture;
    QCOMPARE(registry.scan().path(5), "/dev/ttyUSB0");
    QCOMPARE(fileContent(target), "COM9 1000 0403:6001 A1\n");
    QVERIFY(!QFileInfo(state).isSymLink());
    QCOMPARE(stateText(state), "COM5 0403:6001 A1");
    const QStringList err = capture.lines();
    QVERIFY2(err.size() == 1 && err[0].contains("symbolic link"), qPrintable(err.join(u'\n')));
}

// A state directory that others may write is not trusted: its file is
// neither read nor replaced, and the numbers are given all the same.
void TstPortRegistry::stateDirectoryOthersMayWrite() {
    OneAdapter one;
    QVERIFY(one.dir.isValid());
    const QTemporaryDir& dir = one.dir;
    const FakeSysfs& sys = one.sys;
    const QString own = dir.filePath("state/qarn5rs");
    QVERIFY(QDir().mkpath(own));
    QVERIFY(putFile(own + "/ports", "COM9 1000 0403:6001 A1\n"));
    QVERIFY(QFile::setPermissions(own, QFile::Permissions(0x7777)));
    PortRegistry registry(sys.root(), "/dev", own + "/ports");
    StderrCapture capture;
    QCOMPARE(registry.scan().path(5), "/dev/ttyUSB0");
    QCOMPARE(fileContent(own + "/ports"), "COM9 1000 0403:6001 A1\n");
    const QStringList err = capture.lines();
    QVERIFY2(err.size() == 2 && err[0].contains("not a directory of ours"),
             qPrintable(err.join(u'\n')));
}

void TstPortRegistry::fixedMapIsReturnedAsGiven() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const PortMap fixed = PortMap::parse("COM3=/dev/pts/9");
    PortRegistry registry(fixed);
    QCOMPARE(registry.scan(), fixed);
    QCOMPARE(registry.scan().entry(3).identity, "/dev/pts/9");
    QVERIFY(registry.held().isEmpty());
}

// The machine's own /sys: whatever it has, reading it opens no device node
// and every port found has a driver and a path below the dev directory.
void TstPortRegistry::realSysfsIsReadWithoutOpening() {
    if (!QFileInfo::exists("/sys/class/tty")) QSKIP("no sysfs here");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PortRegistry registry("/sys", dir.filePath("dev"), dir.filePath("state/ports"));
    const PortMap map = registry.scan();
    for (short n : map.ports()) {
        QVERIFY(map.path(n).startsWith(dir.filePath("dev/tty")));
        QVERIFY(!map.entry(n).driver.isEmpty());
    }
}

void TstPortRegistry::identitiesFromTheDevice_data() {
    QTest::addColumn<QByteArray>("vendorId");   // as the device tree has it
    QTest::addColumn<QByteArrayList>("serials"); // one adapter each, plugged in at once
    const QByteArray longNel = QByteArray("\xc2\x85").repeated(2000); // NEL, escaped twice as long
    const QByteArray notUtf8 = QByteArray(4000, '\xff');             // each read as U+FFFD
    QByteArrayList nel, invalid;
    for (int i = 1; i <= 12; ++i) {
        nel << "S" + QByteArray::number(i) + longNel;
        invalid << "S" + QByteArray::number(i) + notUtf8;
    }
    QTest::newRow("a line break in the vendor id") << QByteArray("04\n03") << QByteArrayList{"A1"};
    QTest::newRow("a line break, a NUL, a CR in the serial")
        << QByteArray("0403") << QByteArrayList{QByteArray("A\nB\0C\rD", 7)};
    QTest::newRow("an escape sequence and a bidi override")
        << QByteArray("0403") << QByteArrayList{"\x1b[31mRED\xe2\x80\xae" "1"};
    QTest::newRow("a serial that reads as another's escape")
        << QByteArray("0403") << QByteArrayList{"A\nB", "A\\x0aB"};
    QTest::newRow("twelve long serials of line breaks (NEL)") << QByteArray("0403") << nel;
    QTest::newRow("twelve long serials not in UTF-8") << QByteArray("0403") << invalid;
    QTest::newRow("a blank where the identity is cut")
        << QByteArray("0403")
        << QByteArrayList{QByteArray(PortNumbers::kIdentityBytes - 11, 'a') + " b"};
}

// A USB device chooses its own strings: whatever they hold, each adapter
// has one line in the state file, with nothing in it that a terminal acts
// on, the file stays below what is read back, and a second start gives the
// same numbers without a word.
void TstPortRegistry::identitiesFromTheDevice() {
    QFETCH(QByteArray, vendorId);
    QFETCH(QByteArrayList, serials);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeSysfs sys(dir.filePath("sys"));
    for (qsizetype i = 0; i < serials.size(); ++i) {
        const QString usb = sys.addUsbDevice("pci0000:00/0000:00:14.0", QStringLiteral("1-%1").arg(i + 1),
                                             {"0403", "6001", "X", "Maker", "FT232R USB UART"});
        sys.addUsbSerialPort(usb, 0, QStringLiteral("ttyUSB%1").arg(i), "ftdi_sio");
        const QString at = sys.root() + "/devices/" + usb;
        QVERIFY(putFile(at + "/serial", serials[i] + '\n'));
        QVERIFY(putFile(at + "/idVendor", vendorId + '\n'));
    }
    const QString state = dir.filePath("state/qarn5rs/ports");
    StderrCapture capture;
    PortRegistry first(sys.root(), "/dev", state);
    const PortMap map = first.scan();
    QCOMPARE(map.ports().size(), serials.size());
    const QByteArray written = fileContent(state);
    QVERIFY2(written.size() <= PortNumbers::kFileLimit, QByteArray::number(written.size()));
    const QList<QByteArray> lines = written.split('\n');
    QCOMPARE(lines.count(QByteArray()), 1); // the one after the last line
    for (const QByteArray& line : lines) {
        const QString text = QString::fromUtf8(line);
        QVERIFY2(text == QString(text).remove(QRegularExpression("[\\x00-\\x1f\\x7f-\\x9f\\x{202e}]")),
                 line.constData());
        if (line.startsWith("COM"))
            QVERIFY(map.ports().contains(portNumber(text.section(u' ', 0, 0))));
    }
    for (short n : map.ports()) {
        const QString identity = map.entry(n).identity;
        QVERIFY(identity.toUtf8().size() <= PortNumbers::kIdentityBytes);
        QVERIFY2(written.contains(' ' + identity.toUtf8() + '\n'), qPrintable(identity));
    }
    PortRegistry second(sys.root(), "/dev", state);
    QCOMPARE(second.scan(), map);
    QCOMPARE(fileContent(state), written);
    QVERIFY2(capture.lines().isEmpty(), qPrintable(capture.lines().join(u'\n')));
}

// Without HOME (a service, `env -i`) the numbers are kept in the home the
// password database names, not below /.
void TstPortRegistry::stateFileWithoutHome() {
    HomeOverride home;
    const QByteArray xdg = qgetenv("XDG_STATE_HOME");
    qunsetenv("XDG_STATE_HOME");
    QVERIFY(home.unset());
    const QString found = PortRegistry::defaultStateFile();
    qputenv("XDG_STATE_HOME", xdg);
    const QString own = passwordHome(::getuid());
    if (own.isEmpty()) QSKIP("this user has no home in the password database");
    QCOMPARE(found, own + "/.local/state/qarn5rs/ports");
}

// Instances started at once, each with an adapter of its own, read the
// same state file: each must find the numbers the others gave, so that
// none is lost. Rounds, as the race does not show every time.
void TstPortRegistry::instancesStartingAtOnce() {
    constexpr int kInstances = 4, kRounds = 20;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::vector<std::unique_ptr<FakeSysfs>> trees;
    for (int i = 0; i < kInstances; ++i) {
        trees.push_back(std::make_unique<FakeSysfs>(dir.filePath(QStringLiteral("sys%1").arg(i))));
        plugIn(*trees.back(), QStringLiteral("ftdi I%1 1-1 ttyUSB0").arg(i));
    }
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        const QString state = dir.filePath(QStringLiteral("state%1").arg(round));
        std::vector<std::unique_ptr<QProcess>> instances;
        for (int i = 0; i < kInstances; ++i) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QARN5RS_SYSFS", trees[i]->root());
            env.insert("XDG_STATE_HOME", state);
            env.remove("QARN5RS_PORTS");
            p->setProcessEnvironment(env);
            p->start(SERIAL_HELPER, {"ports-at-go"});
            QVERIFY(p->waitForStarted());
            instances.push_back(std::move(p));
        }
        for (auto& p : instances)
            QVERIFY(p->canReadLine() || p->waitForReadyRead(30000));
        // Each at once: a write waits in QProcess's buffer until flushed.
        for (auto& p : instances) {
            p->write("go\n");
            QVERIFY(p->waitForBytesWritten(30000));
        }
        for (auto& p : instances) {
            QVERIFY(p->waitForFinished(30000));
            QCOMPARE(p->exitCode(), 0);
        }
        const QString kept = stateText(state + "/qarn5rs/ports");
        for (int i = 0; i < kInstances; ++i)
            if (!kept.contains(QStringLiteral("0403:6001 I%1").arg(i))) ++lost;
    }
    QCOMPARE(lost, 0);
}

// Whoever holds the state directory's lock for good (another user who may
// read the directory, a stopped instance) delays the numbers, never stops them.
void TstPortRegistry::lockHeldByAnother() {
    OneAdapter one;
    QVERIFY(one.dir.isValid());
    const QString own = one.dir.filePath("state/qarn5rs");
    QVERIFY(QDir().mkpath(own));
    const int fd = ::open(QFile::encodeName(own).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    PortRegistry registry(one.sys.root(), "/dev", own + "/ports");
    StderrCapture capture;
    QCOMPARE(registry.scan().path(5), "/dev/ttyUSB0");
    ::close(fd);
    QCOMPARE(stateText(own + "/ports"), "COM5 0403:6001 A1");
    const QStringList err = capture.lines();
    QVERIFY2(err.size() == 1 && err[0].contains("lock"), qPrintable(err.join(u'\n')));
}

// --help and --list-ports scan too: with no added device, no state
// directory is made for the lock.
void TstPortRegistry::nothingToNumberMakesNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeSysfs sys(dir.filePath("sys"));
    plugIn(sys, "pc");
    PortRegistry registry(sys.root(), "/dev", dir.filePath("state/qarn5rs/ports"));
    QCOMPARE(mapText(registry.scan()), "COM1=ttyS0");
    QVERIFY(!QFileInfo::exists(dir.filePath("state")));
}

QTEST_GUILESS_MAIN(TstPortRegistry)
#include "tst_portregistry.moc"
