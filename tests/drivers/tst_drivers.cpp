// The program on real serial drivers, inside the virtual machine that
// scripts/drivertest boots: COM1 is ttyS1 on the 8250 driver, COM5 is
// ttyUSB0 on ftdi_sio, each with the simulator on the host's end. What the
// drivers did reaches us from the host's trace of the emulated hardware.
#include "commerror.h"
#include "hostlink.h"
#include "linestate.h"
#include "portsetup.h"
#include "windowfixture.h"
#include "windowtexts.h"
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {
const QString kUart = QStringLiteral("/dev/ttyS1");
const QString kUsb = QStringLiteral("/dev/ttyUSB0");
const QByteArray kMap = "COM1=/dev/ttyS1,COM5=/dev/ttyUSB0";
const QString kLine = QStringLiteral("9600,n,8,1");

// Runs a command as a user that is not root; its output, both streams.
QString runAsNobody(const QStringList& command) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("setpriv"),
            QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--"} + command);
    if (!p.waitForFinished(60000)) return QStringLiteral("did not finish");
    return QString::fromLocal8Bit(p.readAll()).trimmed();
}

int openCode(const QString& path) {
    PortMap map;
    map.set(1, path);
    SerialComm com(map);
    try {
        com.setPortOpen(true);
    } catch (const CommError& e) {
        return int(e.code());
    }
    return -1;
}

// Sets the tty at path as another program would leave it, or reads it (set
// null); the driver keeps a tty's settings from one open to the next.
bool lineAt(const QString& path, const termios* set, termios* read) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    const bool ok = (!set || ::tcsetattr(fd, TCSANOW, set) == 0) && ::tcgetattr(fd, read) == 0;
    return ::close(fd) == 0 && ok;
}

} // namespace

class TestDrivers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startup();
    void evidenceNamesItsDevice();
    void startupOnTheUsbLine();
    void lineBoxes_data();
    void lineBoxes();
    void commands_data();
    void commands();
    void exclusive_data();
    void exclusive();
    void speedTheDriverRefuses_data();
    void speedTheDriverRefuses();
    void lineAsFound_data();
    void lineAsFound();
    void unplugWhileStreaming();
    void replugAndSelectAgain();

private:
    std::unique_ptr<WindowFixture> unplugged_;
};

void TestDrivers::initTestCase() {
    if (hostlink::runDir().isEmpty()) QSKIP("runs inside the machine of scripts/drivertest");
    QVERIFY(waitForNode(kUart, true));
    QVERIFY(waitForNode(kUsb, true));
    QVERIFY(openToAll(kUart) && openToAll(kUsb));
    // What the kernel did at boot is not ours.
    QVERIFY(hostlink::cut(QStringLiteral("boot")).answered);
}

void TestDrivers::startup() {
    WindowFixture f(kMap);
    f.loadAndShow();
    QCOMPARE(f.ports(), QStringList({"COM1", "COM5"}));
    QCOMPARE(f.status(), kLine);
    QCOMPARE(f.selectedOption(), QString("Optcom1"));
    QCOMPARE(uartLines(1), QString("RTS|DTR"));
    // COM5 was only probed, with the object's first settings and lines.
    hostlink::Evidence e = hostlink::cut(
        "startup", QStringList{"uart.line=" + kLine, "uartpty.line=" + kLine, "usb.line=" + kLine} +
                       hostlink::modemLines("uart", true, true) +
                       hostlink::modemLines("usb", false, false));
    qInfo("start-up: 16550 MCR %s; FTDI modem control %s", qPrintable(e.uartSteps),
          qPrintable(e.usbSteps));
    VERIFY_EVIDENCE(e);
    // The open raises both lines (the driver's doing), the lines the probes
    // left held off drop them, then DTR comes on before RTS; the nested box
    // Clicks write what is already set, which the 8250 layer does not repeat.
    QVERIFY2(e.uartSteps.endsWith(QLatin1String("0b 0a 08 09 0b")), qPrintable(e.uartSteps));

    f.click("Optcom5");
    QCOMPARE(f.status(), QString("COM5 PORT ON"));
    e = hostlink::cut("select-com5", QStringList{"usb.line=" + kLine, "usbpty.line=" + kLine} +
                                         hostlink::modemLines("usb", true, true) +
                                         hostlink::modemLines("uart", false, false));
    qInfo("COM1 to COM5: 16550 MCR %s; FTDI modem control %s", qPrintable(e.uartSteps),
          qPrintable(e.usbSteps));
    VERIFY_EVIDENCE(e);
    // The close left the UART with both lines off (the cut's state says so,
    // whatever the driver wrote on the way); the new port opens with both on
    // and gets the held settings once each.
    QCOMPARE(e.usbSteps, QString("303 101 202"));
}

// A program that drove another line than the one under test leaves no
// evidence: an adapter of the same model beside it, a ttyS without a UART.
void TestDrivers::evidenceNamesItsDevice() {
    // The close of the last test's window is not this one's.
    QVERIFY(hostlink::cut("before-other-lines").answered);
    WindowFixture f("COM1=/dev/ttyS0,COM5=/dev/ttyUSB1");
    f.loadAndShow();
    QCOMPARE(f.ports(), QStringList({"COM5"}));
    f.click("Optcom5");
    QVERIFY(f.comm().PortOpen());
    // No UART behind COM1: start-up says so, and nothing reached the 16550.
    QCOMPARE(f.recorder.messages.size(), 1);
    const hostlink::Evidence e = hostlink::cut("other-lines");
    VERIFY_EVIDENCE(e);
    QCOMPARE(e.uartSteps, QString());
    QCOMPARE(e.usbSteps, QString());
    f.click("cmd_port_search");
    QVERIFY(!f.comm().PortOpen());
    QVERIFY(hostlink::cut("other-lines-closed").answered);
}

void TestDrivers::startupOnTheUsbLine() {
    WindowFixture f("COM1=/dev/ttyUSB0");
    f.loadAndShow();
    QCOMPARE(f.status(), kLine);
    const hostlink::Evidence e =
        hostlink::cut("startup-usb", QStringList{"usb.line=" + kLine, "usbpty.line=" + kLine} +
                                         hostlink::modemLines("usb", true, true));
    qInfo("start-up with COM1 on the adapter: FTDI modem control %s", qPrintable(e.usbSteps));
    VERIFY_EVIDENCE(e);
    // ftdi_sio sends every write, so the nested Clicks' second writes show.
    QVERIFY2(e.usbSteps.endsWith(QLatin1String("303 100 200 101 101 202 202")),
             qPrintable(e.usbSteps));
}

void TestDrivers::lineBoxes_data() {
    hostlink::addPortRows();
}

void TestDrivers::lineBoxes() {
    QFETCH(short, port);
    const QString drv = hostlink::driverOf(port);
    const QByteArray option = "Optcom" + QByteArray::number(port);
    WindowFixture f(kMap);
    f.loadAndShow();
    f.click(option.constData());
    VERIFY_EVIDENCE(hostlink::cut(drv + "-open", hostlink::modemLines(drv, true, true)));
    for (const auto& s : hostlink::kLineBoxSteps) {
        f.click(s.box);
        VERIFY_EVIDENCE(hostlink::cut(drv + "-" + s.box, hostlink::modemLines(drv, s.dtr, s.rts)));
        if (port == 1) {
            QStringList want;
            if (s.rts) want << "RTS";
            if (s.dtr) want << "DTR";
            QCOMPARE(uartLines(1), want.join(u'|'));
        }
    }
    // Closed by a port search; the box changed while closed counts at the next open.
    f.click("cmd_port_search");
    QVERIFY(!f.comm().PortOpen());
    f.click("chkdtr");
    VERIFY_EVIDENCE(hostlink::cut(drv + "-closed", hostlink::modemLines(drv, false, false)));
    f.click(option.constData());
    QVERIFY(f.comm().PortOpen());
    const hostlink::Evidence e =
        hostlink::cut(drv + "-reopened", hostlink::modemLines(drv, false, true));
    qInfo("open with DTR held off: %s", qPrintable(port == 1 ? e.uartSteps : e.usbSteps));
    VERIFY_EVIDENCE(e);
    // Every open raises both lines before the program can speak; the held
    // DTR-off follows at once.
    if (port == 1)
        QVERIFY2(e.uartSteps.endsWith(QLatin1String("0b 0a")), qPrintable(e.uartSteps));
    else
        QVERIFY2(e.usbSteps.endsWith(QLatin1String("303 100 202")), qPrintable(e.usbSteps));
}

void TestDrivers::commands_data() {
    QTest::addColumn<short>("port");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("answer");
    const QString card = QStringLiteral("[STX]SAMPLE CARD 0000-TEST[ETX][CR]");
    for (short port : {short(1), short(5)}) {
        const QByteArray drv = port == 1 ? "16550 " : "FTDI ";
        QTest::newRow(drv + "Enq") << port << QByteArray("cmd_enq") << QString("[ACK]");
        QTest::newRow(drv + "READ") << port << QByteArray("cmdread") << card;
    }
    // Only the USB variant (on COM5) knows the version query.
    QTest::newRow("16550 version") << short(1) << QByteArray("cmd_rsusb_version") << QString();
    QTest::newRow("FTDI version") << short(5) << QByteArray("cmd_rsusb_version")
                                  << QString("QARN-5RSU SIM 1.0[CR]");
}

void TestDrivers::commands() {
    QFETCH(short, port);
    QFETCH(QByteArray, button);
    QFETCH(QString, answer);
    WindowFixture f(kMap);
    f.loadAndShow();
    if (port != 1) f.click(qPrintable(QStringLiteral("Optcom%1").arg(port)));
    QVERIFY(f.comm().PortOpen());
    f.click(button.constData());
    if (answer.isEmpty()) {
        QTest::qWait(1500);
        QCOMPARE(f.pane(), QString());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(f.pane(), answer, 15000);
    }
}

void TestDrivers::exclusive_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("holder");
    for (const QString& path : {kUart, kUsb})
        for (const char* holder : {"our window", "lock file", "flock"})
            QTest::addRow("%s %s", path == kUart ? "16550" : "FTDI", holder)
                << path << QString(holder);
}

void TestDrivers::exclusive() {
    QFETCH(QString, path);
    QFETCH(QString, holder);
    const QString inUse = QString::number(int(CommError::InUse));
    if (holder == "our window") {
        WindowFixture f("COM1=" + path.toLatin1());
        f.loadAndShow();
        QVERIFY(f.comm().PortOpen());
        // TIOCEXCL: a plain open by anyone but root is refused.
        QCOMPARE(runAsNobody({"cat", path}), "cat: " + path + ": Device or resource busy");
        QCOMPARE(runAsNobody({SERIAL_HELPER, "open", path}), "error " + inUse);
        return;
    }
    QProcess other;
    other.start(holder == "flock" ? QStringLiteral(SERIAL_HELPER) : QStringLiteral("sleep"),
                holder == "flock" ? QStringList{"flock", path} : QStringList{"600"});
    QVERIFY(other.waitForStarted());
    QFile lock(QStringLiteral("/var/lock/LCK..") + path.section(u'/', -1));
    if (holder == "flock") {
        QVERIFY(other.waitForReadyRead(30000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("locked"));
    } else {
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(other.processId()).rightJustified(10) + '\n');
        lock.close();
    }
    const int code = openCode(path);
    lock.remove();
    other.closeWriteChannel();
    other.kill();
    other.waitForFinished();
    QCOMPARE(code, int(CommError::InUse));
}

void TestDrivers::speedTheDriverRefuses_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("taken");
    QTest::newRow("16550 250000") << kUart << "250000,n,8,1" << false;
    QTest::newRow("16550 230400") << kUart << "230400,n,8,1" << false;
    QTest::newRow("16550 115200") << kUart << "115200,n,8,1" << true;
    QTest::newRow("16550 57600 even 7 2") << kUart << "57600,e,7,2" << true;
    QTest::newRow("FTDI 250000") << kUsb << "250000,n,8,1" << true;
    QTest::newRow("FTDI 19200 odd 8 1") << kUsb << "19200,o,8,1" << true;
    QTest::newRow("FTDI 6 data bits") << kUsb << "9600,n,6,1" << false;
}

void TestDrivers::speedTheDriverRefuses() {
    QFETCH(QString, path);
    QFETCH(QString, settings);
    QFETCH(bool, taken);
    const QString drv = path == kUart ? QStringLiteral("uart") : QStringLiteral("usb");
    PortMap map;
    map.set(1, path);
    // At open.
    {
        SerialComm com(map);
        com.setSettings(settings);
        int code = -1;
        try {
            com.setPortOpen(true);
        } catch (const CommError& e) {
            code = int(e.code());
        }
        QCOMPARE(code, taken ? -1 : int(CommError::OpenFailed));
        QCOMPARE(com.PortOpen(), taken);
        if (taken) VERIFY_EVIDENCE(hostlink::cut(drv + "-speed", {drv + ".line=" + settings}));
    }
    // While open: refused, the line keeps what it had and says so.
    SerialComm com(map);
    com.setPortOpen(true);
    int code = -1;
    try {
        com.setSettings(settings);
    } catch (const CommError& e) {
        code = int(e.code());
    }
    QCOMPARE(code, taken ? -1 : int(CommError::OpenFailed));
    const QString now = taken ? settings : kLine;
    QCOMPARE(com.Settings(), now);
    VERIFY_EVIDENCE(hostlink::cut(drv + "-speed-open", {drv + ".line=" + now}));
}

void TestDrivers::lineAsFound_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("window");
    QTest::addColumn<QString>("hardware"); // the rate the emulated device runs at
    for (const QString& path : {kUart, kUsb})
        for (bool window : {false, true})
            QTest::addRow("%s, %s", path == kUart ? "16550" : "FTDI",
                          window ? "window closed" : "port closed")
                // The adapter's 3 MHz clock divides to 115384 (0.16% off).
                << path << window << (path == kUart ? "115200,n,8,1" : "115384,n,8,1");
}

// A line another program left at 115200 is back at 115200 once we close
// it: in the driver's settings and in the emulated hardware.
void TestDrivers::lineAsFound() {
    QFETCH(QString, path);
    QFETCH(bool, window);
    QFETCH(QString, hardware);
    const QString drv = path == kUart ? QStringLiteral("uart") : QStringLiteral("usb");
    termios found{};
    QVERIFY(lineAt(path, nullptr, &found));
    const termios before = found;
    ::cfmakeraw(&found);
    found.c_iflag |= ICRNL | IXON;
    found.c_oflag |= OPOST | ONLCR;
    found.c_lflag |= ECHO | ICANON;
    found.c_cflag |= CREAD | HUPCL;
    found.c_cflag &= ~tcflag_t(CLOCAL | CSTOPB);
    QCOMPARE(::cfsetspeed(&found, B115200), 0);
    QVERIFY(lineAt(path, &found, &found));
    const QString foundState = lineStateAt(path);
    VERIFY_EVIDENCE(hostlink::cut(drv + "-found", {drv + ".line=" + hardware}));
    {
        WindowFixture f("COM1=" + path.toLatin1());
        f.loadAndShow();
        QVERIFY(f.comm().PortOpen());
        VERIFY_EVIDENCE(hostlink::cut(drv + "-ours", {drv + ".line=" + kLine}));
        if (window)
            f.window->close();
        else
            f.comm().setPortOpen(false);
        QVERIFY(!f.comm().PortOpen());
        VERIFY_EVIDENCE(hostlink::cut(drv + "-as-found", {drv + ".line=" + hardware}));
    }
    QCOMPARE(lineStateAt(path), foundState);
    // As the tests after this one expect to find it.
    termios after{};
    QVERIFY(lineAt(path, &before, &after));
}

void TestDrivers::unplugWhileStreaming() {
    // The adapter on the streaming simulator instead.
    QVERIFY(hostlink::unplug());
    QVERIFY(waitForNode(kUsb, false));
    QVERIFY(hostlink::plug(QStringLiteral("ustream")));
    QVERIFY(waitForNode(kUsb, true));
    QVERIFY(openToAll(kUsb));
    QFile streamFile(hostlink::runDir() + QStringLiteral("/stream"));
    QVERIFY(streamFile.open(QIODevice::ReadOnly));
    const QString stream = QString::fromLatin1(streamFile.readAll());

    unplugged_ = std::make_unique<WindowFixture>(kMap);
    WindowFixture& f = *unplugged_;
    f.loadAndShow();
    f.click("Optcom5");
    QTRY_VERIFY_WITH_TIMEOUT(f.pane().size() > 300, 30000);
    QSignalSpy lost(&f.comm(), &SerialComm::connectionLost);
    QVERIFY(hostlink::unplug());
    QTRY_COMPARE_WITH_TIMEOUT(f.status(), portLostText(5), 30000);
    QVERIFY(!f.comm().PortOpen());
    const QString shown = f.pane();
    QVERIFY2(stream.contains(shown), qPrintable(shown.right(80)));

    // No spin: the next seconds cost a fraction of a busy loop, even emulated.
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(4000);
    const double cpu = cpuSeconds() - cpu0;
    const double seconds = double(wall.elapsed()) / 1000;
    qInfo("after the unplug: %.3f s CPU in %.3f s", cpu, seconds);
    QVERIFY2(cpu < 0.25 * seconds, qPrintable(QString::number(cpu)));
    QCOMPARE(lost.count(), 1);
    QCOMPARE(f.recorder.texts(), QStringList());
    QCOMPARE(f.status(), portLostText(5));
    QCOMPARE(f.pane(), shown);
    QVERIFY(waitForNode(kUsb, false));
}

void TestDrivers::replugAndSelectAgain() {
    QVERIFY(unplugged_);
    WindowFixture& f = *unplugged_;
    QVERIFY(hostlink::plug(QStringLiteral("usim")));
    QVERIFY(waitForNode(kUsb, true));
    QVERIFY(openToAll(kUsb));
    f.click("Optcom5");
    QCOMPARE(f.status(), QString("COM5 PORT ON"));
    QVERIFY(f.comm().PortOpen());
    f.click("cmd_enq");
    QTRY_COMPARE_WITH_TIMEOUT(f.pane(), QString("[ACK]"), 15000);
    VERIFY_EVIDENCE(hostlink::cut("replugged", QStringList{"usb.line=" + kLine} +
                                                   hostlink::modemLines("usb", true, true)));
    QCOMPARE(f.recorder.texts(), QStringList());
}

QTEST_MAIN(TestDrivers)
#include "tst_drivers.moc"
