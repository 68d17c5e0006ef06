// Exclusive use against a second process, each way: a terminal program's
// flock, a UUCP lock file, and a second instance of ours.
#include "commerror.h"
#include "serialcomm.h"
#include "serialtestutil.h"
#include "testprocess.h"
#include "uucplock.h"
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <unistd.h>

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

void TstSerialExclusive::uucpLockFile_data() {
    QTest::addColumn<bool>("alive");
    QTest::addColumn<bool>("binary");
    QTest::newRow("live pid as text") << true << false;
    QTest::newRow("live pid as int") << true << true;
    QTest::newRow("dead pid") << false << false;
}

// A lock file naming a live process keeps us out and stays where it is.
void TstSerialExclusive::uucpLockFile() {
    QFETCH(bool, alive);
    QFETCH(bool, binary);
    if (!QFileInfo(QStringLiteral("/var/lock")).isWritable()) QSKIP("/var/lock not writable");
    Pty pty;
    QVERIFY(pty.ok());
    TestProcess holder;
    holder.start("sleep", {"300"});
    QVERIFY(holder.waitForStarted(30000));
    const qint32 pid = qint32(holder.processId());
    if (!alive) {
        holder.kill();
        QVERIFY(holder.waitForFinished(30000));
    }
    QByteArray content = binary ? QByteArray(reinterpret_cast<const char*>(&pid), sizeof pid)
                                : QByteArray::number(pid).rightJustified(10, ' ') + '\n';
    const QString lockPath = uucplock::lockPath(pty.slavePath());
    QFile lock(lockPath);
    QVERIFY2(!lock.exists(), qPrintable(lockPath));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    QCOMPARE(lock.write(content), content.size());
    lock.close();
    const auto cleanup = qScopeGuard([&] {
        QFile::remove(lockPath);
        holder.kill();
        holder.waitForFinished(30000);
    });

    SerialComm com(mapOnto({{1, &pty}}));
    const int code = thrownCode([&] { com.setPortOpen(true); });
    QCOMPARE(code, alive ? int(CommError::InUse) : -1);
    QCOMPARE(com.PortOpen(), !alive);
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QCOMPARE(lock.readAll(), content); // never removed, never rewritten
}

void TstSerialExclusive::lockFileContents_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("pid");
    const qint32 binaryPid = 2613; // 35 0A 00 00: a newline inside the int
    QTest::newRow("%10d") << QByteArray("     12345\n") << qint64(12345);
    QTest::newRow("no newline") << QByteArray("777") << qint64(777);
    QTest::newRow("three lines") << QByteArray("4242\nprog\nhost\n") << qint64(4242);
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
