// The port comes back by itself, on the real ftdi_sio driver inside the
// machine of scripts/drivertest: the adapter under test is pulled while
// open and plugged in again, with udev running and without it. The numbers
// come from the kernel's own list (a registry with a state file of this
// test's), not from a fixed map.
#include "hostlink.h"
#include "hotplug.h"
#include "portregistry.h"
#include "windowfixture.h"
#include "windowtexts.h"
#include <QProcess>
#include <QTemporaryDir>

namespace {
const QString kSerial = QStringLiteral("QA5RSU-0001");
const QString kLine = QStringLiteral("9600,n,8,1");
const char* const kUdevd = "/lib/systemd/systemd-udevd";

short numberOf(const PortMap& map, const QString& serial) {
    for (short port : map.ports())
        if (map.entry(port).serial == serial) return port;
    return 0;
}

QStringList usbLines(bool dtr, bool rts) {
    return {QStringLiteral("usb.dtr=%1").arg(int(dtr)), QStringLiteral("usb.rts=%1").arg(int(rts))};
}


// udevd for the length of a test row; stopped, and its control socket gone,
// at the end.
class Udevd {
public:
    bool start() {
        proc_.start(QString::fromLatin1(kUdevd), {});
        if (!proc_.waitForStarted(10000)) return false;
        return waitForNode(QStringLiteral("/run/udev/control"), true, 20000);
    }
    ~Udevd() {
        if (proc_.state() == QProcess::NotRunning) return;
        proc_.terminate();
        if (!proc_.waitForFinished(10000)) proc_.kill();
        proc_.waitForFinished(5000);
        QFile::remove(QStringLiteral("/run/udev/control"));
    }

private:
    QProcess proc_;
};
} // namespace

class TestReturn : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void comesBack_data();
    void comesBack();
    void cleanup();

private:
    bool swapped_ = false;
};

void TestReturn::initTestCase() {
    if (hostlink::runDir().isEmpty()) QSKIP("runs inside the machine of scripts/drivertest");
    QVERIFY(waitForNode(QStringLiteral("/dev/ttyUSB0"), true));
}

void TestReturn::comesBack_data() {
    QTest::addColumn<bool>("udev");
    QTest::newRow("no udevd: inotify on /dev") << false;
    QTest::newRow("udevd: its monitor") << true;
}

void TestReturn::comesBack() {
    QFETCH(bool, udev);
    Udevd udevd;
    if (udev) {
        if (!QFile::exists(QString::fromLatin1(kUdevd))) QSKIP("udev is not installed");
        QVERIFY(udevd.start());
    }
    QTemporaryDir state;
    PortRegistry registry(QStringLiteral("/sys"), QStringLiteral("/dev"), state.filePath("ports"));
    const PortMap map = registry.scan();
    const short port = numberOf(map, kSerial);
    QVERIFY2(port >= 5 && port <= 8, qPrintable(map.describe()));
    const QByteArray option = "Optcom" + QByteArray::number(port);
    const QString on = portText(port) + QStringLiteral(" PORT ON");

    WindowFixture f(map);
    HotPlug hotplug(f.comm(), f.view(), registry, true);
    QCOMPARE(hotplug.watcher().watching().contains(QStringLiteral("udev")), udev);
    f.loadAndShow();
    // No UART behind COM1: start-up's message, and both boxes left clear.
    QCOMPARE(f.recorder.messages.size(), 1);
    f.recorder.messages.clear();
    f.click(option.constData());
    QVERIFY(f.comm().PortOpen());
    f.click("chkdtr");
    VERIFY_EVIDENCE(hostlink::cut("return-open", usbLines(true, false)));

    // Pulled while open, plugged in again: open again by itself, with the
    // lines as the boxes show them, and the device answers.
    QVERIFY(hostlink::unplug());
    QTRY_COMPARE_WITH_TIMEOUT(f.status(), portLostText(port), 30000);
    QVERIFY(hostlink::plug(QStringLiteral("usim")));
    QTRY_COMPARE_WITH_TIMEOUT(f.status(), on, 30000);
    QVERIFY(f.comm().PortOpen());
    QCOMPARE(f.comm().CommPort(), port);
    f.click("cmd_enq");
    QTRY_COMPARE_WITH_TIMEOUT(f.pane(), QString("[ACK]"), 15000);
    VERIFY_EVIDENCE(hostlink::cut("return-back",
                                  QStringList{"usb.line=" + kLine} + usbLines(true, false)));

    // Another adapter where the first was, on the same device file. The
    // machine's other adapters hold the rest of COM5-8, so it takes the
    // number of the first, the one absent holder there (which is forgotten):
    // the lost port's own number now names another device, left alone.
    QVERIFY(hostlink::unplug());
    QTRY_COMPARE_WITH_TIMEOUT(f.status(), portLostText(port), 30000);
    swapped_ = true;
    QVERIFY(hostlink::plug(QStringLiteral("usim QA5RSU-0002")));
    QTRY_VERIFY_WITH_TIMEOUT(numberOf(f.comm().portMap(), QStringLiteral("QA5RSU-0002")) != 0,
                             30000);
    const short other = numberOf(f.comm().portMap(), QStringLiteral("QA5RSU-0002"));
    QVERIFY2(other == port, qPrintable(f.comm().portMap().describe()));
    QCOMPARE(f.comm().portMap().path(other), QString("/dev/ttyUSB0"));
    QTest::qWait(3000);
    QVERIFY(!f.comm().PortOpen());
    QCOMPARE(f.status(), portLostText(port));
    const hostlink::Evidence e = hostlink::cut("return-other", usbLines(false, false));
    VERIFY_EVIDENCE(e);
    QCOMPARE(e.usbSteps, QString());
    QCOMPARE(f.recorder.texts(), QStringList());
}

// The adapter under test goes back for whatever runs next, however the row ended.
void TestReturn::cleanup() {
    if (!std::exchange(swapped_, false)) return;
    QVERIFY(hostlink::unplug());
    QVERIFY(waitForNode(QStringLiteral("/dev/ttyUSB0"), false));
    QVERIFY(hostlink::plug(QStringLiteral("usim")));
    QVERIFY(waitForNode(QStringLiteral("/dev/ttyUSB0"), true));
}

QTEST_MAIN(TestReturn)
#include "tst_return.moc"
