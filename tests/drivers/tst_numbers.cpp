// The COM numbers that the kernel's own serial ports get, inside the machine
// of scripts/drivertest: a 16550 at ttyS1 beside ttyS nodes with no UART,
// and USB adapters with serial numbers. The machine boots twice; in between
// the host moves one adapter to another socket and plugs a new one in
// before another, and the numbers must come back as they were.
#include "hostlink.h"
#include "portregistry.h"
#include "windowfixture.h"
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QStringList kSerials{"QA5RSU-0001", "WIRE-1", "WIRE-2", "WIRE-3", "WIRE-4", "QA-X", "QA-Y"};

bool secondBoot() {
    return qEnvironmentVariable("DRIVERTEST_BOOT") == QLatin1String("2");
}

// What the first boot numbered: "SERIAL COMn" lines, kept in the run folder.
QString numbersFile() {
    return hostlink::runDir() + QStringLiteral("/out/numbers");
}

// The number of the port whose adapter has this serial number; 0 for none.
short numberOf(const PortMap& map, const QString& serial) {
    for (short port : map.ports())
        if (map.entry(port).serial == serial) return port;
    return 0;
}

// Standard error of this process goes to a file until the guard ends.
class StderrCapture {
public:
    StderrCapture() {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(2);
        ::dup2(file_.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    QString text() {
        restore();
        file_.seek(0);
        return QString::fromLocal8Bit(file_.readAll());
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};
} // namespace

class TestNumbers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void onBoardUart();
    void adaptersByIdentity();
    void listPortsOpensNothing();
    void noUartNoNews();

private:
    PortMap map_;
};

void TestNumbers::initTestCase() {
    if (hostlink::runDir().isEmpty()) QSKIP("runs inside the machine of scripts/drivertest");
    QVERIFY(qEnvironmentVariableIsEmpty("QARN5RS_PORTS"));
    QVERIFY(!qEnvironmentVariableIsEmpty("XDG_STATE_HOME"));
    map_ = PortRegistry::fromEnvironment().scan();
    QVERIFY(hostlink::cut(QStringLiteral("numbers-start")).answered);
}

// The PC's numbering: ttyS1 is COM2 whatever else there is, and the ttyS
// nodes without a UART have no number.
void TestNumbers::onBoardUart() {
    QCOMPARE(map_.path(2), QString("/dev/ttyS1"));
    QVERIFY(!map_.entry(2).driver.isEmpty());
    for (short port : {1, 3, 4})
        QVERIFY2(map_.path(port).isEmpty(), qPrintable(map_.describe()));
}

void TestNumbers::adaptersByIdentity() {
    QMap<QString, short> numbers;
    QList<short> taken;
    for (const QString& serial : kSerials) {
        const short port = numberOf(map_, serial);
        QVERIFY2(port >= 5 && port <= 16, qPrintable(serial + u' ' + map_.describe()));
        QVERIFY2(!taken.contains(port), qPrintable(map_.describe()));
        taken << port;
        numbers.insert(serial, port);
    }
    // A second look changes nothing.
    QCOMPARE(PortRegistry::fromEnvironment().scan(), map_);
    QFile file(numbersFile());
    if (!secondBoot()) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
            file.write(QStringLiteral("%1 %2\n").arg(it.key(), portText(it.value())).toUtf8());
        QVERIFY(numberOf(map_, "QA-Z") == 0);
        return;
    }
    // After the reboot: X in another socket, Z plugged in before Y, and
    // every adapter has the number it had; Z the lowest that nobody holds.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<short> before;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        const QList<QByteArray> f = line.split(' ');
        const QString serial = QString::fromUtf8(f[0]);
        const short port = portNumber(QString::fromUtf8(f[1]));
        QCOMPARE(numbers.value(serial), port);
        before << port;
    }
    QCOMPARE(before.size(), kSerials.size());
    short lowest = 5;
    while (before.contains(lowest))
        ++lowest;
    QCOMPARE(numberOf(map_, "QA-Z"), lowest);
}

// --list-ports names every port and opens none: no line changed.
void TestNumbers::listPortsOpensNothing() {
    QProcess p;
    p.start(QStringLiteral(QARN5RS_BINARY), {QStringLiteral("--list-ports")});
    QVERIFY(p.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()), QString());
    QVERIFY2(out.contains("COM2") && out.contains("/dev/ttyS1"), qPrintable(out));
    for (const QString& serial : kSerials)
        QVERIFY2(out.contains(serial), qPrintable(out));
    const hostlink::Evidence e = hostlink::cut(QStringLiteral("list-ports"));
    QVERIFY(e.answered);
    QCOMPARE(e.uartSteps, QString());
    QCOMPARE(e.usbSteps, QString());
}

// The window on the kernel's own list: a ttyS with no UART behind it has
// no number, so neither start-up nor a port search tries it or says a word
// of it on stderr (no "Input/output error" for a port that is not there).
void TestNumbers::noUartNoNews() {
    StderrCapture err;
    {
        WindowFixture f(map_);
        f.loadAndShow();
        f.click("cmd_port_search");
        const QStringList ports = f.ports();
        QVERIFY2(!ports.contains("COM1") && ports.contains("COM2"), qPrintable(ports.join(u' ')));
        QVERIFY2(ports.contains(portText(numberOf(map_, "QA-X"))), qPrintable(ports.join(u' ')));
        // Nothing at COM1: start-up's one message.
        QCOMPARE(f.recorder.messages.size(), 1);
    }
    const QString said = err.text();
    for (const char* word : {"ttyS0", "ttyS2", "ttyS3", "Input/output"})
        QVERIFY2(!said.contains(QLatin1String(word)), qPrintable(said));
}

QTEST_MAIN(TestNumbers)
#include "tst_numbers.moc"
