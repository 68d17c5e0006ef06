// Exclusive use against a second process, each way: a terminal program's
// flock, UUCP lock files (theirs and ours, and a terminal program that
// keeps to them), and a second instance of ours.
#include "commerror.h"
#include "files.h"
#include "minicom.h"
#include "serialcomm.h"
#include "serialtestutil.h"
#include "testprocess.h"
#include "unclaimedpty.h"
#include "ownlock.h"
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// A helper process that answers one line and then holds what it took.
struct Helper {
    TestProcess process;
    QByteArray answer;
    bool start(const QStringList& args) {
        process.start(SERIAL_HELPER, args);
        if (!process.waitForStarted(30000)) return false;
        while (!process.canReadLine())
            if (!process.waitForReadyRead(30000)) return false;
        answer = process.readLine().trimmed();
        return true;
    }
    ~Helper() {
        process.closeWriteChannel();
        if (!process.waitForFinished(30000)) process.kill();
    }
};

QByteArray errorAnswer(CommError::Code code) {
    return "error " + QByteArray::number(int(code));
}
} // namespace

class TstSerialExclusive : public QObject {
    Q_OBJECT
private slots:
    void otherHoldsFlock();
    void weHoldFlock();
    void picocomEachWay();
    void secondInstanceEachWay();
    void uucpLockFile_data();
    void uucpLockFile();
    void ownLockFile();
    void ownLockReplacedByAnother();
    void lockRace_data();
    void lockRace();
    void lockDirectories_data();
    void lockDirectories();
    void lockNames_data();
    void lockNames();
    void minicomEachWay();
    void lockFileContents_data();
    void lockFileContents();
};

void TstSerialExclusive::otherHoldsFlock() {
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm com(mapOnto({{1, &pty}}));
    {
        Helper other;
        QVERIFY(other.start({"flock", pty.slavePath()}));
        QCOMPARE(other.answer, QByteArray("locked"));
        QCOMPARE(thrownCode([&] { com.setPortOpen(true); }), int(CommError::InUse));
        QVERIFY(!com.PortOpen());
    }
    com.setPortOpen(true); // free again once the other program let go
    QVERIFY(com.PortOpen());
}

void TstSerialExclusive::weHoldFlock() {
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm com(mapOnto({{1, &pty}}));
    com.setPortOpen(true);
    {
        Helper other;
        QVERIFY(other.start({"flock", pty.slavePath()}));
        QCOMPARE(other.answer, QByteArray("busy"));
    }
    com.setPortOpen(false);
    Helper other;
    QVERIFY(other.start({"flock", pty.slavePath()}));
    QCOMPARE(other.answer, QByteArray("locked"));
}

// A real terminal program, where one is installed, each way.
void TstSerialExclusive::picocomEachWay() {
    const QString picocom = QStandardPaths::findExecutable("picocom");
    if (picocom.isEmpty()) QSKIP("picocom not installed");
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm com(mapOnto({{1, &pty}}));
    com.setPortOpen(true);
    const QStringList briefly{"--noreset", "--exit-after", "300", pty.slavePath()};
    TestProcess refused;
    refused.start(picocom, briefly);
    QVERIFY(refused.waitForFinished(30000));
    QVERIFY(refused.exitCode() != 0);
    QVERIFY(com.PortOpen());
    com.setPortOpen(false);

    TestProcess holder;
    holder.setProcessChannelMode(QProcess::MergedChannels);
    holder.start(picocom, {"--noreset", "--exit-after", "60000", pty.slavePath()});
    QByteArray said;
    while (!said.contains("Terminal ready") && holder.waitForReadyRead(30000))
        said += holder.readAll();
    QVERIFY2(said.contains("Terminal ready"), said.constData());
    QCOMPARE(thrownCode([&] { com.setPortOpen(true); }), int(CommError::InUse));
    QVERIFY(!com.PortOpen());
    holder.kill();
    QVERIFY(holder.waitForFinished(30000));
    com.setPortOpen(true);
    QVERIFY(com.PortOpen());
}

void TstSerialExclusive::secondInstanceEachWay() {
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm com(mapOnto({{1, &pty}}));
    {
        Helper other;
        QVERIFY(other.start({"open", pty.slavePath()}));
        QCOMPARE(other.answer, QByteArray("open"));
        QCOMPARE(thrownCode([&] { com.setPortOpen(true); }), int(CommError::InUse));
        QVERIFY(!com.PortOpen());
    }
    com.setPortOpen(true);
    Helper other;
    QVERIFY(other.start({"open", pty.slavePath()}));
    QCOMPARE(other.answer, errorAnswer(CommError::InUse));
    QVERIFY(com.PortOpen());
}

namespace {
QByteArray ours() {
    return uucplock::ownLockText();
}

bool writeLock(const QString& path, const QByteArray& content) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::NewOnly) && f.write(content) == content.size();
}
} // namespace

void TstSerialExclusive::uucpLockFile_data() {
    // "live", "dead", "dead, text after" (as some programs write it), "none"
    // (names no pid), or "our pid" (a predecessor's in a pid namespace)
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<bool>("underDevice"); // the resolved device's name, not the link's
    for (bool underDevice : {false, true}) {
        const char* name = underDevice ? "device's name" : "link's name";
        QTest::addRow("live pid as text, %s", name) << "live" << false << underDevice;
        QTest::addRow("live pid as int, %s", name) << "live" << true << underDevice;
        QTest::addRow("dead pid, %s", name) << "dead" << false << underDevice;
        QTest::addRow("dead pid, text after, %s", name) << "dead, text after" << false << underDevice;
        QTest::addRow("our pid, not our lock, %s", name) << "our pid" << false << underDevice;
        QTest::addRow("no pid, %s", name) << "none" << false << underDevice;
    }
}

// The port is reached through a symbolic link, as /dev/serial/by-id is, and
// other programs lock it under either name. A lock naming a live process, or
// naming none, keeps us out and stays as it is; a dead one is replaced by
// ours while the port is open, and ours goes with the close.
void TstSerialExclusive::uucpLockFile() {
    QFETCH(QString, owner);
    QFETCH(bool, binary);
    QFETCH(bool, underDevice);
    const QString lockDir = ourLockDir();
    if (lockDir.isEmpty()) QSKIP("no lock directory we may write");
    const auto unclaimed = unclaimedPty();
    QVERIFY(unclaimed);
    Pty& pty = *unclaimed;
    QTemporaryDir links;
    // Named after this process: the lock's name is the link's, in a directory all share.
    const QString link = links.filePath(QStringLiteral("qarn5rs-link-%1").arg(::getpid()));
    QVERIFY(QFile::link(pty.slavePath(), link));
    TestProcess holder;
    holder.start("sleep", {"300"});
    QVERIFY(holder.waitForExec());
    const bool replaced = owner != "live" && owner != "none";
    const qint32 pid = owner == "our pid" ? qint32(::getpid()) : qint32(holder.processId());
    if (owner.startsWith("dead")) {
        holder.kill();
        QVERIFY(holder.waitForFinished(30000));
    }
    QByteArray content = owner == "none" ? QByteArray()
                         : binary ? QByteArray(reinterpret_cast<const char*>(&pid), sizeof pid)
                                  : QByteArray::number(pid).rightJustified(10, ' ') + '\n';
    if (owner == "dead, text after") content.replace('\n', " minicom user\n");
    const QString theirs = uucplock::lockPath(underDevice ? pty.slavePath() : link, lockDir);
    const QString other = uucplock::lockPath(underDevice ? link : pty.slavePath(), lockDir);
    QVERIFY2(!QFileInfo::exists(theirs) && !QFileInfo::exists(other), qPrintable(theirs));
    const auto cleanup = qScopeGuard([&] {
        QFile::remove(theirs);
        QFile::remove(other);
    });
    QVERIFY(writeLock(theirs, content));

    PortMap map;
    map.set(1, link);
    SerialComm com(map);
    const QString why = thrownWhy([&] { com.setPortOpen(true); });
    if (replaced) {
        QCOMPARE(why, QStringLiteral("<opened>"));
        QCOMPARE(fileContent(theirs), ours());
        QCOMPARE(fileContent(other), ours());
        com.setPortOpen(false);
        QVERIFY(!QFileInfo::exists(theirs));
        QVERIFY(!QFileInfo::exists(other));
        return;
    }
    QVERIFY(!com.PortOpen());
    QVERIFY2(why.startsWith("held by another program") && why.contains(theirs), qPrintable(why));
    if (owner == "live")
        QVERIFY2(why.contains(QStringLiteral("sleep (pid %1)").arg(pid)), qPrintable(why));
    QCOMPARE(fileContent(theirs), content); // never removed, never rewritten
    QVERIFY(!QFileInfo::exists(other));     // and none of ours beside it
}

// While open we hold "%10d\n" with our pid under every name of the port;
// another process then stays out; the close, and a hang-up, remove ours,
// but only while it still names us.
void TstSerialExclusive::ownLockFile() {
    const QString lockDir = ourLockDir();
    if (lockDir.isEmpty()) QSKIP("no lock directory we may write");
    const auto unclaimed = unclaimedPty();
    QVERIFY(unclaimed);
    Pty& pty = *unclaimed;
    QTemporaryDir links;
    const QString link = links.filePath(QStringLiteral("qarn5rs-own-%1").arg(::getpid()));
    QVERIFY(QFile::link(pty.slavePath(), link));
    const QStringList files{uucplock::lockPath(pty.slavePath(), lockDir),
                            uucplock::lockPath(link, lockDir)};
    PortMap map;
    map.set(1, link);
    SerialComm com(map);
    com.setPortOpen(true);
    for (const QString& file : files) {
        QCOMPARE(fileContent(file), ours());
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(file).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0644));
    }
    {
        Helper other; // the same device by its own name: the lock keeps it out
        QVERIFY(other.start({"open", pty.slavePath()}));
        QCOMPARE(other.answer, errorAnswer(CommError::InUse));
    }
    com.setPortOpen(false);
    for (const QString& file : files)
        QVERIFY2(!QFileInfo::exists(file), qPrintable(file));

    // A hang-up closes the port, and ours goes with it.
    com.setPortOpen(true);
    QVERIFY(QFileInfo::exists(files.first()));
    pty.hangUp();
    QTRY_VERIFY(!com.PortOpen());
    for (const QString& file : files)
        QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
}

void TstSerialExclusive::ownLockReplacedByAnother() {
    const QString lockDir = ourLockDir();
    if (lockDir.isEmpty()) QSKIP("no lock directory we may write");
    const auto unclaimed = unclaimedPty();
    QVERIFY(unclaimed);
    Pty& pty = *unclaimed;
    const QString file = uucplock::lockPath(pty.slavePath(), lockDir);
    const auto cleanup = qScopeGuard([&] { QFile::remove(file); });
    SerialComm com(mapOnto({{1, &pty}}));
    com.setPortOpen(true);
    // Someone removed ours and wrote theirs: at our close it is theirs to keep.
    const QByteArray theirs("     99999\n");
    QVERIFY(QFile::remove(file));
    QVERIFY(writeLock(file, theirs));
    com.setPortOpen(false);
    QCOMPARE(fileContent(file), theirs);
}

void TstSerialExclusive::lockRace_data() {
    QTest::addColumn<bool>("staleFirst");
    QTest::newRow("no lock before") << false;
    QTest::newRow("a stale lock before") << true;
}

// Eight processes take the same port's lock at once: exactly one gets it,
// the others are told who has it, and nobody is left with half a file.
void TstSerialExclusive::lockRace() {
    QFETCH(bool, staleFirst);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString device = QStringLiteral("/dev/ttyQARN5RS-race");
    const QString file = uucplock::lockPath(device, dir.path());
    if (staleFirst) {
        const qint64 pid = deadPid();
        QVERIFY(pid > 0);
        QVERIFY(writeLock(file, lockText(pid)));
    }
    std::vector<std::unique_ptr<TestProcess>> racers;
    for (int i = 0; i < 8; ++i) {
        racers.push_back(std::make_unique<TestProcess>());
        racers.back()->start(SERIAL_HELPER, {"lock", device, dir.path()});
        QVERIFY(racers.back()->waitForStarted(30000));
    }
    for (auto& r : racers)
        r->write("go\n");
    QStringList answers;
    QList<qint64> winners;
    for (auto& r : racers) {
        while (!r->canReadLine())
            QVERIFY(r->waitForReadyRead(30000));
        const QString answer = QString::fromLatin1(r->readLine().trimmed());
        answers << answer;
        if (answer == "taken") winners << r->processId();
    }
    QVERIFY2(winners.size() == 1, qPrintable(answers.join(", ")));
    const QByteArray winner = QByteArray::number(winners.first()).rightJustified(10, ' ') + '\n';
    QVERIFY2(fileContent(file).startsWith(winner), fileContent(file).constData());
    for (const QString& answer : std::as_const(answers))
        QVERIFY2(answer == "taken" ||
                     answer.startsWith("held " + QString::number(winners.first()) + '\t'),
                 qPrintable(answers.join(", ")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{uucplock::lockName(device)});
}

void TstSerialExclusive::lockDirectories_data() {
    QTest::addColumn<int>("dir");
    QTest::addColumn<bool>("underDevice");
    QTest::newRow("first directory, link's name") << 0 << false;
    QTest::newRow("first directory, device's name") << 0 << true;
    QTest::newRow("second directory, link's name") << 1 << false;
    QTest::newRow("second directory, device's name") << 1 << true;
}

// /var/lock and /run/lock are one directory here; where they are two, a
// lock in either, under either name, keeps the port.
void TstSerialExclusive::lockDirectories() {
    QFETCH(int, dir);
    QFETCH(bool, underDevice);
    QTemporaryDir a, b, links;
    const QStringList dirs{a.path(), b.path()};
    Pty pty;
    QVERIFY(pty.ok());
    const QString link = links.filePath("by-id-link");
    QVERIFY(QFile::link(pty.slavePath(), link));
    QVERIFY(!uucplock::findHolder(link, dirs));
    const QString file = uucplock::lockPath(underDevice ? pty.slavePath() : link, dirs[dir]);
    QVERIFY(writeLock(file, QByteArray::number(qint64(::getppid())) + '\n'));
    const auto owner = uucplock::findHolder(link, dirs);
    QVERIFY(owner);
    QCOMPARE(owner->lockFile, file);
    QCOMPARE(owner->pid, qint64(::getppid()));
    uucplock::OwnLock lock;
    QVERIFY(lock.acquire(link, dirs));
    QVERIFY(lock.files().isEmpty());
}

void TstSerialExclusive::lockNames_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("name");
    QTest::newRow("pty") << "/dev/pts/3"
                         << "LCK..pts_3";
    QTest::newRow("USB adapter") << "/dev/ttyUSB0"
                                 << "LCK..ttyUSB0";
    QTest::newRow("by-id link") << "/dev/serial/by-id/usb-FTDI_X-if00"
                                << "LCK..serial_by-id_usb-FTDI_X-if00";
    QTest::newRow("outside /dev") << "/tmp/sim/qarn5rs"
                                  << "LCK..qarn5rs";
    QTest::newRow("unclean") << "/dev//pts/./4"
                             << "LCK..pts_4";
}

void TstSerialExclusive::lockNames() {
    QFETCH(QString, device);
    QTEST(uucplock::lockName(device), "name");
}

// minicom, started as a user starts it (without -o), keeps to lock files,
// not to flock: each way, root or not, the lock file is what stops it.
void TstSerialExclusive::minicomEachWay() {
    if (Minicom::binary().isEmpty()) QSKIP("minicom not installed (scripts/deps installs it)");
    const QString lockDir = ourLockDir();
    if (lockDir.isEmpty()) QSKIP("no lock directory we may write");
    const auto unclaimed = unclaimedPty();
    QVERIFY(unclaimed);
    Pty& pty = *unclaimed;
    const QString file = uucplock::lockPath(pty.slavePath(), lockDir);
    QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
    SerialComm com(mapOnto({{1, &pty}}));
    {
        Minicom holder;
        QVERIFY(holder.start(pty.slavePath()));
        QVERIFY2(holder.holdsPort(), holder.screen().constData());
        const QString why = thrownWhy([&] { com.setPortOpen(true); });
        QVERIFY2(why.contains(QStringLiteral("minicom (pid %1)").arg(holder.pid())) &&
                     why.contains(file),
                 qPrintable(why));
        QVERIFY(!com.PortOpen());
        QVERIFY(holder.end());
        QVERIFY(!QFileInfo::exists(file));
    }
    com.setPortOpen(true);
    Minicom refused;
    QVERIFY(refused.start(pty.slavePath()));
    QVERIFY2(refused.waitFor("is locked"), refused.screen().constData());
    QVERIFY(refused.process().waitForFinished(30000));
    QVERIFY(refused.process().exitCode() != 0);
    QVERIFY(com.PortOpen());
    QCOMPARE(fileContent(file), ours());
    com.setPortOpen(false);
    QVERIFY(!QFileInfo::exists(file));
}

void TstSerialExclusive::lockFileContents_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("pid");
    const qint32 binaryPid = 2613; // 35 0A 00 00: a newline inside the int
    QTest::newRow("%10d") << QByteArray("     12345\n") << qint64(12345);
    QTest::newRow("no newline") << QByteArray("777") << qint64(777);
    QTest::newRow("three lines") << QByteArray("4242\nprog\nhost\n") << qint64(4242);
    QTest::newRow("text after the pid") << QByteArray("      4242 minicom user\n") << qint64(4242);
    QTest::newRow("ours: %10d, then QLockFile's fields")
        << QByteArray("      4242\nqarn5rs\nhost\n3d1219c7\n4a4db017-fad5\n") << qint64(4242);
    QTest::newRow("blank lines first") << QByteArray("\n\t 77\n") << qint64(77);
    QTest::newRow("digits then letters") << QByteArray("12ab\n") << qint64(12);
    QTest::newRow("beyond any pid") << QByteArray("99999999999999999999\n") << qint64(0);
    QTest::newRow("binary int") << QByteArray(reinterpret_cast<const char*>(&binaryPid), 4)
                                << qint64(2613);
    QTest::newRow("empty") << QByteArray() << qint64(0);
    QTest::newRow("garbage") << QByteArray("pid?\n") << qint64(0);
    QTest::newRow("zero") << QByteArray("         0\n") << qint64(0);
    QTest::newRow("negative") << QByteArray("        -5\n") << qint64(0);
}

void TstSerialExclusive::lockFileContents() {
    QFETCH(QByteArray, content);
    QTEST(uucplock::pidOf(content), "pid");
}

QTEST_GUILESS_MAIN(TstSerialExclusive)
#include "tst_serialexclusive.moc"
