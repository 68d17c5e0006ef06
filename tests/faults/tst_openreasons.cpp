// Why a port did not open, where the operator looks for it: the option's
// tooltip (and the list item's), and one line on standard error for each
// refused open. Discovery's probe of a number with nothing behind it says
// nothing; the message boxes stay as they are.
#include "files.h"
#include "openreason.h"
#include "stderrcapture.h"
#include "testprocess.h"
#include "unclaimedpty.h"
#include "uucplock.h"
#include "windowfixture.h"
#include "windowtexts.h"
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cstdio>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A link to sleep whose name holds an escape sequence that would retitle
// a terminal, and a line break that would forge a line of ours.
QString oddlyNamed(const QTemporaryDir& dir) {
    const QString link = dir.filePath(QString::fromLatin1("\x1b]2;pwn\x07\nfake"));
    return QFile::link(QStandardPaths::findExecutable("sleep"), link) ? link : QString();
}

// The program's name as our texts show it.
QString shownAs(const QString& program) {
    const QString name = QFileInfo(program).fileName();
    return name.startsWith(u'\x1b') ? QStringLiteral("\\x1b]2;pwn\\x07\\x0afake") : name;
}

QString groupAdvice(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || st.st_gid == 0) return {};
    const group* g = ::getgrgid(st.st_gid);
    return g ? QStringLiteral(": the device is for group %1; join it (sudo adduser $USER %1) "
                              "and log in again")
                   .arg(QString::fromLocal8Bit(g->gr_name))
             : QString();
}
} // namespace

class TestOpenReasons : public QObject {
    Q_OBJECT
private slots:
    void reasonGiven_data();
    void reasonGiven();
    void listedPortThenHeld();
    void permissionAdviceAsInReadme();
    void deviceInTooltips();
};

void TestOpenReasons::reasonGiven_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing node") << "missing";
    QTest::newRow("no permission") << "permission";
    QTest::newRow("flock held") << "flock";
    QTest::newRow("live lock file") << "lock";
    QTest::newRow("live lock file, control characters in the name") << "lock, odd name";
    QTest::newRow("flock held, control characters in the name") << "flock, odd name";
    QTest::newRow("a FIFO at the lock name") << "fifo";
    QTest::newRow("not a tty: /dev/null") << "devnull";
    QTest::newRow("not a tty: a file") << "file";
    QTest::newRow("not a serial device: /dev/ptmx") << "ptmx";
    QTest::newRow("not a serial device: a link to /dev/ptmx") << "ptmx link";
}

// COM3 is the case; COM1 a free pty, so that the fallback opens it quietly.
void TestOpenReasons::reasonGiven() {
    QFETCH(QString, kind);
    Pty com1;
    const auto unclaimed = unclaimedPty();
    QVERIFY(com1.ok() && unclaimed);
    Pty& pty = *unclaimed;
    QTemporaryDir dir;
    TestProcess holder;
    QString path = pty.slavePath();
    QString why;
    QString lockFile;
    if (kind == "missing") {
        path = dir.filePath("ttyGONE");
        why = "not there";
    } else if (kind == "permission") {
        if (::geteuid() == 0) QSKIP("root opens any device; the suite's unprivileged run has it");
        // Owner may not, group may: the advice names the group.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0060), 0);
        why = "permission denied" + groupAdvice(path);
    } else if (kind.startsWith("flock")) {
        // The kernel names a process after the file it was started as.
        const QString sleep = kind.endsWith("odd name") ? oddlyNamed(dir) : QStringLiteral("sleep");
        holder.start("flock", {"--no-fork", path, sleep, "60"});
        // Named after it once flock holds the lock and has exec'd it.
        QTRY_COMPARE(uucplock::programOf(holder.processId()), QFileInfo(sleep).fileName());
        why = QStringLiteral("held by another program: %1 (pid %2)")
                  .arg(shownAs(sleep))
                  .arg(holder.processId());
    } else if (kind.startsWith("lock") || kind == "fifo") {
        const QStringList dirs = uucplock::lockDirs();
        if (dirs.isEmpty() || !QFileInfo(dirs.first()).isWritable())
            QSKIP("no lock directory we may write");
        lockFile = uucplock::lockPath(path, dirs.first());
        if (kind == "fifo") {
            // Anyone may make one there: a read of it waits for a writer.
            QCOMPARE(::mkfifo(QFile::encodeName(lockFile).constData(), 0644), 0);
            why = QStringLiteral("held: %1 is a FIFO, not a lock file").arg(lockFile);
        } else {
            const QString sleep = kind.endsWith("odd name") ? oddlyNamed(dir) : "sleep";
            holder.start(sleep, {"60"});
            QVERIFY(holder.waitForExec());
            QVERIFY(putFile(lockFile,
                            QByteArray::number(holder.processId()).rightJustified(10, ' ') + '\n'));
            why = QStringLiteral("held by another program: %1 (pid %2), lock file %3")
                      .arg(shownAs(sleep))
                      .arg(holder.processId())
                      .arg(lockFile);
        }
    } else if (kind.startsWith("ptmx")) {
        path = "/dev/ptmx";
        if (kind == "ptmx link") {
            path = dir.filePath("ttyPTMX");
            QVERIFY(QFile::link("/dev/ptmx", path));
        }
        why = "not a serial device";
    } else if (kind == "devnull") {
        path = "/dev/null";
        why = "not a serial device";
    } else if (kind == "file") {
        path = dir.filePath("plain");
        QVERIFY(putFile(path, "not a tty"));
        why = "not a serial device";
    }
    const auto cleanup = qScopeGuard([&] {
        if (!lockFile.isEmpty()) ::unlink(QFile::encodeName(lockFile).constData());
    });
    const QString line = "qarn5rs: COM3 " + path + ": " + why;

    PortMap map = mapOnto({{1, &com1}});
    map.set(3, path);
    WindowFixture f(map);
    StderrCapture err;
    f.loadAndShow();
    QCOMPARE(f.ports(), QStringList{"COM1"});
    // Discovery: a number with no device is no news; anything else is.
    QCOMPARE(err.lines(), kind == "missing" ? QStringList() : QStringList{line});
    const QString tip = path + u'\n' + why;
    QCOMPARE(f.button("Optcom3")->toolTip(), tip);

    f.click("Optcom3");
    QCOMPARE(f.recorder.texts(), QStringList{messageText(LineMessage::NoSuchPort)});
    QCOMPARE(err.lines().size(), kind == "missing" ? 1 : 2);
    QCOMPARE(err.lines().last(), line);
    QCOMPARE(f.button("Optcom3")->toolTip(), tip);
    QVERIFY(f.comm().PortOpen()); // COM1 again, and nothing said about it
    QCOMPARE(f.button("Optcom1")->toolTip(), com1.slavePath());
}

// A port that was found, then taken by another program: its list item says
// so too, until it opens again.
void TestOpenReasons::listedPortThenHeld() {
    Pty com1, com3;
    QVERIFY(com1.ok() && com3.ok());
    WindowFixture f({{1, &com1}, {3, &com3}});
    StderrCapture err;
    f.loadAndShow();
    QCOMPARE(f.ports(), (QStringList{"COM1", "COM3"}));
    auto* list = f.find<QListWidget>("list_port");
    QCOMPARE(list->item(1)->toolTip(), com3.slavePath());
    {
        TestProcess holder;
        holder.start("flock", {"--no-fork", com3.slavePath(), "-c", "echo locked; exec sleep 60"});
        QVERIFY(holder.waitForReadyRead(30000));
        // Named sleep only once the shell has exec'd it, after saying "locked".
        QTRY_COMPARE(uucplock::programOf(holder.processId()), QStringLiteral("sleep"));
        f.click("Optcom3");
        const QString tip =
            com3.slavePath() +
            QStringLiteral("\nheld by another program: sleep (pid %1)").arg(holder.processId());
        QCOMPARE(list->item(1)->toolTip(), tip);
        QCOMPARE(f.button("Optcom3")->toolTip(), tip);
        QCOMPARE(err.lines().size(), 1);
    }
    f.click("Optcom3");
    QVERIFY(f.comm().PortOpen());
    QCOMPARE(f.comm().CommPort(), short(3));
    QCOMPARE(list->item(1)->toolTip(), com3.slavePath());
    QCOMPARE(f.button("Optcom3")->toolTip(), com3.slavePath());
    QCOMPARE(err.lines().size(), 1);
}

// The hint names the command the README gives, for the README's group.
void TestOpenReasons::permissionAdviceAsInReadme() {
    const group* dialout = ::getgrnam("dialout");
    const gid_t gid = ::getegid() != 0 ? ::getegid() : dialout ? dialout->gr_gid : 0;
    if (gid == 0) QSKIP("no group but root's to give a file to");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString node = dir.filePath("ttyUSB0");
    QVERIFY(putFile(node, {}));
    const QByteArray name = QFile::encodeName(node);
    QCOMPARE(::chown(name.constData(), uid_t(-1), gid), 0);
    QCOMPARE(::chmod(name.constData(), 0660), 0);
    const QString group = QString::fromLocal8Bit(::getgrgid(gid)->gr_name);
    const QString why = permissionWhy(node);
    QCOMPARE(why, "permission denied" + groupAdvice(node));
    const QRegularExpressionMatch command =
        QRegularExpression(QStringLiteral("\\((sudo [^)]*)\\)")).match(why);
    QVERIFY2(command.hasMatch(), qPrintable(why));
    const QString forDialout = command.captured(1).replace(group, QStringLiteral("dialout"));
    const QString readme = QString::fromUtf8(fileContent(QStringLiteral(QARN5RS_README)));
    QVERIFY2(readme.contains(u'`' + forDialout + u'`'), qPrintable(forDialout));
}

// A port the registry knows the device of: its product and serial number
// stand between the path and the reason, in the option's and list item's tips.
void TestOpenReasons::deviceInTooltips() {
    Pty com1, com5;
    QVERIFY(com1.ok() && com5.ok());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString plain = dir.filePath("plain");
    QVERIFY(putFile(plain, "not a tty"));
    PortMap map = mapOnto({{1, &com1}});
    PortEntry adapter;
    adapter.path = com5.slavePath();
    adapter.identity = "0403:6001 A1";
    adapter.serial = "A1";
    adapter.product = "FT232R USB UART";
    map.set(5, adapter);
    PortEntry other;
    other.path = plain;
    other.identity = "067b:2303 usb-0000:00:14.0-2:1.0";
    other.manufacturer = "Prolific";
    map.set(6, other);
    WindowFixture f(map);
    StderrCapture err;
    f.loadAndShow();
    QCOMPARE(f.ports(), (QStringList{"COM1", "COM5"}));
    const QString tip5 = com5.slavePath() + "\nFT232R USB UART, serial number A1";
    QCOMPARE(f.button("Optcom5")->toolTip(), tip5);
    QCOMPARE(f.find<QListWidget>("list_port")->item(1)->toolTip(), tip5);
    QCOMPARE(f.button("Optcom6")->toolTip(), plain + "\nProlific\nnot a serial device");
    QCOMPARE(err.lines(), QStringList{"qarn5rs: COM6 " + plain + ": not a serial device"});
}

QTEST_MAIN(TestOpenReasons)
#include "tst_openreasons.moc"
