// Remote ports on real UARTs: scripts/drivertest's machine serves its 16550
// (ttyS1) and the FTDI adapter (ttyUSB0) with Debian's ser2net, and this
// test runs on the host, where QEMU's user-mode network forwards each to a
// port on 127.0.0.1. QARN5RS_PORTS names them as COM1 and COM5. The server
// opens each line at 115200,e,7,2: 9600,n,8,1 in the trace is the program's
// doing, and so is any DTR or RTS dropped (the driver raises both at open).
#include "hostlink.h"
#include "portregistry.h"
#include "portsetup.h"
#include "serialcomm.h"
#include "testprocess.h"
#include "windowfixture.h"
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QSignalSpy>

namespace {
const QString kLine = QStringLiteral("9600,n,8,1");

// What each line held while it was open: its settings, and on the 16550 (the
// only one whose data the trace shows) the lines when its first byte went out.
QStringList whileOpen(short port, bool dtr, bool rts) {
    const QString drv = hostlink::driverOf(port);
    QStringList want{drv + ".line=" + kLine, drv + "pty.line=" + kLine};
    if (port == 1)
        want << "uart.txline=" + kLine << QStringLiteral("uart.txdtr=%1").arg(int(dtr))
             << QStringLiteral("uart.txrts=%1").arg(int(rts));
    return want;
}

// Cuts until the trace shows what is expected (the server switches a line
// a moment after the program asked), for at most msec; the last cut.
hostlink::Evidence cutUntil(const QString& name, const QStringList& expect, int msec = 10000) {
    QElapsedTimer clock;
    clock.start();
    hostlink::Evidence e;
    do {
        e = hostlink::cut(name, expect);
        if (!e.answered || e.verdict == QLatin1String("ok")) break;
        QTest::qWait(200);
    } while (clock.elapsed() < msec);
    return e;
}
} // namespace

class TestRemoteUart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void send_data();
    void send();
    void reopenAfterProbe_data();
    void reopenAfterProbe();
    void sendAfterSend_data();
    void sendAfterSend();
    void window_data();
    void window();
};

void TestRemoteUart::initTestCase() {
    if (hostlink::runDir().isEmpty()) QSKIP("runs on the host of scripts/drivertest's machine");
    QVERIFY2(qEnvironmentVariable("QARN5RS_PORTS").contains("rfc2217://127.0.0.1:"),
             qPrintable(qEnvironmentVariable("QARN5RS_PORTS")));
    // What the guest's tests before this one did is not ours.
    QVERIFY(hostlink::cut(QStringLiteral("remote-start")).answered);
}

void TestRemoteUart::send_data() {
    QTest::addColumn<short>("port");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("answer");
    const QString card = QStringLiteral("[STX]SAMPLE CARD 0000-TEST[ETX][CR]");
    for (short port : {short(1), short(5)}) {
        const char* drv = port == 1 ? "16550" : "FTDI";
        QTest::addRow("%s enq", drv) << port << "enq" << 0 << "[ACK]";
        QTest::addRow("%s read", drv) << port << "read" << 0 << card;
    }
    // Only the USB variant (the simulator behind the adapter) knows it.
    QTest::newRow("16550 version") << short(1) << "version" << 1 << QString();
    QTest::newRow("FTDI version") << short(5) << "version" << 0 << "QARN-5RSU SIM 1.0[CR]";
}

// The command line opens the port as the window does at start: the server
// sets the line as asked and raises DTR and RTS, and the device answers.
void TestRemoteUart::send() {
    QFETCH(short, port);
    QFETCH(QString, command);
    QFETCH(int, status);
    QFETCH(QString, answer);
    QElapsedTimer clock;
    clock.start();
    // The 16550's device never answers: the default second is its wait.
    const ProgramRun run =
        runToEnd(QStringLiteral(QARN5RS_BINARY),
                 QStringList{"--send", command, "--port", QStringLiteral("COM%1").arg(port)} +
                     (status == 0 ? QStringList{"--timeout", "10000"} : QStringList{}),
                 QProcessEnvironment::systemEnvironment());
    const qint64 took = clock.elapsed();
    QVERIFY2(run.exitCode == status, qPrintable(run.err));
    QCOMPARE(run.out.trimmed(), answer);
    const QString drv = hostlink::driverOf(port);
    hostlink::Evidence e = hostlink::cut(drv + "-send-" + command, whileOpen(port, true, true));
    qInfo("--send %s on COM%d in %lld ms: 16550 MCR %s; FTDI modem control %s", qPrintable(command),
          int(port), took, qPrintable(e.uartSteps), qPrintable(e.usbSteps));
    VERIFY_EVIDENCE(e);
    // The adapter's driver passes on every change the server makes (it sets
    // both lines at once, 3xx): after the open's raise, the object's first
    // lines (both off), then DTR on and RTS on, as a local open does.
    if (port == 5)
        QVERIFY2(e.usbSteps.endsWith(QLatin1String("303 302 300 301 303")), qPrintable(e.usbSteps));
}

void TestRemoteUart::reopenAfterProbe_data() {
    hostlink::addPortRows();
}

// A probe's job, then at once an open's, again and again: each job's
// connection has just ended when the next one's is made. Whether the
// server sees the end first is a race in this machine's network, so it
// runs a number of times.
void TestRemoteUart::reopenAfterProbe() {
    QFETCH(short, port);
    constexpr int kTries = 10;
    QStringList problems;
    SerialComm com(PortMap::parse(qEnvironmentVariable("QARN5RS_PORTS"), &problems));
    QVERIFY(problems.isEmpty());
    QSignalSpy lost(&com, &SerialComm::connectionLost);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kTries; ++i) {
        bool probed = false, ran = false;
        QString why;
        com.whenReady({port}, [&] { probed = portcheck(com, port); });
        com.whenReady({port}, [&] {
            try {
                com.setCommPort(port);
                com.setPortOpen(true);
                com.setOutput(QByteArray("\x05"));
                com.setPortOpen(false);
            } catch (const CommError& e) {
                why = e.why();
            }
            ran = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(ran, 15000);
        QVERIFY2(probed && why.isEmpty(),
                 qPrintable(QStringLiteral("try %1: %2").arg(i + 1).arg(why)));
    }
    QCOMPARE(lost.size(), 0);
    qInfo("probe and open on COM%d: %lld ms a try", int(port), clock.elapsed() / kTries);
    QVERIFY(hostlink::cut(hostlink::driverOf(port) + "-reopen-probed").answered);
}

void TestRemoteUart::sendAfterSend_data() {
    hostlink::addPortRows();
}

// A run right after a run on the same line: the first one's connection has
// ended by the time the second one's reaches the server, which would turn
// it away as a second client otherwise.
void TestRemoteUart::sendAfterSend() {
    QFETCH(short, port);
    const QStringList args{"--send",    "enq",  "--port", QStringLiteral("COM%1").arg(port),
                           "--timeout", "10000"};
    for (int run = 1; run <= 2; ++run) {
        const ProgramRun r = runToEnd(QStringLiteral(QARN5RS_BINARY), args,
                                      QProcessEnvironment::systemEnvironment());
        QVERIFY2(r.exitCode == 0, qPrintable(QStringLiteral("run %1: %2").arg(run).arg(r.err)));
        QCOMPARE(r.out.trimmed(), QStringLiteral("[ACK]"));
    }
    // What the runs did is not the next case's.
    QVERIFY(hostlink::cut(hostlink::driverOf(port) + "-send-twice").answered);
}

void TestRemoteUart::window_data() {
    hostlink::addPortRows();
}

// The boxes over the network, as on the local line: each click switches its
// line and leaves the other; a box changed while closed counts at the next
// open; a command is answered in the pane.
void TestRemoteUart::window() {
    QFETCH(short, port);
    const QString drv = hostlink::driverOf(port);
    const QByteArray option = "Optcom" + QByteArray::number(port);
    WindowFixture f(qgetenv("QARN5RS_PORTS"));
    f.loadAndShow();
    QTRY_COMPARE_WITH_TIMEOUT(f.ports(), QStringList({"COM1", "COM5"}), 15000);
    if (port != 1) f.click(option.constData());
    QTRY_VERIFY_WITH_TIMEOUT(f.comm().PortOpen() && f.comm().CommPort() == port, 15000);
    f.click("cmd_enq");
    QTRY_COMPARE_WITH_TIMEOUT(f.pane(), QString("[ACK]"), 15000);
    hostlink::Evidence e = hostlink::cut(
        drv + "-remote-open", whileOpen(port, true, true) + hostlink::modemLines(drv, true, true));
    qInfo("window on COM%d: 16550 MCR %s; FTDI modem control %s", int(port),
          qPrintable(e.uartSteps), qPrintable(e.usbSteps));
    VERIFY_EVIDENCE(e);
    for (const auto& s : hostlink::kLineBoxSteps) {
        f.click(s.box);
        VERIFY_EVIDENCE(
            cutUntil(drv + "-remote-" + s.box, hostlink::modemLines(drv, s.dtr, s.rts)));
    }
    f.click("cmd_port_search");
    QTRY_VERIFY_WITH_TIMEOUT(!f.comm().PortOpen(), 15000);
    f.click("chkdtr");
    // At once: the search's probe of this port has just ended its connection.
    f.click(option.constData());
    QTRY_VERIFY_WITH_TIMEOUT(f.comm().PortOpen(), 15000);
    // ENQ clears the pane; its answer follows.
    f.click("cmd_enq");
    QTRY_COMPARE_WITH_TIMEOUT(f.pane(), QString("[ACK]"), 15000);
    // The held DTR-off went out before the ENQ, on the same stream.
    e = hostlink::cut(drv + "-remote-reopened",
                      whileOpen(port, false, true) + hostlink::modemLines(drv, false, true));
    VERIFY_EVIDENCE(e);
    qInfo("reopened with DTR held off: %s", qPrintable(port == 1 ? e.uartSteps : e.usbSteps));
    QCOMPARE(f.recorder.texts(), QStringList());
}

QTEST_MAIN(TestRemoteUart)
#include "tst_remoteuart.moc"
