// What the tty itself holds while SerialComm has it and after, read back
// from the kernel rather than from our object: exclusive mode against
// another, unprivileged process, the line speed, custom rates included, and
// the settings the line had before we opened it, back after we close it;
// and a line that nobody set up before us, made raw.
#include "commerror.h"
#include "linestate.h"
#include "serialcomm.h"
#include "serialtestutil.h"
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <asm/termbits.h>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr uid_t kNobody = 65534;

// How a plain open(2) of path went in a child process that is not root
// (root passes over exclusive mode): 0 opened, else the errno.
// -1 when the child could not be made unprivileged.
int openAsOther(const QString& path) {
    const QByteArray node = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
             ::setresuid(kNobody, kNobody, kNobody) != 0))
            ::_exit(255);
        const int fd = ::open(node.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::_exit(0);
        ::_exit(errno == 0 || errno >= 255 ? 254 : errno);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

// The line speed the kernel holds for the tty, both ways.
struct Speed {
    bool custom; // set as a number, not as one of termios' constants
    speed_t in, out;
};
bool readSpeed(int fd, Speed* s) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return false;
    *s = {(t.c_cflag & CBAUD) == BOTHER, t.c_ispeed, t.c_ospeed};
    return true;
}

// What `stty -g` prints for the tty at path: the operator's view of it.
QString sttySaved(const QString& path) {
    QProcess stty;
    stty.start(QStringLiteral("stty"), {QStringLiteral("-g"), QStringLiteral("-F"), path});
    if (!stty.waitForFinished(10000) || stty.exitCode() != 0) return QStringLiteral("stty failed");
    return QString::fromLocal8Bit(stty.readAllStandardOutput()).trimmed();
}

bool sttySet(const QString& path, const QStringList& args) {
    QProcess stty;
    stty.start(QStringLiteral("stty"), QStringList{QStringLiteral("-F"), path} + args);
    return stty.waitForFinished(10000) && stty.exitStatus() == QProcess::NormalExit &&
           stty.exitCode() == 0;
}

// A rate that termios has no constant for, as a program using termios2 sets it.
bool setCustomRate(int fd, speed_t baud) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = t.c_ospeed = baud;
    return ::ioctl(fd, TCSETS2, &t) == 0;
}
} // namespace

class TstSerialTty : public QObject {
    Q_OBJECT
private slots:
    void exclusiveWhileOpenOnly();
    void speedOnTheTty_data();
    void speedOnTheTty();
    void lineAsFoundAfterClose_data();
    void lineAsFoundAfterClose();
    void rawOnALineLeftCooked();
};

// A program that takes no lock at all is kept out while we hold the port,
// and let in again once we close it, though the tty stays open elsewhere
// (here: the test's own descriptor of the slave).
void TstSerialTty::exclusiveWhileOpenOnly() {
    Pty pty;
    QVERIFY(pty.ok());
    const QByteArray node = QFile::encodeName(pty.slavePath());
    // Open to the other user, so only exclusive mode can refuse it.
    QCOMPARE(::chmod(node.constData(), 0666), 0);
    QCOMPARE(openAsOther(pty.slavePath()), 0);

    SerialComm com(mapOnto({{1, &pty}}));
    com.setPortOpen(true);
    QCOMPARE(openAsOther(pty.slavePath()), EBUSY);
    com.setPortOpen(false);
    QCOMPARE(openAsOther(pty.slavePath()), 0);
    // And again, for a second open and close of the same object.
    com.setPortOpen(true);
    QCOMPARE(openAsOther(pty.slavePath()), EBUSY);
    com.setPortOpen(false);
    QCOMPARE(openAsOther(pty.slavePath()), 0);
}

void TstSerialTty::speedOnTheTty_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("custom");
    QTest::newRow("9600") << "9600,n,8,1" << 9600 << false;
    QTest::newRow("115200") << "115200,n,8,1" << 115200 << false;
    QTest::newRow("250000, no constant") << "250000,n,8,1" << 250000 << true;
    QTest::newRow("31250, no constant") << "31250,n,8,1" << 31250 << true;
    QTest::newRow("1, no constant") << "1,n,8,1" << 1 << true;
}

// Set at open and while open, and a custom rate replaced by a standard one.
void TstSerialTty::speedOnTheTty() {
    QFETCH(QString, settings);
    QFETCH(int, baud);
    QFETCH(bool, custom);
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm com(mapOnto({{1, &pty}}));
    Speed s{};
    for (bool whileOpen : {false, true}) {
        if (whileOpen) {
            com.setSettings(QStringLiteral("4800,n,8,1"));
            QVERIFY(readSpeed(pty.slaveFd(), &s));
            QCOMPARE(s.out, speed_t(4800));
            com.setSettings(settings);
        } else {
            com.setSettings(settings);
            com.setPortOpen(true);
        }
        QVERIFY(readSpeed(pty.slaveFd(), &s));
        QCOMPARE(s.custom, custom);
        QCOMPARE(s.out, speed_t(baud));
        QCOMPARE(s.in, speed_t(baud));
    }
    com.setSettings(QStringLiteral("9600,n,8,1"));
    QVERIFY(readSpeed(pty.slaveFd(), &s));
    QCOMPARE(s.custom, false);
    QCOMPARE(s.out, speed_t(9600));
    QCOMPARE(s.in, speed_t(9600));
}

void TstSerialTty::lineAsFoundAfterClose_data() {
    QTest::addColumn<QStringList>("found"); // stty's words for the line before we open it
    QTest::addColumn<int>("customRate");    // set after them, 0: none
    QTest::addColumn<QString>("close");
    const QStringList cooked{"115200", "icrnl", "ixon", "opost", "onlcr", "echo",
                             "icanon", "isig",  "hupcl", "-clocal", "crtscts"};
    const QStringList slowRaw{"19200", "raw", "-echo", "min", "0", "time", "5", "cstopb"};
    QTest::newRow("115200 cooked, port closed") << cooked << 0 << "close";
    QTest::newRow("115200 cooked, object gone (unload)") << cooked << 0 << "destroy";
    QTest::newRow("115200 cooked, settings changed while open") << cooked << 0 << "resettle";
    QTest::newRow("115200 cooked, opened twice") << cooked << 0 << "twice";
    QTest::newRow("19200 raw, timed reads, port closed") << slowRaw << 0 << "close";
    QTest::newRow("250000 (no constant), port closed") << slowRaw << 250000 << "close";
}

// The next program finds the line as the one before us left it: every flag,
// the control characters and the rate, whichever way the port closes.
void TstSerialTty::lineAsFoundAfterClose() {
    QFETCH(QStringList, found);
    QFETCH(int, customRate);
    QFETCH(QString, close);
    Pty pty;
    QVERIFY(pty.ok());
    QVERIFY(sttySet(pty.slavePath(), found));
    if (customRate) QVERIFY(setCustomRate(pty.slaveFd(), speed_t(customRate)));
    const QString before = lineState(pty.slaveFd());
    const QString sttyBefore = sttySaved(pty.slavePath());
    {
        SerialComm com(mapOnto({{1, &pty}}));
        com.setPortOpen(true);
        // Ours while open.
        Speed s{};
        QVERIFY(readSpeed(pty.slaveFd(), &s));
        QCOMPARE(s.out, speed_t(9600));
        QVERIFY(lineState(pty.slaveFd()) != before);
        if (close == "resettle") com.setSettings(QStringLiteral("4800,n,8,2"));
        if (close == "twice") {
            com.setPortOpen(false);
            QCOMPARE(lineState(pty.slaveFd()), before);
            com.setPortOpen(true);
        }
        if (close != "destroy") com.setPortOpen(false);
        if (close != "destroy") QCOMPARE(lineState(pty.slaveFd()), before);
    }
    QCOMPARE(lineState(pty.slaveFd()), before);
    QCOMPARE(sttySaved(pty.slavePath()), sttyBefore);
}

// A tty as the kernel makes it is cooked: it echoes what the device sends
// back to it, holds it until a line end, reads CR as LF, takes ^C and DEL
// for itself and writes LF as CR LF. Open, the port passes every byte as
// it is, at once, both ways.
void TstSerialTty::rawOnALineLeftCooked() {
    Pty pty(Pty::Slave::AsMade);
    QVERIFY(pty.ok());
    termios2 asMade{};
    QCOMPARE(::ioctl(pty.slaveFd(), TCGETS2, &asMade), 0);
    QVERIFY((asMade.c_lflag & (ECHO | ICANON | ISIG)) == (ECHO | ICANON | ISIG));
    QVERIFY((asMade.c_iflag & ICRNL) && (asMade.c_oflag & (OPOST | ONLCR)) == (OPOST | ONLCR));

    SerialComm com(mapOnto({{1, &pty}}));
    com.setRThreshold(1);
    QByteArray got;
    connect(&com, &SerialComm::OnComm, this, [&] { got += com.Input(); });
    com.setPortOpen(true);
    // ^C, A, B, DEL, C, CR: a cooked line would take ^C as a signal, let DEL
    // erase the B and read the CR as a line end, LF.
    const QByteArray sent("\003AB\177C\r");
    pty.write(sent);
    QTRY_COMPARE(got, sent);
    QCOMPARE(pty.drain(), QByteArray()); // nothing echoed to the device
    com.setOutput(QByteArray("\n"));
    QCOMPARE(pty.read(1), QByteArray("\n"));
    QCOMPARE(pty.drain(), QByteArray());
}

QTEST_GUILESS_MAIN(TstSerialTty)
#include "tst_serialtty.moc"
