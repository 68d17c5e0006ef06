// A device tree made up by someone else, read through the port registry as
// the program reads /sys: strings a USB device chose for itself reach our
// lines escaped, a FIFO where an attribute should be blocks nothing, a tty
// name cannot put its node outside the dev directory, and the kernel's
// console is held, never opened.
#include "fakesysfs.h"
#include "files.h"
#include "linestate.h"
#include "openreason.h"
#include "pluggeddevice.h"
#include "portlist.h"
#include "portregistry.h"
#include "stderrcapture.h"
#include "windowfixture.h"
#include "windowtexts.h"
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
const QString kController = QStringLiteral("pci0000:00/0000:00:14.0");

// Anything a terminal would obey or a reader would misread: a control
// (C0, DEL, C1), a format character (bidi, zero-width) or a line break.
bool plain(const QString& text) {
    for (const uint u : text.toUcs4())
        switch (QChar::category(char32_t(u))) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            if (u != u'\t') return false;
            break;
        default:
            break;
        }
    return true;
}

// The state file's number lines: "COM5 1766620800 0403:6001 A1".
QStringList stateLines(const QString& path) {
    QStringList lines;
    for (const QString& l : QString::fromUtf8(fileContent(path)).split(u'\n'))
        if (l.startsWith(QLatin1String("COM"))) lines << l;
    return lines;
}
} // namespace

class TstHostileTree : public QObject {
    Q_OBJECT
private slots:
    void escaped_data();
    void escaped();
    void usbStringsReachOurLinesEscaped();
    void fifoForAnAttribute_data();
    void fifoForAnAttribute();
    void nameOutsideTheDevDirectory_data();
    void nameOutsideTheDevDirectory();
    void console_data();
    void console();
};

void TstHostileTree::escaped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain, Korean and a symbol kept")
        << QString::fromUtf8("FT232R 통신 µ-ü ✓") << QString::fromUtf8("FT232R 통신 µ-ü ✓");
    QTest::newRow("escape sequence, line break") << "\x1b]2;x\x07\nfake" << "\\x1b]2;x\\x07\\x0afake";
    QTest::newRow("backslash doubled") << "a\\x1b" << "a\\\\x1b";
    QTest::newRow("C1: CSI and NEL") << QString::fromUtf8("a\u009b31m\u0085b") << "a\\x9b31m\\x85b";
    QTest::newRow("bidi override and pop")
        << QString::fromUtf8("\u202Etxt.exe\u202C") << "\\u202etxt.exe\\u202c";
    QTest::newRow("bidi isolates and marks")
        << QString::fromUtf8("\u2066a\u2069\u200F\u061C") << "\\u2066a\\u2069\\u200f\\u061c";
    QTest::newRow("zero width, BOM, soft hyphen")
        << QString::fromUtf8("a\u200Bb\uFEFFc\u00ADd") << "a\\u200bb\\ufeffc\\xadd";
    QTest::newRow("line and paragraph separators")
        << QString::fromUtf8("a\u2028b\u2029c") << "a\\u2028b\\u2029c";
    QTest::newRow("private use, NUL, DEL")
        << QString::fromUtf8("\uE000") + QChar(u'\0') + QChar(0x7f) << "\\ue000\\x00\\x7f";
}

void TstHostileTree::escaped() {
    QFETCH(QString, text);
    QTEST(shownName(text), "shown");
}

// Every string of the device is hostile; the vendor id holds a line break
// that would split a state file's line and make a new number each start.
void TstHostileTree::usbStringsReachOurLinesEscaped() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeSysfs sys(dir.filePath("sys"));
    const QString usb = sys.addUsbDevice(
        kController, "1-1",
        {"04\n03", QString::fromUtf8("60\u202E01"), "A1\nCOM9 1 0403:6001 X",
         QString::fromUtf8("Maker\u009b2J"), "FT232R\x1b[2J\r\nqarn5rs: fake"});
    sys.addUsbSerialPort(usb, 0, "ttyUSB0", "ftdi_sio");
    const QString state = dir.filePath("state/qarn5rs/ports");
    for (int start = 0; start < 2; ++start) {
        PortRegistry registry(sys.root(), dir.filePath("dev"), state);
        StderrCapture capture;
        const PortMap map = registry.scan();
        QCOMPARE(map.ports(), QList<short>{5});
        const PortEntry e = map.entry(5);
        QCOMPARE(e.identity, "04\\x0a03:60\\u202e01 A1\\x0aCOM9 1 0403:6001 X");
        QCOMPARE(e.product, "FT232R\\x1b[2J\\x0d\\x0aqarn5rs: fake");
        QCOMPARE(e.manufacturer, "Maker\\x9b2J");
        const QStringList lines = portListing(map, registry.held());
        QCOMPARE(lines.size(), 1);
        QVERIFY2(plain(lines[0]), qPrintable(lines[0]));
        QVERIFY2(plain(deviceText(e)), qPrintable(deviceText(e)));
        const QStringList saved = stateLines(state);
        QCOMPARE(saved.size(), 1);
        QVERIFY2(saved[0].startsWith("COM5 ") && plain(saved[0]), qPrintable(saved.join(u'|')));
        QCOMPARE(capture.lines(), QStringList());
    }
}

// A FIFO where an attribute is read blocks an open for good; the scan runs
// in a thread here, and a FIFO it hangs on is opened for writing after a
// while, which lets it go (and fails the test).
void TstHostileTree::fifoForAnAttribute_data() {
    QTest::addColumn<QString>("attribute"); // below the tree
    QTest::newRow("a UART's type") << "class/tty/ttyS1/type";
    QTest::newRow("a USB device's serial number") << "devices/" + kController + "/usb1/1-1/serial";
    QTest::newRow("a USB device's product") << "devices/" + kController + "/usb1/1-1/product";
}

void TstHostileTree::fifoForAnAttribute() {
    QFETCH(QString, attribute);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeSysfs sys(dir.filePath("sys"));
    sys.addUart("ttyS1", "platform/serial8250", "platform", "serial8250", 4);
    sys.addUsbSerialPort(sys.addUsbDevice(kController, "1-1", {"0403", "6001", "A1", "FTDI", "FT"}),
                         0, "ttyUSB0", "ftdi_sio");
    const QString fifo = sys.root() + u'/' + attribute;
    QVERIFY(QFile::remove(fifo));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    PortRegistry registry(sys.root(), dir.filePath("dev"), dir.filePath("state/ports"));
    PortMap map;
    std::atomic<bool> done = false;
    std::thread scan([&] {
        map = registry.scan();
        done = true;
    });
    const bool blocked = !QTest::qWaitFor([&] { return done.load(); }, 10000);
    for (int i = 0; blocked && !done && i < 100; ++i) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        QTest::qWait(100);
    }
    scan.join();
    QVERIFY2(!blocked, "the scan blocked on the FIFO");
    QCOMPARE(map.path(5), dir.filePath("dev/ttyUSB0"));
}

// A name is a directory entry; a '!' in it is a '/' below the dev directory.
void TstHostileTree::nameOutsideTheDevDirectory_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("node"); // below dev, "" for none
    QTest::newRow("a directory, as the kernel names some") << "serial!ttyQ0" << "serial/ttyQ0";
    QTest::newRow("up and out") << "ttyUSB!..!..!..!etc!shadow" << "";
    QTest::newRow("up only") << "..!ttyX" << "";
    QTest::newRow("into the same") << "ttyX!.!ttyY" << "";
    QTest::newRow("an empty part") << "!ttyX" << "";
}

void TstHostileTree::nameOutsideTheDevDirectory() {
    QFETCH(QString, name);
    QFETCH(QString, node);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeSysfs sys(dir.filePath("sys"));
    sys.addUart(name, "platform/uart0", "platform", "imx-uart", 62);
    PortRegistry registry(sys.root(), dir.filePath("dev"), dir.filePath("state/ports"));
    const PortMap map = registry.scan();
    QCOMPARE(map.path(1), node.isEmpty() ? QString() : dir.filePath("dev/" + node));
}

void TstHostileTree::console_data() {
    QTest::addColumn<QString>("flag");   // its console attribute, "" for none
    QTest::addColumn<bool>("listed");    // in class/tty/console/active
    QTest::addColumn<bool>("fixed");     // named in QARN5RS_PORTS instead
    QTest::addColumn<bool>("console");
    QTest::newRow("its attribute says Y") << "Y" << true << false << true;
    QTest::newRow("attribute only") << "Y" << false << false << true;
    QTest::newRow("listed active only, an older kernel") << "" << true << false << true;
    QTest::newRow("attribute N, not listed: a port") << "N" << false << false << false;
    QTest::newRow("the console, named in QARN5RS_PORTS: opened") << "Y" << true << true << false;
}

// A board UART (COM1) behind a node of the test's that reaches a pty, so
// that an open would succeed: the console is neither probed, opened at
// start nor chosen, and says why; the pty's settings stay as they were.
void TstHostileTree::console() {
    QFETCH(QString, flag);
    QFETCH(bool, listed);
    QFETCH(bool, fixed);
    QFETCH(bool, console);
    Pty pty;
    QVERIFY(pty.ok());
    if (pty.realLine()) QSKIP("real lines stand in for the ptys");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = ownName("ttyCON");
    const QString node = dir.filePath("dev/" + name);
    QVERIFY(QDir().mkpath(dir.filePath("dev")));
    QVERIFY(QFile::link(pty.slavePath(), node));
    FakeSysfs sys(dir.filePath("sys"));
    sys.addUart(name, "platform/uart0", "platform", "imx-uart", 62);
    sys.setConsole(name, flag, listed);
    PortRegistry registry(sys.root(), dir.filePath("dev"), dir.filePath("state/ports"));
    const PortMap map = fixed ? PortMap::parse("COM1=" + node) : registry.scan();
    QCOMPARE(map.path(1), node);
    QCOMPARE(map.entry(1).console, console);
    const QString before = lineState(pty.slaveFd());
    StderrCapture capture;
    {
        WindowFixture f(map);
        f.loadAndShow();
        if (!console) {
            QCOMPARE(f.status(), QString("9600,n,8,1"));
            QVERIFY(f.recorder.messages.isEmpty());
            return;
        }
        QCOMPARE(f.recorder.texts(), QStringList{messageText(LineMessage::NoCom1)});
        QVERIFY(!f.comm().PortOpen());
        QCOMPARE(f.ports(), QStringList());
        QVERIFY2(f.button("Optcom1")->toolTip().contains("the system console"),
                 qPrintable(f.button("Optcom1")->toolTip()));
        f.click("Optcom1");
        QVERIFY(!f.comm().PortOpen());
        f.click("cmd_port_search");
        QCOMPARE(f.ports(), QStringList());
    }
    QCOMPARE(lineState(pty.slaveFd()), before);
    QCOMPARE(pty.drain(), QByteArray());
    const QString refused = "qarn5rs: COM1 " + node + ": the system console";
    const QStringList err = capture.lines();
    QVERIFY2(!err.isEmpty() && err.count(refused) == err.size(), qPrintable(err.join(u'\n')));
    const QStringList listing = portListing(map);
    QCOMPARE(listing.size(), 1);
    QVERIFY2(listing[0].endsWith("\tthe system console"), qPrintable(listing[0]));
}

QTEST_MAIN(TstHostileTree)
#include "tst_hostiletree.moc"
