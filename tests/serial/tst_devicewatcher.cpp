// The device watcher on directories of the test's own, as inotify watches
// /dev where no udevd runs: each kind of change is seen, a burst is one
// change, and nothing is told while nothing happens. A file watched beside
// them (the remote ports'): each way an editor or a shell changes it is
// seen, its directory made later too, and the files beside it are not.
#include "devicewatcher.h"
#include "files.h"
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

class TstDeviceWatcher : public QObject {
    Q_OBJECT
private slots:
    void seesChanges_data();
    void seesChanges();
    void burstIsOneChange();
    void directoriesWatched();
    void udevOrDev();
    void fileChanges_data();
    void fileChanges();
    void fileWatchMovesDown();
};

void TstDeviceWatcher::seesChanges_data() {
    QTest::addColumn<QString>("change");
    for (const char* change : {"node made", "node removed", "link made", "renamed in",
                               "renamed out", "mode changed", "nothing"})
        QTest::newRow(change) << QString(change);
}

void TstDeviceWatcher::seesChanges() {
    QFETCH(QString, change);
    QTemporaryDir dir, beside;
    QVERIFY(dir.isValid() && beside.isValid());
    const QString node = dir.filePath("ttyUSB0");
    const QString outside = beside.filePath("ttyUSB1");
    if (change != "node made" && change != "link made" && change != "renamed in")
        QVERIFY(putFile(node, {}));
    QVERIFY(putFile(outside, {}));
    DeviceWatcher watcher(false, {dir.path()});
    QSignalSpy changed(&watcher, &DeviceWatcher::changed);

    const QByteArray n = QFile::encodeName(node), o = QFile::encodeName(outside);
    if (change == "node made") QVERIFY(putFile(node, {}));
    if (change == "node removed") QVERIFY(QFile::remove(node));
    if (change == "link made") QCOMPARE(::symlink("/dev/null", n.constData()), 0);
    if (change == "renamed in") QCOMPARE(::rename(o.constData(), n.constData()), 0);
    if (change == "renamed out") QCOMPARE(::rename(n.constData(), o.constData()), 0);
    if (change == "mode changed") QCOMPARE(::chmod(n.constData(), 0600), 0);
    // A change elsewhere is not ours.
    if (change == "nothing") QVERIFY(putFile(beside.filePath("ttyUSB2"), {}));

    const int expected = change == "nothing" ? 0 : 1;
    if (expected) QTRY_COMPARE(changed.size(), 1);
    QTest::qWait(3 * DeviceWatcher::kSettleMsec);
    QCOMPARE(changed.size(), expected);
}

// A device brings a node and its links, udev a mode a moment later: one
// rescan for the lot, kSettleMsec after the first.
void TstDeviceWatcher::burstIsOneChange() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    DeviceWatcher watcher(false, {dir.path()});
    QSignalSpy changed(&watcher, &DeviceWatcher::changed);
    QElapsedTimer since;
    since.start();
    for (int i = 0; i < 20; ++i)
        QVERIFY(putFile(dir.filePath(QStringLiteral("ttyACM%1").arg(i)), {}));
    QTRY_COMPARE(changed.size(), 1);
    QVERIFY(since.elapsed() >= DeviceWatcher::kSettleMsec);
    QTest::qWait(3 * DeviceWatcher::kSettleMsec);
    QCOMPARE(changed.size(), 1);
    // The next burst is told again.
    QVERIFY(QFile::remove(dir.filePath("ttyACM0")));
    QTRY_COMPARE(changed.size(), 2);
}

// /dev is watched as any directory (devtmpfs needs no udevd); one that is
// not there is left out, quietly.
void TstDeviceWatcher::directoriesWatched() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath("no-such-dir");
    DeviceWatcher watcher(false, {QStringLiteral("/dev"), dir.path(), missing, dir.path()});
    QCOMPARE(watcher.watching(), (QStringList{"/dev", dir.path()}));
}

// udev's monitor starts whether or not udevd runs (it then hears nothing);
// where the netlink socket is refused, /dev is watched instead.
void TstDeviceWatcher::udevOrDev() {
    DeviceWatcher watcher(true, {});
    const QStringList watching = watcher.watching();
    QVERIFY2(watching == QStringList{"udev"} || watching == QStringList{"/dev"},
             qPrintable(watching.join(u' ')));
}

void TstDeviceWatcher::fileChanges_data() {
    QTest::addColumn<QString>("change");
    for (const char* change :
         {"made", "written in place", "replaced by rename", "renamed away", "removed",
          "mode changed", "directory removed", "another file beside", "nothing"})
        QTest::newRow(change) << QString(change);
}

void TstDeviceWatcher::fileChanges() {
    QFETCH(QString, change);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath("qarn5rs"), file = config + "/remote";
    QVERIFY(QDir().mkpath(config));
    if (change != "made") QVERIFY(putFile(file, "COM6 rfc2217://a:1\n"));
    DeviceWatcher watcher(false, {});
    watcher.watchFile(file);
    QCOMPARE(watcher.fileWatching(), config);
    QSignalSpy changed(&watcher, &DeviceWatcher::changed);

    const QByteArray f = QFile::encodeName(file);
    if (change == "made") QVERIFY(putFile(file, {}));
    if (change == "written in place") {
        QFile out(file);
        QVERIFY(out.open(QIODevice::Append));
        QVERIFY(out.write("COM7 rfc2217://b:2\n") > 0);
    }
    if (change == "replaced by rename") {
        QVERIFY(putFile(config + "/.remote.new", "COM7 rfc2217://b:2\n"));
        QCOMPARE(::rename(QFile::encodeName(config + "/.remote.new").constData(), f.constData()),
                 0);
    }
    if (change == "renamed away")
        QCOMPARE(::rename(f.constData(), QFile::encodeName(file + '~').constData()), 0);
    if (change == "removed") QVERIFY(QFile::remove(file));
    if (change == "mode changed") QCOMPARE(::chmod(f.constData(), 0600), 0);
    if (change == "directory removed") QVERIFY(QDir(config).removeRecursively());
    // An editor's swap file is not the file.
    if (change == "another file beside") QVERIFY(putFile(config + "/.remote.swp", "x"));

    const int expected = change == "another file beside" || change == "nothing" ? 0 : 1;
    if (expected) QTRY_COMPARE(changed.size(), 1);
    QTest::qWait(3 * DeviceWatcher::kSettleMsec);
    QCOMPARE(changed.size(), expected);
}

// No directory for the file yet: the nearest one above it is watched, and
// the watch moves down as they are made; the file made with its directory
// is a change. Removed again, the watch moves back up.
void TstDeviceWatcher::fileWatchMovesDown() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath("config"), own = config + "/qarn5rs";
    DeviceWatcher watcher(false, {});
    watcher.watchFile(own + "/remote");
    QCOMPARE(watcher.fileWatching(), dir.path());
    QSignalSpy changed(&watcher, &DeviceWatcher::changed);
    QVERIFY(QDir().mkdir(config));
    QTRY_COMPARE(watcher.fileWatching(), config);
    // Made with the file in it before the watch could reach it.
    QVERIFY(QDir().mkdir(own + ".new"));
    QVERIFY(putFile(own + ".new/remote", "COM6 rfc2217://a:1\n"));
    QCOMPARE(
        ::rename(QFile::encodeName(own + ".new").constData(), QFile::encodeName(own).constData()),
        0);
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(watcher.fileWatching(), own);
    QVERIFY(putFile(own + "/remote", "COM7 rfc2217://b:2\n"));
    QTRY_COMPARE(changed.size(), 2);
    QVERIFY(QDir(config).removeRecursively());
    QTRY_COMPARE(watcher.fileWatching(), dir.path());
    QTRY_COMPARE(changed.size(), 3);
    // A directory made above, but not on the way, moves nothing.
    QVERIFY(QDir().mkdir(dir.filePath("other")));
    QTest::qWait(3 * DeviceWatcher::kSettleMsec);
    QCOMPARE(watcher.fileWatching(), dir.path());
    QCOMPARE(changed.size(), 3);
}

QTEST_GUILESS_MAIN(TstDeviceWatcher)
#include "tst_devicewatcher.moc"
