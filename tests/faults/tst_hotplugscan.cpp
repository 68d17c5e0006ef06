// An adapter plugged in while the window runs: its number is given and
// saved (sysfs read, the state file's lock taken, the file fsync'ed) away
// from the window's thread, and saved before the program ends, by a quit
// signal too.
#include "files.h"
#include "hotplug.h"
#include "pluggeddevice.h"
#include "portregistry.h"
#include "stderrcapture.h"
#include "testprocess.h"
#include "windowfixture.h"
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {
// A sysfs tree and a dev directory with nothing plugged in, the state
// directory made, the window on the map they give and its hot-plug watch.
struct Machine {
    QTemporaryDir dir;
    FakeSysfs sys{dir.filePath("sys")};
    QString dev = dir.filePath("dev");
    QString state = dir.filePath("state/qarn5rs");
    PortRegistry registry{sys.root(), dev, state + "/ports"};
    std::unique_ptr<WindowFixture> f;
    std::unique_ptr<HotPlug> hotplug;
    std::unique_ptr<QSignalSpy> changes;

    bool start() {
        if (!dir.isValid() || !QDir().mkpath(dev) || !QDir().mkpath(state)) return false;
        f = std::make_unique<WindowFixture>(registry.scan());
        hotplug = std::make_unique<HotPlug>(f->comm(), f->view(), registry, true);
        changes = std::make_unique<QSignalSpy>(&hotplug->watcher(), &DeviceWatcher::changed);
        f->loadAndShow();
        return !QTest::currentTestFailed();
    }
    // The adapter in the tree and its node in dev; true once the watcher
    // has told of it (and so the scan has started).
    bool plug() {
        plugAdapter(sys, "1-1", "FTNEW");
        return putFile(dev + "/ttyUSB0", {}) &&
               QTest::qWaitFor([&] { return !changes->isEmpty(); }, 10000);
    }
    // An flock on the state directory, as another instance's numbering holds it.
    int lockState() const {
        const int fd = ::open(QFile::encodeName(state).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? fd : -1;
    }
};

// Whether process pid runs a thread of that name, and whether it watches a
// directory with inotify.
bool runs(qint64 pid, const QByteArray& thread) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (fileContent(tasks + u'/' + task + QStringLiteral("/comm")).trimmed() == thread) return true;
    return false;
}
bool watches(qint64 pid) {
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::System))
        if (QFileInfo(fds + u'/' + fd).symLinkTarget().endsWith(QLatin1String("inotify"))) return true;
    return false;
}
} // namespace

class TestHotPlugScan : public QObject {
    Q_OBJECT
private slots:
    void scanLeavesTheWindowFree();
    void lastScanIsSavedAtTheEnd();
    void quitSignalWaitsForTheScan();
};

// While another instance holds the state file's lock, the window goes on:
// here its own timer lets the lock go. Were the scan on its thread, the
// timer would wait out the lock's whole wait, and the scan say so.
void TestHotPlugScan::scanLeavesTheWindowFree() {
    Machine m;
    QVERIFY(m.start());
    const int fd = m.lockState();
    QVERIFY(fd >= 0);
    StderrCapture capture;
    QVERIFY(m.plug());
    QTimer::singleShot(200, [fd] { ::close(fd); });
    QTRY_COMPARE_WITH_TIMEOUT(m.f->comm().portMap().path(5), m.dev + "/ttyUSB0", 10000);
    QVERIFY2(capture.lines().isEmpty(), qPrintable(capture.lines().join(u'\n')));
    QVERIFY(fileContent(m.state + "/ports").contains(" 0403:6001 FTNEW\n"));
}

// The window closed while the scan waits for the lock: the number it gives
// is in the file once the hot-plug watch has ended.
void TestHotPlugScan::lastScanIsSavedAtTheEnd() {
    Machine m;
    QVERIFY(m.start());
    const int fd = m.lockState();
    QVERIFY(fd >= 0);
    std::thread release([fd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(fd);
    });
    const bool plugged = m.plug();
    m.hotplug.reset();
    release.join();
    QVERIFY(plugged);
    QVERIFY(fileContent(m.state + "/ports").contains(" 0403:6001 FTNEW\n"));
}

// The program itself, ended by SIGTERM while a scan waits for the lock:
// the scan is let finish before the signal ends the program.
void TestHotPlugScan::quitSignalWaitsForTheScan() {
    Machine m;
    QVERIFY(m.dir.isValid() && QDir().mkpath(m.dev));
    TestProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QARN5RS_SYSFS", m.sys.root());
    env.insert("QARN5RS_DEV", m.dev);
    env.insert("XDG_STATE_HOME", m.dir.filePath("state"));
    env.remove("QARN5RS_PORTS");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QARN5RS_BIN), {});
    QVERIFY(program.waitForStarted(30000));
    const qint64 pid = program.processId();
    // Its hot-plug watch is made once the window is.
    QTRY_VERIFY_WITH_TIMEOUT(watches(pid), 120000);
    QVERIFY(QDir().mkpath(m.state));
    const int fd = m.lockState();
    QVERIFY(fd >= 0);
    plugAdapter(m.sys, "1-1", "FTNEW");
    QVERIFY(putFile(m.dev + "/ttyUSB0", {}));
    // The scan's thread, waiting for the lock.
    QTRY_VERIFY_WITH_TIMEOUT(runs(pid, "port scan"), 10000);
    QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    QVERIFY(!program.waitForFinished(300));
    ::close(fd);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), SIGTERM);
    QVERIFY(fileContent(m.state + "/ports").contains(" 0403:6001 FTNEW\n"));
}

QTEST_MAIN(TestHotPlugScan)
#include "tst_hotplugscan.moc"
