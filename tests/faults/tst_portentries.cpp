// QARN5RS_PORTS entries that name no serial line, and entries that are not
// entries at all: the window must list none of them, never block on one,
// and still find the ptys given beside them. A hang shows as the test's
// watchdog firing (QTEST_FUNCTION_TIMEOUT), not as a timed assertion.
#include "portsetup.h"
#include "windowfixture.h"
#include "windowtexts.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// A 4 KB path under dir: one long name, or many short directories.
QString longPath(const QString& dir, bool oneComponent) {
    QString path = dir + u'/';
    while (path.size() < 4096)
        path += oneComponent ? QStringLiteral("a") : QStringLiteral("d/");
    return path.left(4096);
}
} // namespace

class TestPortEntries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void notATty_data();
    void notATty();
    void malformed_data();
    void malformed();

private:
    QTemporaryDir dir_;
};

void TestPortEntries::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(QDir(dir_.path()).mkdir("a directory"));
    QFile file(dir_.filePath("a regular file"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a tty\n") == 10);
    file.close();
    // Nobody reads it: an open for writing alone would wait for a reader.
    QCOMPARE(::mkfifo(QFile::encodeName(dir_.filePath("a fifo")).constData(), 0600), 0);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(s >= 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sock = QFile::encodeName(dir_.filePath("a socket"));
    QVERIFY(size_t(sock.size()) < sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock.constData(), size_t(sock.size()));
    QCOMPARE(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    QCOMPARE(::listen(s, 1), 0); // held open for the whole test
    const QByteArray loop = QFile::encodeName(dir_.filePath("a symlink loop"));
    QCOMPARE(::symlink(loop.constData(), loop.constData()), 0);
    const QByteArray link = QFile::encodeName(dir_.filePath("a link to dev-null"));
    QCOMPARE(::symlink("/dev/null", link.constData()), 0);
}

// In the rows, @DIR@ stands for a scratch directory, @LONG1@, @LONG@ and
// @HUGE@ for long paths, @PTY@ for a pty that exists.
void TestPortEntries::notATty_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("/dev/null") << "/dev/null";
    QTest::newRow("/dev/zero") << "/dev/zero";
    QTest::newRow("a link to dev-null") << "@DIR@/a link to dev-null";
    QTest::newRow("a directory") << "@DIR@/a directory";
    QTest::newRow("the root directory") << "/";
    QTest::newRow("a regular file") << "@DIR@/a regular file";
    QTest::newRow("a FIFO") << "@DIR@/a fifo";
    QTest::newRow("a socket") << "@DIR@/a socket";
    QTest::newRow("a symlink loop") << "@DIR@/a symlink loop";
    QTest::newRow("a path that does not exist") << "@DIR@/no such device";
    QTest::newRow("under a regular file") << "@DIR@/a regular file/tty";
    QTest::newRow("relative") << "no/such/tty";
    QTest::newRow("4 KB, one name") << "@LONG1@";
    QTest::newRow("4 KB, many names") << "@LONG@";
    QTest::newRow("64 KB") << "@HUGE@";
}

// The bad entry on COM1 and on COM16 (probed first and last), a pty on COM2.
void TestPortEntries::notATty() {
    QFETCH(QString, path);
    path.replace("@DIR@", dir_.path());
    path.replace("@LONG1@", longPath(dir_.path(), true));
    path.replace("@LONG@", longPath(dir_.path(), false));
    path.replace("@HUGE@", QString(65536, u'x').prepend(u'/'));
    Pty com2;
    QVERIFY(com2.ok());
    const QString portMap = QStringLiteral("COM1=%1,COM2=%2,COM16=%1").arg(path, com2.slavePath());

    WindowFixture f(portMap.toLocal8Bit());
    f.loadAndShow();
    QCOMPARE(f.ports(), QStringList{"COM2"});
    QCOMPARE(f.recorder.texts(), QStringList{messageText(LineMessage::NoCom1)});
    QVERIFY(!f.comm().PortOpen());

    // Chosen by hand it is refused the same way, and the window goes on.
    f.click("Optcom2");
    QVERIFY(f.comm().PortOpen());
    f.click("Optcom1");
    QCOMPARE(f.recorder.texts(),
             (QStringList{messageText(LineMessage::NoCom1), messageText(LineMessage::NoSuchPort),
                          messageText(LineMessage::NoCom1)}));
    QVERIFY(!f.comm().PortOpen());
    f.click("cmd_port_search");
    QCOMPARE(f.ports(), QStringList{"COM2"});

    // Nothing was written into what the entry names.
    if (QFileInfo(path).isFile()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("not a tty\n"));
    }
}

void TestPortEntries::malformed_data() {
    QTest::addColumn<QString>("portMap");
    QTest::addColumn<QStringList>("listed");
    const QStringList two{"COM2"};
    QTest::newRow("no =") << "COM1,COM2=@PTY@" << two;
    QTest::newRow("no name") << "=@PTY@,COM2=@PTY@" << two;
    QTest::newRow("no device") << "COM1=,COM2=@PTY@" << two;
    QTest::newRow("COM0") << "COM0=@PTY@,COM2=@PTY@" << two;
    QTest::newRow("COM17") << "COM17=@PTY@,COM2=@PTY@" << two;
    QTest::newRow("COM01") << "COM01=@PTY@,COM2=@PTY@" << two;
    QTest::newRow("COM-1") << "COM-1=@PTY@,COM2=@PTY@" << two;
    QTest::newRow("COM+1") << "COM+1=@PTY@,COM2=@PTY@" << two;
    QTest::newRow("COM65537") << "COM65537=@PTY@,COM2=@PTY@" << two;
    QTest::newRow("COM1 with a blank") << "COM 1=@PTY@,COM2=@PTY@" << two;
    QTest::newRow("fullwidth digit") << QString::fromUtf8("COM１=@PTY@,COM2=@PTY@") << two;
    QTest::newRow("COMx") << "COMx=@PTY@,COM2=@PTY@" << two;
    QTest::newRow("LPT1") << "LPT1=@PTY@,COM2=@PTY@" << two;
    QTest::newRow("given twice: the first wins") << "COM2=@PTY@,COM2=/dev/null" << two;
    QTest::newRow("given twice: the first fails") << "COM2=/dev/null,COM2=@PTY@" << QStringList{};
    QTest::newRow("empty entries") << ",,COM2=@PTY@,," << two;
    QTest::newRow("blanks around entries") << "  COM2=@PTY@  ,  " << two;
    QTest::newRow("only commas") << ",,,," << QStringList{};
    QTest::newRow("only blanks") << "   " << QStringList{};
    QTest::newRow("= in the path") << "COM2=@PTY@=x" << QStringList{};
    QTest::newRow("4 KB of garbage") << QString(4096, u'=') + ",COM2=@PTY@" << two;
    QTest::newRow("a thousand commas") << QString(1000, u',') + "COM2=@PTY@" << two;
}

// Each bad entry is skipped; the good one beside it still works.
void TestPortEntries::malformed() {
    QFETCH(QString, portMap);
    QFETCH(QStringList, listed);
    Pty pty;
    QVERIFY(pty.ok());
    portMap.replace("@PTY@", pty.slavePath());
    WindowFixture f(portMap.toUtf8());
    f.loadAndShow();
    QCOMPARE(f.ports(), listed);
    QCOMPARE(f.comm().PortOpen(), listed.contains("COM1"));
}

QTEST_MAIN(TestPortEntries)
#include "tst_portentries.moc"
