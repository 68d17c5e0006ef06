// An adapter plugged in while the window runs: its number is given and
// saved (sysfs read, the state file's lock taken, the file fsync'ed) away
// from the window's thread, and saved before the program ends.
#include "files.h"
#include "hotplug.h"
#include "pluggeddevice.h"
#include "portregistry.h"
#include "stderrcapture.h"
#include "windowfixture.h"
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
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
} // namespace

class TestHotPlugScan : public QObject {
    Q_OBJECT
private slots:
    void scanLeavesTheWindowFree();
    void lastScanIsSavedAtTheEnd();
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

QTEST_MAIN(TestHotPlugScan)
#include "tst_hotplugscan.moc"
