// The open port's device goes away and comes back by itself (behind a link
// that goes and comes, as /dev/ttyUSB0 does): the window, watched as main
// watches it, reopens the port with what it had and says "COM1 PORT ON" —
// unless the operator chose otherwise meanwhile, or the reopen is turned off.
#include "fakesysfs.h"
#include "files.h"
#include "hotplug.h"
#include "pluggeddevice.h"
#include "portregistry.h"
#include "portsetup.h"
#include "resting.h"
#include "windowfixture.h"
#include "windowtexts.h"
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// COM1 and COM2 devices behind links in a directory of the test's own (so
// that only what the test does there is seen), the window and its hot-plug
// watch as main builds them. The numbers are the kernel's list's, on a sysfs
// tree of the test's: two board UARTs whose nodes are the links, known by
// where they sit. (A pty behind a link of a map given as text is never
// reopened by itself: linkedPtyNotReopened.)
class Rig {
public:
    explicit Rig(bool simulated = false)
        : link_(dir_.filePath(ownName("ttyBACK"))), com1(simulated, link_),
          com2(false, dir_.filePath(ownName("ttyOTHER"))) {}

    // Plugs both in, then builds and loads the window; true when COM1 opened.
    bool start(bool reopen = true) {
        if (!dir_.isValid() || !aside_.isValid() || !com1.plug() || !com2.plug()) return false;
        FakeSysfs sys(aside_.filePath(QStringLiteral("sys")));
        for (const QString& link : {link_, com2.link()}) {
            const QString name = QFileInfo(link).fileName();
            sys.addUart(name, QStringLiteral("platform/uart-") + name, QStringLiteral("platform"),
                        QStringLiteral("imx-uart"), 62);
        }
        registry = std::make_unique<PortRegistry>(sys.root(), dir_.path(),
                                                  aside_.filePath(QStringLiteral("state/ports")));
        const PortMap map = registry->scan();
        if (map.path(1) != link_ || map.path(2) != com2.link()) return false;
        f = std::make_unique<WindowFixture>(map);
        hotplug = std::make_unique<HotPlug>(f->comm(), f->view(), *registry, reopen);
        changes = std::make_unique<QSignalSpy>(&hotplug->watcher(), &DeviceWatcher::changed);
        f->loadAndShow();
        return !QTest::currentTestFailed() && f->comm().PortOpen() &&
               f->status() == QLatin1String("9600,n,8,1");
    }
    // Pulls COM1's device out and removes its node, then runs meanwhile
    // before the line notices; true once the window says the line is lost.
    bool unplug(const std::function<void()>& meanwhile = {}) {
        com1.stop(SIGTERM);
        QFile::remove(link_);
        if (meanwhile) meanwhile();
        return QTest::qWaitFor([&] { return f->status() == portLostText(1); }, 30000);
    }
    // Plugs COM1's device in again; true once the watcher has told of it
    // and everything it set off has run.
    bool replug(int mode = -1) {
        changes->clear();
        if (!com1.plug({}, {}, mode)) return false;
        const bool seen = QTest::qWaitFor([&] { return !changes->isEmpty(); }, 10000);
        QCoreApplication::processEvents();
        return seen;
    }

    QTemporaryDir dir_;
    QTemporaryDir aside_; // the sysfs tree and the state file, not watched
    QString link_;
    PluggedDevice com1, com2;
    std::unique_ptr<WindowFixture> f;
    std::unique_ptr<PortRegistry> registry;
    std::unique_ptr<HotPlug> hotplug;
    std::unique_ptr<QSignalSpy> changes;
};
} // namespace

class TestPortReturn : public QObject {
    Q_OBJECT
private slots:
    void comesBack_data();
    void comesBack();
    void operatorChoseMeanwhile_data();
    void operatorChoseMeanwhile();
    void turnedOff();
    void turnedOffByEnvironment_data();
    void turnedOffByEnvironment();
    void permissionLate_data();
    void permissionLate();
    void anotherDeviceInItsPlace_data();
    void anotherDeviceInItsPlace();
    void ptyNumberTakenAgain();
    void linkedPtyNotReopened_data();
    void linkedPtyNotReopened();
    void restsWhileGone();
};

void TestPortReturn::comesBack_data() {
    QTest::addColumn<bool>("simulated");
    QTest::addColumn<bool>("dtr"); // the boxes as the operator leaves them
    QTest::addColumn<bool>("rts");
    // Cleared before the line has noticed: the write fails on the dead
    // line, and only the box has it.
    QTest::addColumn<bool>("early");
    QTest::newRow("simulator, lines as they were") << true << true << true << false;
    QTest::newRow("simulator, DTR cleared while gone") << true << false << true << false;
    QTest::newRow("pty, RTS cleared while gone") << false << true << false << false;
    QTest::newRow("pty, DTR cleared before the loss is seen") << false << false << true << true;
}

void TestPortReturn::comesBack() {
    QFETCH(bool, simulated);
    QFETCH(bool, dtr);
    QFETCH(bool, rts);
    QFETCH(bool, early);
    Rig rig(simulated);
    QVERIFY(rig.start());
    WindowFixture& f = *rig.f;
    const QStringList listed = f.ports();
    // As a click does, without giving the line a chance to see its end first.
    const auto setBoxes = [&] {
        if (!dtr) f.view().setBoxState(LineBox::Dtr, 0);
        if (!rts) f.view().setBoxState(LineBox::Rts, 0);
    };
    QVERIFY(early ? rig.unplug(setBoxes) : rig.unplug());
    QVERIFY(!f.comm().PortOpen());
    if (!early) setBoxes();

    QVERIFY(rig.replug());
    QTRY_COMPARE_WITH_TIMEOUT(f.status(), QString("COM1 PORT ON"), 10000);
    QVERIFY(f.comm().PortOpen());
    QCOMPARE(f.comm().CommPort(), short(1));
    QCOMPARE(f.comm().Settings(), QString("9600,n,8,1"));
    QCOMPARE(f.comm().DTREnable(), dtr);
    QCOMPARE(f.comm().RTSEnable(), rts);
    QCOMPARE(f.boxState("chkdtr"), dtr ? 1 : 0);
    QCOMPARE(f.boxState("chkrts"), rts ? 1 : 0);
    QCOMPARE(f.selectedOption(), QString("Optcom1"));
    QCOMPARE(f.ports(), listed); // the list changes only through discovery
    QVERIFY(f.recorder.messages.isEmpty());

    // The line works both ways again.
    if (simulated) {
        f.click("cmd_enq");
        QTRY_COMPARE(f.pane(), QString("[ACK]"));
    } else {
        f.click("cmdread");
        QCOMPARE(rig.com1.pty()->read(5), QByteArray("/RD1/"));
        rig.com1.feed("back");
        QTRY_COMPARE(f.pane(), QString("back"));
    }
    // Once back it stays as it is: another event (and the scan it starts,
    // on its own thread) reopens nothing.
    rig.changes->clear();
    QVERIFY(putFile(rig.dir_.filePath("another"), "x"));
    QTRY_VERIFY(!rig.changes->isEmpty());
    QTest::qWait(2 * DeviceWatcher::kSettleMsec);
    QCOMPARE(f.status(), QString("COM1 PORT ON"));
    QVERIFY(f.comm().PortOpen());
}

void TestPortReturn::operatorChoseMeanwhile_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("open");
    QTest::addColumn<short>("port");
    QTest::addColumn<QString>("status");
    QTest::newRow("another option") << "Optcom2" << true << short(2) << "COM2 PORT ON";
    QTest::newRow("port search") << "cmd_port_search" << false << short(16) << portLostText(1);
}

void TestPortReturn::operatorChoseMeanwhile() {
    QFETCH(QString, choice);
    QFETCH(bool, open);
    QFETCH(short, port);
    QFETCH(QString, status);
    Rig rig;
    QVERIFY(rig.start());
    WindowFixture& f = *rig.f;
    QVERIFY(rig.unplug());
    f.click(qPrintable(choice));
    QVERIFY(rig.replug());
    QTest::qWait(2 * DeviceWatcher::kSettleMsec);
    QCOMPARE(f.comm().PortOpen(), open);
    QCOMPARE(f.comm().CommPort(), port);
    QCOMPARE(f.status(), status);
    QVERIFY(f.recorder.messages.isEmpty());
}

// The old behaviour: the port stays closed until the operator chooses it.
void TestPortReturn::turnedOff() {
    Rig rig;
    QVERIFY(rig.start(false));
    WindowFixture& f = *rig.f;
    QVERIFY(rig.unplug());
    QVERIFY(rig.replug());
    QTest::qWait(2 * DeviceWatcher::kSettleMsec);
    QVERIFY(!f.comm().PortOpen());
    QCOMPARE(f.status(), portLostText(1));
    f.click("Optcom1");
    QVERIFY(f.comm().PortOpen());
    QCOMPARE(f.status(), QString("COM1 PORT ON"));
}

void TestPortReturn::turnedOffByEnvironment_data() {
    QTest::addColumn<QByteArray>("value"); // "unset": not in the environment
    QTest::addColumn<bool>("reopen");
    QTest::newRow("unset") << QByteArray("unset") << true;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("0") << QByteArray("0") << true;
    QTest::newRow("1") << QByteArray("1") << false;
    QTest::newRow("yes") << QByteArray("yes") << false;
}

void TestPortReturn::turnedOffByEnvironment() {
    QFETCH(QByteArray, value);
    QFETCH(bool, reopen);
    if (value == "unset")
        qunsetenv("QARN5RS_NO_REOPEN");
    else
        qputenv("QARN5RS_NO_REOPEN", value);
    QCOMPARE(HotPlug::reopenFromEnvironment(), reopen);
    qunsetenv("QARN5RS_NO_REOPEN");
}

// The node comes back root's, as the kernel makes it, and udev gives it its
// group a moment later; here the pty's node comes back with no permission
// for anyone, and gets it back after grantMsec (never: -1).
void TestPortReturn::permissionLate_data() {
    QTest::addColumn<int>("grantMsec");
    QTest::newRow("granted after a second") << 1000;
    QTest::newRow("never granted") << -1;
}

void TestPortReturn::permissionLate() {
    QFETCH(int, grantMsec);
    if (::geteuid() == 0) QSKIP("root opens any node: run through scripts/test-as-user");
    Rig rig;
    QVERIFY(rig.start());
    WindowFixture& f = *rig.f;
    QList<CommError::Cause> refused;
    connect(&f.comm(), &SerialComm::openFailed,
            [&](short, const QString&, const CommError& e, bool) { refused << e.cause(); });
    QVERIFY(rig.unplug());
    QElapsedTimer since;
    since.start();
    QVERIFY(rig.replug(0));
    const QByteArray node = QFile::encodeName(rig.com1.pty()->slavePath());
    if (grantMsec >= 0) {
        QTimer::singleShot(grantMsec, [&] { QCOMPARE(::chmod(node.constData(), 0600), 0); });
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), QString("COM1 PORT ON"), 10000);
        QVERIFY(since.elapsed() >= grantMsec);
        QVERIFY(f.comm().PortOpen());
        QCOMPARE(refused.size(), 0); // a refusal that passed is no news
        return;
    }
    // Reported once, about 2 s on; the port stays lost, so that the
    // operator's click opens it once the permission is there.
    QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 1, 10000);
    QVERIFY(since.elapsed() >= PortReturn::kPermissionWaitMsec);
    QCOMPARE(refused.at(0), CommError::NoPermission);
    QVERIFY(f.comm().lost());
    QCOMPARE(f.status(), portLostText(1));
    // Other devices that come and go have it looked at again, but the same
    // refused node is not tried, nor reported, again.
    rig.changes->clear();
    QVERIFY(putFile(rig.dir_.filePath("another"), "x"));
    QTRY_VERIFY(!rig.changes->isEmpty());
    QTest::qWait(PortReturn::kPermissionWaitMsec + 500);
    QCOMPARE(refused.size(), 1);
    QCOMPARE(::chmod(node.constData(), 0600), 0);
    f.click("Optcom1");
    QVERIFY(f.comm().PortOpen());
    QCOMPARE(f.status(), QString("COM1 PORT ON"));
    QVERIFY(f.recorder.messages.isEmpty());
}

namespace {
// New terminals until one gets the number of the pty at path, the last
// of them; none when another program took it first (the kernel gives the
// lowest free number, and a test beside this one may open a pty too).
std::vector<std::unique_ptr<Pty>> terminalsUntil(const QString& path) {
    std::vector<std::unique_ptr<Pty>> terminals;
    do
        terminals.push_back(std::make_unique<Pty>());
    while (terminals.back()->slavePath() != path && terminals.size() < 64);
    if (terminals.back()->slavePath() != path) terminals.clear();
    return terminals;
}

// The kernel takes the adapter out of its list.
void pullAdapter(FakeSysfs& sys, const QString& usb) {
    QVERIFY(QFile::remove(sys.root() + QStringLiteral("/class/tty/ttyUSB0")));
    QVERIFY(QDir(sys.root() + QStringLiteral("/devices/") + usb).removeRecursively());
}
} // namespace

// Numbers from the registry, on a sysfs tree of the test's: the adapter on
// COM5 is pulled and another takes its device file (ttyUSB0). The newcomer
// gets its own number and is not opened; then either the first adapter
// comes back in another socket and is reopened, or the operator picks the
// newcomer's option.
void TestPortReturn::anotherDeviceInItsPlace_data() {
    QTest::addColumn<bool>("firstBack");
    QTest::newRow("the first comes back in another socket") << true;
    QTest::newRow("the newcomer's option chosen") << false;
}

void TestPortReturn::anotherDeviceInItsPlace() {
    QFETCH(bool, firstBack);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeSysfs sys(dir.filePath("sys"));
    const QString dev = dir.filePath("dev");
    QVERIFY(QDir().mkpath(dev));
    const QString node = dev + QStringLiteral("/ttyUSB0");
    PluggedDevice device(false, node);
    QString usb = plugAdapter(sys, "1-2", "FTAAAA");
    QVERIFY(device.plug());
    PortRegistry registry(sys.root(), dev, dir.filePath("state/ports"));
    const PortMap map = registry.scan();
    QCOMPARE(map.path(5), node);
    WindowFixture f(map);
    HotPlug hotplug(f.comm(), f.view(), registry, true);
    QSignalSpy changes(&hotplug.watcher(), &DeviceWatcher::changed);
    f.loadAndShow();
    f.recorder.messages.clear(); // no COM1 here
    f.click("Optcom5");
    QVERIFY(f.comm().PortOpen());
    QCOMPARE(f.status(), QString("COM5 PORT ON"));
    const QStringList listed = f.ports();
    const auto replugged = [&](const char* chain, const char* serial) {
        changes.clear();
        usb = plugAdapter(sys, chain, serial);
        return device.plug() && QTest::qWaitFor([&] { return !changes.isEmpty(); }, 10000);
    };

    device.stop(SIGTERM);
    QVERIFY(QFile::remove(node));
    pullAdapter(sys, usb);
    QTRY_COMPARE(f.status(), portLostText(5));
    QVERIFY(replugged("1-2", "FTBBBB"));
    QTest::qWait(2 * DeviceWatcher::kSettleMsec);
    QVERIFY(!f.comm().PortOpen());
    QCOMPARE(f.status(), portLostText(5));
    QCOMPARE(f.comm().portMap().path(5), QString());
    QCOMPARE(f.comm().portMap().path(6), node);
    QVERIFY2(f.button("Optcom6")->toolTip().contains("FTBBBB"),
             qPrintable(f.button("Optcom6")->toolTip()));
    QCOMPARE(f.ports(), listed);

    if (firstBack) {
        device.stop(SIGTERM);
        QVERIFY(QFile::remove(node));
        pullAdapter(sys, usb);
        QVERIFY(replugged("1-3", "FTAAAA"));
        QTRY_COMPARE(f.status(), QString("COM5 PORT ON"));
        QCOMPARE(f.comm().CommPort(), short(5));
    } else {
        f.click("Optcom6");
        QCOMPARE(f.status(), QString("COM6 PORT ON"));
        QCOMPARE(f.comm().CommPort(), short(6));
    }
    QVERIFY(f.comm().PortOpen());
    QVERIFY(f.recorder.messages.isEmpty());
    f.click("cmdread");
    QCOMPARE(device.pty()->read(5), QByteArray("/RD1/"));
}

// Named directly, a pty's number goes to the next terminal that opens,
// which is someone else's: it is not taken for the device coming back.
void TestPortReturn::ptyNumberTakenAgain() {
    auto pty = std::make_unique<Pty>();
    QVERIFY(pty->ok());
    if (pty->realLine()) QSKIP("real lines stand in for the ptys: no pty numbers");
    const QString path = pty->slavePath();
    const QString ports = QStringLiteral("COM1=") + path;
    WindowFixture f(ports.toLocal8Bit());
    PortRegistry registry(PortMap::parse(ports));
    HotPlug hotplug(f.comm(), f.view(), registry, true);
    QSignalSpy changes(&hotplug.watcher(), &DeviceWatcher::changed);
    f.loadAndShow();
    QVERIFY(f.comm().PortOpen());
    pty->hangUp();
    QTRY_COMPARE(f.status(), portLostText(1));
    pty.reset(); // its number is free now
    changes.clear();
    const std::vector<std::unique_ptr<Pty>> terminals = terminalsUntil(path);
    if (terminals.empty()) QSKIP("another program took the pty's number");
    QTRY_VERIFY(!changes.isEmpty());
    QTest::qWait(2 * DeviceWatcher::kSettleMsec);
    QVERIFY(!f.comm().PortOpen());
    QCOMPARE(f.status(), portLostText(1));
}

// The steps that once reopened another program's terminal: COM3 of a map
// given as text is a link that the simulator made to its pty, and chosen;
// the simulator is killed (its link stays), and a new terminal takes the
// freed pty number, reached through the same link or named directly.
// Neither is opened by itself.
void TestPortReturn::linkedPtyNotReopened_data() {
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("through the simulator's link") << true;
    QTest::newRow("the pty named directly") << false;
}

void TestPortReturn::linkedPtyNotReopened() {
    QFETCH(bool, throughLink);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(ownName("ttySIM"));
    PluggedDevice sim(true, link);
    QVERIFY(sim.plug());
    const QString pts = QFileInfo(link).symLinkTarget();
    QVERIFY2(pts.startsWith("/dev/pts/"), qPrintable(pts));
    const QString ports = QStringLiteral("COM3=") + (throughLink ? link : pts);
    WindowFixture f(ports.toLocal8Bit());
    PortRegistry registry(PortMap::parse(ports));
    HotPlug hotplug(f.comm(), f.view(), registry, true);
    QSignalSpy changes(&hotplug.watcher(), &DeviceWatcher::changed);
    f.loadAndShow();
    f.recorder.messages.clear(); // no COM1 here
    f.click("Optcom3");
    QCOMPARE(f.status(), QString("COM3 PORT ON"));
    sim.stop(SIGKILL);
    QTRY_COMPARE_WITH_TIMEOUT(f.status(), portLostText(3), 10000);
    QVERIFY(QFileInfo(link).isSymLink());
    changes.clear();
    const std::vector<std::unique_ptr<Pty>> terminals = terminalsUntil(pts);
    if (terminals.empty()) QSKIP("another program took the pty's number");
    // Something changes where the link is, and the map is looked at again.
    if (throughLink) QVERIFY(putFile(dir.filePath("another"), "x"));
    QTRY_VERIFY(!changes.isEmpty());
    QTest::qWait(2 * DeviceWatcher::kSettleMsec + 2000);
    terminals.back()->write("typed");
    QTest::qWait(200);
    QVERIFY(!f.comm().PortOpen());
    QCOMPARE(f.status(), portLostText(3));
    QCOMPARE(f.pane(), QString());
    QVERIFY(f.recorder.messages.isEmpty());
}

// Waiting for the device costs nothing: no timer or notifier runs on.
void TestPortReturn::restsWhileGone() {
    const qint64 idle = cpuOfWaitingASecond();
    QVERIFY(idle >= 0);
    Rig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.unplug());
    QTest::qWait(2 * DeviceWatcher::kSettleMsec); // the removal's own event
    rig.changes->clear();
    const qint64 spent = cpuOfWaitingASecond();
    QVERIFY2(rests(spent, idle), qPrintable(QString("%1 us, idle %2 us").arg(spent).arg(idle)));
    QCOMPARE(rig.changes->size(), 0);
}

QTEST_MAIN(TestPortReturn)
#include "tst_portreturn.moc"
