// Lock files against what others on the machine do with them: a program of
// Qt's serial port class (QLockFile's format and notion of staleness),
// another user's stale lock in the sticky directory, another user's live
// lock in a directory that lets us remove it, a racer slipping in
// between our check and our replace, anything but a lock file at a lock
// name, and our own leftovers. Also how names read from /proc are shown.
#include "commerror.h"
#include "files.h"
#include "openreason.h"
#include "ownlock.h"
#include "portmaps.h"
#include "serialcomm.h"
#include "serialtestutil.h"
#include "testprocess.h"
#include "unclaimedpty.h"
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

namespace {
constexpr uid_t kNobody = 65534;

// A helper process that answers one line at a time.
struct Helper {
    TestProcess process;
    bool start(const QString& program, const QStringList& args) {
        process.start(program, args);
        return process.waitForStarted(30000);
    }
    QString answer() {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(30000)) return QStringLiteral("<no answer>");
        return QString::fromLocal8Bit(process.readLine().trimmed());
    }
    ~Helper() {
        process.closeWriteChannel();
        if (!process.waitForFinished(30000)) process.kill();
    }
};

ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A live process of another user's, one that kill(pid, 0) answers with
// EPERM (init, as a rule); 0 when this process sees none.
qint64 othersLiveProcess() {
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (number && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == EPERM) return pid;
    }
    return 0;
}

// Makes path's modification time a minute old.
bool age(const QString& path) {
    const utimbuf old{::time(nullptr) - 60, ::time(nullptr) - 60};
    return ::utime(QFile::encodeName(path).constData(), &old) == 0;
}
} // namespace

class TstLockConventions : public QObject {
    Q_OBJECT
private slots:
    void qtSerialPort_data();
    void qtSerialPort();
    void qtLockFileReadsOursAsLive();
    void notALockFile_data();
    void notALockFile();
    void staleLockInTheWay();
    void liveLockOfAnotherUser();
    void racerBetweenCheckAndReplace();
    void debris_data();
    void debris();
    void sameProcessHolds();
    void shownNames_data();
    void shownNames();
};

void TstLockConventions::qtSerialPort_data() {
    QTest::addColumn<bool>("weHold");
    QTest::addColumn<bool>("aged");
    QTest::newRow("we hold, a fresh lock") << true << false;
    // QLockFile takes any lock older than 30 s for stale.
    QTest::newRow("we hold, a lock a minute old") << true << true;
    QTest::newRow("it holds") << false << false;
}

// A real QSerialPort, each way: it keeps out of a port we hold and leaves
// our lock as it is; we keep out of one it holds and name it.
void TstLockConventions::qtSerialPort() {
    QFETCH(bool, weHold);
    QFETCH(bool, aged);
    const QString lockDir = ourLockDir();
    if (lockDir.isEmpty()) QSKIP("no lock directory we may write");
    const auto unclaimed = unclaimedPty();
    QVERIFY(unclaimed);
    Pty& pty = *unclaimed;
    const QString file = uucplock::lockPath(pty.slavePath(), lockDir);
    const auto cleanup = qScopeGuard([&] { QFile::remove(file + ".rmlock"); });
    SerialComm com(mapOnto({{1, &pty}}));
    Helper qt;
    if (weHold) {
        com.setPortOpen(true);
        const QByteArray content = fileContent(file);
        const ino_t inode = inodeOf(file);
        if (aged) QVERIFY(age(file));
        QVERIFY(qt.start(QTPORT_HELPER, {pty.slavePath()}));
        const QString answer = qt.answer();
        QVERIFY2(answer.startsWith("refused"), qPrintable(answer));
        QVERIFY(qt.process.waitForFinished(30000));
        QVERIFY(com.PortOpen());
        QCOMPARE(fileContent(file), content);
        QCOMPARE(inodeOf(file), inode);
        com.setPortOpen(false);
        QVERIFY(!QFileInfo::exists(file));
        return;
    }
    QVERIFY(qt.start(QTPORT_HELPER, {pty.slavePath()}));
    QCOMPARE(qt.answer(), QStringLiteral("open"));
    const QString why = thrownWhy([&] { com.setPortOpen(true); });
    QVERIFY2(why.contains(QStringLiteral("qtport_helper (pid %1)").arg(qt.process.processId())) &&
                 why.contains(file),
             qPrintable(why));
    QVERIFY(!com.PortOpen());
    QVERIFY(QFileInfo::exists(file));
    qt.process.closeWriteChannel();
    QVERIFY(qt.process.waitForFinished(30000));
    com.setPortOpen(true);
    QVERIFY(com.PortOpen());
}

// The same judgement made by QLockFile itself, on the content alone: a copy
// of our lock, which no flock covers, is live to it; and the lock itself,
// made a minute old (stale by its age rule), is still not removed.
void TstLockConventions::qtLockFileReadsOursAsLive() {
    QTemporaryDir dir, copies;
    QVERIFY(dir.isValid() && copies.isValid());
    uucplock::OwnLock lock;
    QVERIFY(!lock.acquire("/dev/ttyQARN5RS-qt", {dir.path()}));
    QCOMPARE(lock.files().size(), 1);
    const QString file = lock.files().first();
    const QByteArray content = fileContent(file);
    // minicom's and lockdev's reading: the first number.
    QVERIFY(content.startsWith(lockText(::getpid())));
    QCOMPARE(uucplock::pidOf(content), qint64(::getpid()));
    const QStringList lines = QString::fromUtf8(content).split(u'\n');
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[3].toUtf8(), QSysInfo::machineUniqueId());
    QCOMPARE(lines[4].toUtf8(), QSysInfo::bootUniqueId());

    const QString copy = copies.filePath("LCK..copy");
    QVERIFY(putFile(copy, content));
    QLockFile qtCopy(copy);
    qint64 pid = 0;
    QString host, app;
    QVERIFY(qtCopy.getLockInfo(&pid, &host, &app));
    QCOMPARE(pid, qint64(::getpid()));
    QCOMPARE(host, QSysInfo::machineHostName());
    QCOMPARE(app, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QVERIFY(!qtCopy.tryLock(0));
    QCOMPARE(qtCopy.error(), QLockFile::LockFailedError);
    QCOMPARE(fileContent(copy), content);

    QVERIFY(age(file));
    QLockFile qtOurs(file);
    QVERIFY(!qtOurs.tryLock(0));
    QCOMPARE(fileContent(file), content);
}

void TstLockConventions::notALockFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("FIFO") << "fifo"
                          << "a FIFO";
    QTest::newRow("symbolic link to a stale lock") << "symlink"
                                                   << "a symbolic link";
    QTest::newRow("directory") << "dir"
                               << "a directory";
    QTest::newRow("socket") << "socket"
                            << "a socket";
}

// Anyone may put anything at a lock name in the world-writable directory.
// Nothing there is followed or waited on: the port is held, the reason
// names the file, and the thing stays as it was.
void TstLockConventions::notALockFile() {
    QFETCH(QString, kind);
    QFETCH(QString, said);
    QTemporaryDir dir, elsewhere;
    QVERIFY(dir.isValid() && elsewhere.isValid());
    const QString device = QStringLiteral("/dev/ttyQARN5RS-odd");
    const QString file = uucplock::lockPath(device, dir.path());
    const QByteArray name = QFile::encodeName(file);
    int socket = -1;
    const auto cleanup = qScopeGuard([&] {
        if (socket >= 0) ::close(socket);
    });
    mode_t type = 0;
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(name.constData(), 0644), 0);
        type = S_IFIFO;
    } else if (kind == "symlink") {
        // Followed, it would read as stale and be replaced.
        const QString target = elsewhere.filePath("stale");
        QVERIFY(putFile(target, lockText(deadPid())));
        QVERIFY(QFile::link(target, file));
        type = S_IFLNK;
    } else if (kind == "dir") {
        QVERIFY(QDir().mkdir(file));
        type = S_IFDIR;
    } else {
        socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        QVERIFY(size_t(name.size()) < sizeof addr.sun_path);
        std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
        QCOMPARE(::bind(socket, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        type = S_IFSOCK;
    }
    const auto holder = uucplock::findHolder(device, {dir.path()});
    QVERIFY(holder);
    QCOMPARE(int(holder->kind), int(uucplock::Owner::NotALockFile));
    QCOMPARE(holder->lockFile, file);
    QCOMPARE(holder->type, type);
    uucplock::OwnLock lock;
    const auto blocker = lock.acquire(device, {dir.path()});
    QVERIFY(blocker);
    QCOMPARE(heldWhy(*blocker), QStringLiteral("held: %1 is %2, not a lock file").arg(file, said));
    QVERIFY(lock.files().isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{uucplock::lockName(device)});
    struct stat st {};
    QCOMPARE(::lstat(name.constData(), &st), 0);
    QCOMPARE(st.st_mode & S_IFMT, type);
}

// Another user's stale lock in a sticky directory is not ours to remove:
// the port stays held, and the reason says whose lock is in the way.
void TstLockConventions::staleLockInTheWay() {
    if (::geteuid() != 0)
        QSKIP("only root can leave a file of another user's; the suite's root run has it");
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty()) QSKIP("setpriv not installed");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QCOMPARE(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const QString dir = base.filePath("lock"); // as /run/lock is: everyone's, sticky
    QVERIFY(QDir().mkdir(dir));
    QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 01777), 0);
    const QString device = QStringLiteral("/dev/ttyQARN5RS-sticky");
    const QString file = uucplock::lockPath(device, dir);
    const qint64 dead = deadPid();
    QVERIFY(dead > 0);
    QVERIFY(putFile(file, lockText(dead)));

    Helper other; // a user who is not root
    const QString uid = QString::number(kNobody);
    QVERIFY(other.start(setpriv, {"--reuid=" + uid, "--regid=" + uid, "--clear-groups",
                                  SERIAL_HELPER, "lock", device, dir}));
    other.process.write("go\n");
    const QString answer = other.answer();
    QCOMPARE(answer, QStringLiteral("held %1\theld by a stale lock of user root that we may not "
                                    "remove: lock file %2 (pid %1 has ended)")
                         .arg(dead)
                         .arg(file));
    QCOMPARE(fileContent(file), lockText(dead));
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{uucplock::lockName(device)});
}

// A lock naming another user's live process holds, though kill(pid, 0)
// fails there (EPERM: not ours to signal) and the directory, not sticky,
// would let us remove it. As root, the one who looks is nobody and the
// holder this test; as a normal user, the holder is a process of another
// user's that is running anyway.
void TstLockConventions::liveLockOfAnotherUser() {
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString dir = base.filePath("lock");
    QVERIFY(QDir().mkdir(dir));
    const QString device = QStringLiteral("/dev/ttyQARN5RS-others");
    const QString file = uucplock::lockPath(device, dir);
    QString program = QStringLiteral(SERIAL_HELPER);
    QStringList args{"lock", device, dir};
    qint64 holder = 0;
    if (::geteuid() == 0) {
        program = QStandardPaths::findExecutable("setpriv");
        if (program.isEmpty()) QSKIP("setpriv not installed");
        const QString uid = QString::number(kNobody);
        args =
            QStringList{"--reuid=" + uid, "--regid=" + uid, "--clear-groups", SERIAL_HELPER} + args;
        QCOMPARE(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0777), 0);
        holder = ::getpid();
    } else {
        holder = othersLiveProcess();
        if (!holder) QSKIP("no process of another user's in sight (/proc mounted hidepid?)");
    }
    QVERIFY(putFile(file, lockText(holder)));
    Helper other;
    QVERIFY(other.start(program, args));
    other.process.write("go\n");
    const QString answer = other.answer();
    QVERIFY2(answer.startsWith(QStringLiteral("held %1\t").arg(holder)), qPrintable(answer));
    QCOMPARE(fileContent(file), lockText(holder));
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{uucplock::lockName(device)});
}

// A racer replaces the stale lock while we are between judging it stale and
// replacing it: its fresh lock must stay, and we are told it holds the port.
void TstLockConventions::racerBetweenCheckAndReplace() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString device = QStringLiteral("/dev/ttyQARN5RS-seam");
    const QString file = uucplock::lockPath(device, dir.path());
    QVERIFY(putFile(file, lockText(deadPid())));
    Helper slow, racer;
    QVERIFY(slow.start(SERIAL_HELPER, {"lock-paused", device, dir.path()}));
    slow.process.write("go\n");
    QCOMPARE(slow.answer(), QStringLiteral("stale"));
    QVERIFY(racer.start(SERIAL_HELPER, {"lock", device, dir.path()}));
    racer.process.write("go\n");
    QCOMPARE(racer.answer(), QStringLiteral("taken"));
    const QByteArray racers = fileContent(file);
    slow.process.write("go\n");
    const QString answer = slow.answer();
    QVERIFY2(answer.startsWith(QStringLiteral("held %1\t").arg(racer.process.processId())),
             qPrintable(answer));
    QCOMPARE(fileContent(file), racers);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{uucplock::lockName(device)});
}

void TstLockConventions::debris_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content"); // "dead", "live", "empty", "link"
    QTest::addColumn<bool>("removed");
    QTest::newRow("ours, its writer gone") << "LTMP.qarn5rs.a1B2c3"
                                           << "dead" << true;
    QTest::newRow("ours, moved aside, its mover gone") << "LTMP.qarn5rs.aside.x7"
                                                       << "dead" << true;
    QTest::newRow("ours, its writer alive") << "LTMP.qarn5rs.d4E5f6"
                                            << "live" << false;
    QTest::newRow("ours, being written") << "LTMP.qarn5rs.g7H8i9"
                                         << "empty" << false;
    QTest::newRow("a link named like ours") << "LTMP.qarn5rs.j0K1l2"
                                            << "link" << false;
    QTest::newRow("another program's") << "LTMP.4242"
                                       << "dead" << false;
}

// A program killed between writing its lock and linking it leaves the
// temporary file behind; the next take removes ours, and nothing else.
void TstLockConventions::debris() {
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(bool, removed);
    QTemporaryDir dir, elsewhere;
    QVERIFY(dir.isValid() && elsewhere.isValid());
    const QString path = dir.filePath(name);
    const QString target = elsewhere.filePath("stale");
    if (content == "link") {
        QVERIFY(putFile(target, lockText(deadPid())));
        QVERIFY(QFile::link(target, path));
    } else {
        QVERIFY(putFile(path, content == "dead"   ? lockText(deadPid())
                              : content == "live" ? lockText(::getppid())
                                                  : QByteArray()));
    }
    uucplock::OwnLock lock;
    QVERIFY(!lock.acquire("/dev/ttyQARN5RS-debris", {dir.path()}));
    QCOMPARE(lock.files().size(), 1);
    QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !removed);
    if (content == "link") QVERIFY(QFileInfo::exists(target));
}

// Another part of this program that holds the port: our own pid in a lock
// file we hold keeps the port; one we do not hold is a predecessor's.
void TstLockConventions::sameProcessHolds() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString device = QStringLiteral("/dev/ttyQARN5RS-twice");
    uucplock::OwnLock first, second;
    QVERIFY(!first.acquire(device, {dir.path()}));
    const auto blocker = second.acquire(device, {dir.path()});
    QVERIFY(blocker);
    QCOMPARE(blocker->pid, qint64(::getpid()));
    first.release();
    QVERIFY(!second.acquire(device, {dir.path()}));
}

void TstLockConventions::shownNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "minicom"
                           << "minicom";
    QTest::newRow("Korean") << QString::fromUtf8("터미널") << QString::fromUtf8("터미널");
    QTest::newRow("escape sequence")
        << QString::fromLatin1("\x1b]2;pwn\x07") << QString::fromLatin1("\\x1b]2;pwn\\x07");
    QTest::newRow("line break") << "a\nb"
                                << "a\\x0ab";
    QTest::newRow("DEL and C1") << QString::fromUtf8("\x7f\u0085") << "\\x7f\\x85";
    QTest::newRow("direction override") << QString::fromUtf8("\u202Eabc") << "\\u202eabc";
    QTest::newRow("line separator") << QString::fromUtf8("a\u2028b") << "a\\u2028b";
    QTest::newRow("backslash") << "a\\x0ab"
                               << "a\\\\x0ab";
}

void TstLockConventions::shownNames() {
    QFETCH(QString, name);
    QTEST(shownName(name), "shown");
}

QTEST_GUILESS_MAIN(TstLockConventions)
#include "tst_lockconventions.moc"
