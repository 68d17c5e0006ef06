// The program on the board's own UART, inside the arm64 machine that
// scripts/arm64test boots: COM1 is ttyAMA0, the PL011 of QEMU's virt board
// on the amba-pl011 driver, with the simulator on the host's end. QEMU's
// PL011 passes neither modem lines nor line settings on to the host's end:
// what the driver set reaches us from the host's trace of the registers it
// wrote (the control register's DTR and RTS, the divisors, the line control
// register).
#include "hostlink.h"
#include "windowfixture.h"
#include <QFile>

namespace {
const QString kPort = QStringLiteral("/dev/ttyAMA0");
const QByteArray kMap = "COM1=/dev/ttyAMA0";
const QString kLine = QStringLiteral("9600,n,8,1");

QStringList lines(bool dtr, bool rts) {
    return {QStringLiteral("uart.dtr=%1").arg(int(dtr)),
            QStringLiteral("uart.rts=%1").arg(int(rts))};
}

// What the driver holds (serial core's record, as TIOCMGET reports it).
QString driverLines() {
    return uartLines(0, QStringLiteral("ttyAMA"));
}

QString held(bool dtr, bool rts) {
    QStringList want;
    if (rts) want << QStringLiteral("RTS");
    if (dtr) want << QStringLiteral("DTR");
    return want.join(u'|');
}

} // namespace

class TestPl011 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startup();
    void commands_data();
    void commands();
    void lineBoxes();
    void settings_data();
    void settings();
};

void TestPl011::initTestCase() {
    if (hostlink::runDir().isEmpty()) QSKIP("runs inside the machine of scripts/arm64test");
    QVERIFY(waitForNode(kPort, true));
    QVERIFY(QFile::exists(QStringLiteral("/proc/tty/driver/ttyAMA")));
    // What the kernel did at boot is not ours.
    QVERIFY(hostlink::cut(QStringLiteral("boot")).answered);
}

void TestPl011::startup() {
    WindowFixture f(kMap);
    f.loadAndShow();
    QCOMPARE(f.ports(), QStringList({"COM1"}));
    QCOMPARE(f.status(), kLine);
    QCOMPARE(f.selectedOption(), QString("Optcom1"));
    QCOMPARE(driverLines(), held(true, true));
    const hostlink::Evidence e =
        hostlink::cut("startup", QStringList{"uart.line=" + kLine} + lines(true, true));
    qInfo("start-up: PL011 control register %s", qPrintable(e.uartSteps));
    VERIFY_EVIDENCE(e);
    // DTR is bit 10 of the control register, RTS bit 11: the open raises both
    // (the driver's doing), the lines the probes left held off drop them,
    // then DTR comes on before RTS.
    QVERIFY2(e.uartSteps.endsWith(QLatin1String("0f01 0b01 0301 0701 0f01")),
             qPrintable(e.uartSteps));
}

void TestPl011::commands_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("answer");
    QTest::newRow("Enq") << QByteArray("cmd_enq") << QString("[ACK]");
    QTest::newRow("READ") << QByteArray("cmdread")
                          << QString("[STX]SAMPLE CARD 0000-TEST[ETX][CR]");
    // The board's own device is not the USB variant: no answer.
    QTest::newRow("version") << QByteArray("cmd_rsusb_version") << QString();
}

void TestPl011::commands() {
    QFETCH(QByteArray, button);
    QFETCH(QString, answer);
    WindowFixture f(kMap);
    f.loadAndShow();
    QVERIFY(f.comm().PortOpen());
    f.click(button.constData());
    if (answer.isEmpty()) {
        QTest::qWait(1500);
        QCOMPARE(f.pane(), QString());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(f.pane(), answer, 15000);
    }
}

void TestPl011::lineBoxes() {
    WindowFixture f(kMap);
    f.loadAndShow();
    VERIFY_EVIDENCE(hostlink::cut("open", lines(true, true)));
    for (const auto& s : hostlink::kLineBoxSteps) {
        f.click(s.box);
        const hostlink::Evidence e = hostlink::cut(s.box, lines(s.dtr, s.rts));
        qInfo("%s to DTR %d RTS %d: PL011 control register %s", s.box, int(s.dtr), int(s.rts),
              qPrintable(e.uartSteps));
        VERIFY_EVIDENCE(e);
        QCOMPARE(driverLines(), held(s.dtr, s.rts));
    }
    // Closed by a port search: the driver drops both; the box changed while
    // closed counts at the next open.
    f.click("cmd_port_search");
    QVERIFY(!f.comm().PortOpen());
    VERIFY_EVIDENCE(hostlink::cut("closed", lines(false, false)));
    f.click("chkdtr");
    VERIFY_EVIDENCE(hostlink::cut("closed-click", lines(false, false)));
    f.click("Optcom1");
    QVERIFY(f.comm().PortOpen());
    const hostlink::Evidence e = hostlink::cut("reopened", lines(false, true));
    qInfo("open with DTR held off: PL011 control register %s", qPrintable(e.uartSteps));
    VERIFY_EVIDENCE(e);
    // Every open raises both lines before the program can speak; the held
    // DTR-off follows at once.
    QVERIFY2(e.uartSteps.endsWith(QLatin1String("0f01 0b01")), qPrintable(e.uartSteps));
    QCOMPARE(driverLines(), held(false, true));
}

void TestPl011::settings_data() {
    QTest::addColumn<QString>("settings");
    for (const char* s : {"115200,n,8,1", "57600,e,7,2", "19200,o,8,1", "4800,n,7,1"})
        QTest::newRow(s) << QString(s);
}

void TestPl011::settings() {
    QFETCH(QString, settings);
    PortMap map;
    map.set(1, kPort);
    {
        SerialComm com(map);
        com.setSettings(settings);
        com.setPortOpen(true);
        QVERIFY(com.PortOpen());
        VERIFY_EVIDENCE(hostlink::cut("settings-at-open", {"uart.line=" + settings}));
    }
    // While open.
    SerialComm com(map);
    com.setPortOpen(true);
    VERIFY_EVIDENCE(hostlink::cut("settings-default", {"uart.line=" + kLine}));
    com.setSettings(settings);
    QCOMPARE(com.Settings(), settings);
    VERIFY_EVIDENCE(hostlink::cut("settings-while-open", {"uart.line=" + settings}));
}

QTEST_MAIN(TestPl011)
#include "tst_pl011.moc"
