// The kernel's console on a real 16550, inside the short second machine of
// scripts/drivertest: its only UART is ttyS2, booted with console=ttyS2 and
// its output going to a file on the host. The program reads the real sysfs:
// the console is held, "the system console" says why, nothing the window
// does at start or on a search touches the UART (QEMU's trace shows no
// write to its modem or line control registers), the kernel still writes
// to it, and naming it in QARN5RS_PORTS opens it as asked.
#include "hostlink.h"
#include "portregistry.h"
#include "stderrcapture.h"
#include "windowfixture.h"
#include <QFile>
#include <QProcess>

namespace {
const QString kNode = QStringLiteral("/dev/ttyS2");
// The PC's numbering: ttySn is COMn+1.
constexpr short kNumber = 3;
const QString kHeld = QStringLiteral("the system console");
// Nothing reached the UART's modem or line control registers since the last cut.
const QStringList kUntouched{QStringLiteral("uart.sets=0")};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A line the kernel prints on its console, and whether it reached the
// host's file within a few seconds.
bool consoleWrites(const QByteArray& mark) {
    QFile kmsg(QStringLiteral("/dev/kmsg"));
    if (!kmsg.open(QIODevice::WriteOnly) || kmsg.write("<2>" + mark + '\n') < 0) return false;
    kmsg.close();
    const QString log = hostlink::runDir() + QStringLiteral("/ttyS2.log");
    for (int i = 0; i < 100; ++i) {
        if (readAll(log).contains(mark)) return true;
        QTest::qWait(50);
    }
    return false;
}
} // namespace

class TestConsole : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void listPorts();
    void startupLeavesIt();
    void namedOpens();
};

void TestConsole::initTestCase() {
    if (hostlink::runDir().isEmpty())
        QSKIP("runs inside the console machine of scripts/drivertest");
    QCOMPARE(qEnvironmentVariable("DRIVERTEST_MACHINE"), QString("console"));
    QVERIFY(qEnvironmentVariableIsEmpty("QARN5RS_PORTS"));
    // The kernel's own word that ttyS2 is its console.
    QCOMPARE(readAll("/sys/class/tty/ttyS2/console").trimmed(), QByteArray("Y"));
    const QByteArray active = readAll("/sys/class/tty/console/active");
    QVERIFY2(active.simplified().split(' ').contains("ttyS2"), active.constData());
    // What the kernel set at boot is not ours.
    QVERIFY(hostlink::cut(QStringLiteral("boot")).answered);
}

// The real list: the console has its number, is held and says why.
void TestConsole::listPorts() {
    QProcess p;
    p.start(QStringLiteral(QARN5RS_BINARY), {QStringLiteral("--list-ports")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QStringList lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split(u'\n');
    const QStringList mine = lines.filter(kNode);
    QCOMPARE(mine.size(), 1);
    QVERIFY2(mine[0].startsWith(portText(kNumber) + u'\t') && mine[0].endsWith(u'\t' + kHeld),
             qPrintable(lines.join(u'\n')));
    const hostlink::Evidence e = hostlink::cut(QStringLiteral("list-ports"), kUntouched);
    VERIFY_EVIDENCE(e);
    QCOMPARE(e.uartSteps, QString());
}

// The window on the kernel's list: start-up, the option button and a port
// search leave the console alone and say why on stderr and in the tooltip.
void TestConsole::startupLeavesIt() {
    const PortMap map = PortRegistry::fromEnvironment().scan();
    QCOMPARE(map.path(kNumber), kNode);
    QStringList err;
    {
        // The requests to the host go out on stderr: none while it is captured.
        StderrCapture capture;
        WindowFixture f(map);
        f.loadAndShow();
        QVERIFY(!f.comm().PortOpen());
        QCOMPARE(f.ports(), QStringList());
        const QString tip = f.button("Optcom3")->toolTip();
        QVERIFY2(tip.contains(kHeld), qPrintable(tip));
        f.click("Optcom3");
        QVERIFY(!f.comm().PortOpen());
        f.click("cmd_port_search");
        QCOMPARE(f.ports(), QStringList());
        err = capture.lines();
    }
    const QString refused = QStringLiteral("qarn5rs: COM3 %1: %2").arg(kNode, kHeld);
    QVERIFY2(err.contains(refused), qPrintable(err.join(u'\n')));
    for (const QString& line : err)
        QVERIFY2(!line.contains(kNode) || line == refused, qPrintable(line));
    const hostlink::Evidence e = hostlink::cut(QStringLiteral("startup"), kUntouched);
    VERIFY_EVIDENCE(e);
    QCOMPARE(e.uartSteps, QString());
    QVERIFY(consoleWrites("qarn5rs-console-after-startup"));
}

// Named in QARN5RS_PORTS, the console is opened as asked: the same trace
// that showed nothing above shows the open.
void TestConsole::namedOpens() {
    {
        WindowFixture f(QByteArray("COM1=") + kNode.toUtf8());
        f.loadAndShow();
        QVERIFY(f.comm().PortOpen());
        QCOMPARE(f.status(), QString("9600,n,8,1"));
        const hostlink::Evidence e = hostlink::cut(
            QStringLiteral("named"), {"uart.line=9600,n,8,1", "uart.dtr=1", "uart.rts=1"});
        VERIFY_EVIDENCE(e);
        QVERIFY2(!e.uartSteps.isEmpty() && !e.state.contains(kUntouched[0]), qPrintable(e.state));
    }
    QVERIFY(consoleWrites("qarn5rs-console-after-open"));
}

QTEST_MAIN(TestConsole)
#include "tst_console.moc"
