// The session log on its own: the lines as written, the file it accepts and
// the ones it refuses, and where it stops (its size limit, a failed write,
// a full queue).
#include "backends.h"
#include "files.h"
#include "portmaps.h"
#include "pty.h"
#include "serialcomm.h"
#include "render.h"
#include "sessionlog.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Anchored at both ends, with exactly three digits of milliseconds and a numeric offset. A "Z" for
// UTC doesn't match.
const QRegularExpression kStamp(
    QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));

// The file's lines after the log has finished writing.
QList<QByteArray> lines(const QString& path) {
    // A file that ends in a newline splits into one empty element too many, which is dropped. A
    // last line without its newline would stay in the list.
    QList<QByteArray> out = fileContent(path).split('\n');
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
}

// A line without its stamp: "> 2f52  /R", "# recording started".
QByteArray unstamped(const QByteArray& line) {
    // Remarks carry the stamp after "# ", so the search for the space that ends it starts at 2.
    // Lines with bytes begin with the stamp itself.
    if (line.startsWith("# ")) return "# " + line.mid(line.indexOf(' ', 2) + 1);
    return line.mid(line.indexOf(' ') + 1);
}

// Sets the process's time zone for one scope and puts the old one back at its end, also when a
// failed check returns early. The environment belongs to the whole process, so code running
// meanwhile sees the change too.
class TimeZone {
public:
    // Both members are filled before the body overwrites TZ. had_ is needed because qgetenv
    // returns an empty array for an unset variable as well as for an empty one.
    explicit TimeZone(const char* tz) : saved_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        // The variable alone isn't enough: tzset makes the C library take up the new value.
        qputenv("TZ", tz);
        ::tzset();
    }
    ~TimeZone() {
        if (had_) qputenv("TZ", saved_);
        else qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray saved_;
    bool had_;
};
} // namespace

class TestSessionLog : public QObject {
    Q_OBJECT
private slots:
    void bytesLines_data();
    void bytesLines();
    void stampIsLocalTimeWithOffset_data();
    void stampIsLocalTimeWithOffset();
    void fileIsPrivateAndAppended();
    void refusedFiles_data();
    void refusedFiles();
    void stopsAtItsLimitOnce();
    void stopsWhenAWriteFails();
    void fullBacklogLeavesLinesOutAndSaysSo();
    void portLostAndBack();
    void remoteUrlWithoutOptions();
};

// The line column leaves out the stamp and the newline, which bytesLines adds. What remains is the
// direction, the bytes in hex, two spaces and the rendered text.
void TestSessionLog::bytesLines_data() {
    QTest::addColumn<char>("direction");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("read command") << '>' << QByteArray("/RD1/") << QByteArray("> 2f5244312f  /RD1/");
    QTest::newRow("answer") << '<' << QByteArray("\x02SA\x03\r") << QByteArray("< 025341030d  [STX]SA[ETX][CR]");
    // The pane hides the search's ACK and empties itself after a CR; the log keeps every byte.
    QTest::newRow("ack") << '<' << QByteArray("\x06") << QByteArray("< 06  [ACK]");
    QTest::newRow("after cr") << '<' << QByteArray("\rA\n") << QByteArray("< 0d410a  [CR]A[LF]");
    // The length is given because the NUL at the front would otherwise end the array.
    QTest::newRow("nul and del") << '<' << QByteArray("\0\x7f", 2) << QByteArray("< 007f  [NUL][DEL]");
    // Three spaces follow the hex: two separate the columns and the third is the byte itself.
    QTest::newRow("space") << '<' << QByteArray(" ") << QByteArray("< 20   ");
    // The text column is UTF-8, so these two bytes take two bytes each there but still two hex
    // digits each in front.
    QTest::newRow("high bytes") << '<' << QByteArray("\xb0\xff")
                                << "< b0ff  " + (QString(byteChar(0xb0)) + byteChar(0xff)).toUtf8();
}

void TestSessionLog::bytesLines() {
    QFETCH(char, direction);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, line);
    // A fixed stamp lets the whole line be compared exactly, including the single space after the
    // stamp and the newline.
    const QByteArray stamp = "2026-12-29T10:15:14.120+01:00";
    QCOMPARE(sessionlog::bytesLine(stamp, direction, bytes), stamp + ' ' + line + '\n');
}

// A POSIX TZ value counts westward, so its sign is the reverse of the stamp's: "IST-5:30" is
// +05:30. The half hours show that the minutes are carried too, on both sides of UTC.
void TestSessionLog::stampIsLocalTimeWithOffset_data() {
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<QString>("offset");
    QTest::newRow("utc") << QByteArray("UTC0") << "+00:00";
    QTest::newRow("east, half hour") << QByteArray("IST-5:30") << "+05:30";
    QTest::newRow("west, half hour") << QByteArray("NST3:30") << "-03:30";
}

void TestSessionLog::stampIsLocalTimeWithOffset() {
    QFETCH(QByteArray, tz);
    QFETCH(QString, offset);
    // Must be in place before the stamp is taken. It lives to the end of the test, so the
    // comparisons run in the same zone.
    const TimeZone zone(tz.constData());
    // The stamp must fall between two readings of the clock. The extra millisecond on each side
    // leaves room for cutting the time to whole milliseconds.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    const QString stamp = QString::fromLatin1(sessionlog::stamp());
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
    QVERIFY2(kStamp.match(stamp).hasMatch(), qPrintable(stamp));
    QCOMPARE(stamp.right(6), offset);
    // The offset is parsed along with the time, and QDateTime compares instants, so a local stamp
    // can be held against the two UTC times.
    const QDateTime parsed = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    QVERIFY(parsed.isValid());
    QVERIFY2(parsed >= before && parsed <= after, qPrintable(stamp));
}

void TestSessionLog::fileIsPrivateAndAppended() {
    QTemporaryDir dir;
    const QString path = dir.filePath("session.log");
    const mode_t mask = ::umask(0); // the mode must not come from the umask
    {
        // No call stops the log: leaving the scope does, and the expected lines below hold a
        // "recording stopped" for it.
        SessionLog log;
        QString error;
        QVERIFY2(log.start(path, &error), qPrintable(error));
        QVERIFY(log.recording());
        log.bytes('>', "\x05");
    }
    ::umask(mask);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type and keeps the set-id and sticky bits, so that these must be
    // zero as well.
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    {
        // A second log on the same path has to keep what the first one wrote. That is why the
        // expected list holds two complete recordings.
        SessionLog log;
        QString error;
        QVERIFY2(log.start(path, &error), qPrintable(error));
        log.bytes('<', "\x06");
    }
    const QList<QByteArray> all = lines(path);
    QList<QByteArray> bare;
    for (const QByteArray& l : all) {
        // In a remark the stamp runs from 2 to the next space, in other lines from the start to
        // the first one.
        const QByteArray stamp = l.startsWith("# ") ? l.mid(2, l.indexOf(' ', 2) - 2) : l.left(l.indexOf(' '));
        QVERIFY2(kStamp.match(QString::fromLatin1(stamp)).hasMatch(), l.constData());
        bare << unstamped(l);
    }
    const QByteArray version = "# qarn5rs " + QCoreApplication::applicationVersion().toUtf8();
    const QList<QByteArray> expected{version, "# recording started", "> 05  [ENQ]", "# recording stopped",
                                     version, "# recording started", "< 06  [ACK]", "# recording stopped"};
    QCOMPARE(bare, expected);
}

// why is a part of the error text. It tells the cases apart, so a file refused for the wrong
// reason fails the test.
void TestSessionLog::refusedFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("link to a file") << "link" << "symbolic link";
    QTest::newRow("dangling link") << "dangling" << "symbolic link";
    QTest::newRow("link by another user") << "foreign link" << "symbolic link";
    // Nobody reading: the open says so at once rather than waiting for a reader.
    QTest::newRow("fifo") << "fifo" << QString::fromLocal8Bit(std::strerror(ENXIO));
    // With a reader present a FIFO can be opened for writing, so the refusal has to come from
    // looking at the file's type.
    QTest::newRow("fifo with a reader") << "read fifo" << "not a regular file";
    QTest::newRow("directory") << "directory" << "Is a directory";
    QTest::newRow("hard link") << "hard link" << "other names";
    QTest::newRow("another user's file") << "foreign file" << "another user";
}

// Whatever stands in the log's place, nothing is written through it and
// the start returns at once with the reason.
void TestSessionLog::refusedFiles() {
    QFETCH(QString, kind);
    QFETCH(QString, why);
    const bool root = ::geteuid() == 0;
    // The kind is the switch for all the setup below. Only the two "foreign" kinds change an
    // owner, which an ordinary user may not do.
    if (kind.startsWith("foreign") && !root) QSKIP("giving a file to another user needs root");
    QTemporaryDir dir;
    // QTemporaryDir makes its directory for the owner alone. The flags are added to the present
    // ones, so the owner keeps access.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::WriteOther |
                                                  QFile::ExeOther | QFile::ReadOther));
    const QString path = dir.filePath("session.log");
    const QString target = dir.filePath("target");
    const QByteArray p = QFile::encodeName(path), t = QFile::encodeName(target);
    // The target exists for the links and, unused as a link, for the foreign file. For "dangling"
    // it must be missing, which is the point of that case.
    if (kind != "dangling" && !kind.endsWith("fifo") && kind != "directory") QVERIFY(putFile(target, "mine\n"));
    if (kind == "link" || kind == "dangling" || kind == "foreign link") QCOMPARE(::symlink(t, p), 0);
    // lchown gives away the link itself; chown would follow it and change the target.
    if (kind == "foreign link") QCOMPARE(::lchown(p, 65534, 65534), 0);
    if (kind.endsWith("fifo")) QCOMPARE(::mkfifo(p, 0666), 0);
    // Without O_NONBLOCK this open would wait for a writer, and none exists yet.
    const int reader = kind == "read fifo" ? ::open(p, O_RDONLY | O_NONBLOCK) : -1;
    // A failed check returns from the test at once, so the descriptor is closed by a guard and not
    // at the end.
    const auto closeReader = qScopeGuard([reader] {
        if (reader >= 0) ::close(reader);
    });
    if (kind == "directory") QVERIFY(QDir().mkdir(path));
    if (kind == "hard link") QCOMPARE(::link(t, p), 0);
    if (kind == "foreign file") {
        // Written before the owner changes, so that the content can be compared afterwards.
        QVERIFY(putFile(path, "theirs\n"));
        QCOMPARE(::chown(p, 65534, 65534), 0);
    }
    SessionLog log;
    QString error;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!log.start(path, &error));
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(!log.recording());
    QVERIFY2(error.contains(why), qPrintable(error));
    QVERIFY2(error.contains(path), qPrintable(error));
    // Creating a file through a dangling link would make the target appear, so its absence shows
    // that the link wasn't followed.
    if (kind == "dangling") QVERIFY(!QFile::exists(target));
    else if (!kind.endsWith("fifo") && kind != "directory") QCOMPARE(fileContent(target), QByteArray("mine\n"));
    if (kind == "foreign file") QCOMPARE(fileContent(path), QByteArray("theirs\n"));
}

void TestSessionLog::stopsAtItsLimitOnce() {
    QTemporaryDir dir;
    const QString path = dir.filePath("session.log");
    SessionLog log;
    log.setLimit(4096);
    QSignalSpy ended(&log, &SessionLog::ended);
    QString error;
    QVERIFY2(log.start(path, &error), qPrintable(error));
    const QByteArray block(100, 'x');
    // Ends the loop after ten seconds if the limit never takes effect; the check after it then
    // fails instead of the test hanging.
    QDeadlineTimer deadline(10000);
    while (log.recording() && !deadline.hasExpired()) {
        // A line takes 335 bytes: the stamp 29, the hex 200, the text 100, and 6 for the
        // direction, spaces and newline. The limit of 4096 is thus reached after about a dozen
        // blocks.
        log.bytes('<', block);
        // Runs the event loop between blocks, so that queued signals are delivered and recording()
        // can change.
        QTest::qWait(1);
    }
    QVERIFY(!log.recording());
    for (int i = 0; i < 10; ++i) log.bytes('<', block); // the program goes on; nothing is written
    // Leaves time for a second, late signal, which the count below would catch.
    QTest::qWait(50);
    QCOMPARE(ended.size(), 1);
    QVERIFY2(ended.at(0).at(0).toString().contains("limit"), qPrintable(ended.at(0).at(0).toString()));
    const QList<QByteArray> all = lines(path);
    QVERIFY(unstamped(all.last()).startsWith("# recording stopped: the log reached its limit of 4096 bytes"));
    const qint64 size = QFileInfo(path).size();
    // The limit holds for everything before the closing remark, which may go past it. The extra 1
    // is that line's newline, which lines() has removed.
    QVERIFY2(size - all.last().size() - 1 <= 4096, QByteArray::number(size).constData());
    // Each line before the last is whole: a block's line ends with its last x, and the others are
    // remarks. A line cut off at the limit would end elsewhere.
    for (const QByteArray& l : all.mid(0, all.size() - 1)) QVERIFY(l.endsWith('x') || l.startsWith("# "));
}

// A write the system refuses (here: past the file size limit, as a full
// disk refuses it) ends the recording with the system's reason, once.
void TestSessionLog::stopsWhenAWriteFails() {
    QTemporaryDir dir;
    const QString path = dir.filePath("session.log");
    struct rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG,
    // the error looked for below.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Copied so that the hard limit stays as it was. Only a lowered soft limit can be raised again
    // without privileges.
    struct rlimit small = saved;
    small.rlim_cur = 2000;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    {
        // The scope ends the log while the small limit still holds, so its shutdown also runs with
        // writes being refused.
        SessionLog log;
        QSignalSpy ended(&log, &SessionLog::ended);
        QString error;
        QVERIFY2(log.start(path, &error), qPrintable(error));
        QDeadlineTimer deadline(10000);
        while (log.recording() && !deadline.hasExpired()) {
            log.bytes('<', QByteArray(100, 'y'));
            QTest::qWait(1);
        }
        QVERIFY(!log.recording());
        QTest::qWait(50);
        QCOMPARE(ended.size(), 1);
        QVERIFY2(ended.at(0).at(0).toString().contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
                 qPrintable(ended.at(0).at(0).toString()));
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Put back after the size limit, so that no signal can end the process while the limit is
    // still small.
    std::signal(SIGXFSZ, oldHandler);
    // Nothing went past the refused write, neither a part of a line nor a closing remark.
    QVERIFY(QFileInfo(path).size() <= 2000);
}

void TestSessionLog::fullBacklogLeavesLinesOutAndSaysSo() {
    // Room for 100 bytes. Two lines of 40 fit, and a third would make 120, so the third and the
    // fourth are both left out.
    sessionlog::Backlog backlog(100);
    const QByteArray line(40, 'z');
    backlog.push(line);
    backlog.push(line);
    backlog.push(line); // no room: left out
    backlog.push(line);
    QCOMPARE(backlog.size(), 80);
    // Taking empties the backlog. The bytes left out aren't mentioned yet; their remark stands in
    // front of the next line that is recorded.
    QCOMPARE(backlog.take(), line + line);
    backlog.push("short\n");
    const QList<QByteArray> out = backlog.take().split('\n');
    // The remark, the short line, and the empty piece after the last newline.
    QCOMPARE(out.size(), 3);
    // The 80 here is the sum of the two lines left out, not the 80 bytes that were kept.
    QCOMPARE(unstamped(out.at(0)), QByteArray("# 80 bytes of lines not recorded: the disk did not keep up"));
    QCOMPARE(out.at(1), QByteArray("short"));
}

namespace {
// The real line, whose next read reports a hang-up when told to.
class HangingBackend : public ForwardingBackend {
public:
    // Works once: the exchange below resets it, so reads after the reopening reach the real line
    // again.
    bool hang = false;
    // Returning false is how a backend reports the hang-up. The waiting bytes aren't fetched then,
    // so the "x" that wakes the read never becomes a line.
    bool readAvailable(QByteArray& into, qsizetype max) override {
        if (std::exchange(hang, false)) return false;
        return ForwardingBackend::readAvailable(into, max);
    }
};
} // namespace

// The events a line's life gives, in order; Input's blocks and setOutput's
// writes as the log's lines.
void TestSessionLog::portLostAndBack() {
    Pty device;
    QVERIFY(device.ok());
    QTemporaryDir dir;
    const QString path = dir.filePath("line.log");
    auto backend = std::make_unique<HangingBackend>();
    // Taken before the pointer is moved into SerialComm, which then owns the backend. It may be
    // used as long as com lives.
    HangingBackend* hanging = backend.get();
    SerialComm com(mapOnto({{2, &device}}), std::move(backend));
    {
        SessionLog log;
        // com is declared outside this scope, so the log goes first and never outlives the port it
        // is attached to.
        log.attach(com);
        QString error;
        QVERIFY2(log.start(path, &error), qPrintable(error));
        com.setCommPort(2);
        com.setRThreshold(1);
        com.setRTSEnable(true); // held: the open applies it
        com.setPortOpen(true);
        // Set while the port is open, so it gives a line of its own. RTS was set before the open
        // and shows up in the "port opened" line instead.
        com.setDTREnable(true);
        com.setOutput(QByteArray("\x1b+#"));
        // Waits until the device has the command, so the answer can't come ahead of it.
        QCOMPARE(device.read(3), QByteArray("\x1b+#"));
        device.write("V1\r");
        // All three bytes must have arrived before Input, or the answer could be split over two
        // lines of the log.
        QVERIFY(waitPending(device, 3));
        QCOMPARE(com.Input(), QByteArray("V1\r"));
        // Created before the hang-up is set off, so that the signal can't be missed.
        QSignalSpy lost(&com, &SerialComm::connectionLost);
        hanging->hang = true;
        device.write("x"); // wakes the read that finds the hang-up
        QVERIFY(lost.wait(5000));
        {
            // Ends with its scope, before the port is closed. The reopening is still recorded, but
            // as "port back" rather than "port opened".
            const SerialComm::Probe quiet(com); // as the port's return reopens it
            com.reopen();
        }
        QVERIFY(com.PortOpen());
        // A plain close adds no line: in the expected list "port back" is followed directly by the
        // end of the recording.
        com.setPortOpen(false);
        {
            const SerialComm::Probe discovery(com); // a probe's open is no event
            com.setPortOpen(true);
            com.setPortOpen(false);
        }
    }
    const QString dev = device.slavePath();
    QList<QByteArray> bare;
    for (const QByteArray& l : lines(path)) bare << unstamped(l);
    // The whole list is compared, so an extra event fails the test as much as a missing one. "port
    // back" shows DTR on because the setting made before the loss is applied again.
    const QList<QByteArray> expected{
        "# qarn5rs " + QCoreApplication::applicationVersion().toUtf8(),
        "# recording started",
        "# port opened COM2 " + dev.toUtf8() + " 9600,n,8,1 DTR off RTS on",
        "# lines DTR on RTS on",
        "> 1b2b23  [ESC]+#",
        "< 56310d  V1[CR]",
        "# port lost COM2 " + dev.toUtf8(),
        "# port back COM2 " + dev.toUtf8() + " 9600,n,8,1 DTR on RTS on",
        "# recording stopped",
    };
    QCOMPARE(bare, expected);
}

namespace {
// A pty behind whatever the map names, a server's URL too.
class AnyPathBackend : public ForwardingBackend {
public:
    explicit AnyPathBackend(QString device) : device_(std::move(device)) {}
    // Ignores the path it is given and opens the pty. SerialComm still has the URL from the map,
    // which is what the log gets to see.
    void open(const QString&) override { ForwardingBackend::open(device_); }

private:
    QString device_;
};
} // namespace

// A remote port's options name key files: the record gives its URL without them.
void TestSessionLog::remoteUrlWithoutOptions() {
    Pty device;
    QVERIFY(device.ok());
    QTemporaryDir dir;
    const QString path = dir.filePath("remote.log");
    const QString url =
        QStringLiteral("rfc2217+tls://rack.lab:4001?ca=/home/op/ca.pem&cert=/home/op/me.pem"
                       "&key=/home/op/me.key");
    PortMap map;
    map.set(1, url);
    SerialComm com(map, std::make_unique<AnyPathBackend>(device.slavePath()));
    {
        SessionLog log;
        log.attach(com);
        QString error;
        QVERIFY2(log.start(path, &error), qPrintable(error));
        com.setPortOpen(true);
        com.setPortOpen(false);
    }
    QList<QByteArray> bare;
    for (const QByteArray& l : lines(path)) bare << unstamped(l);
    // The URL ends before the "?", so the ca, cert and key options are all gone, while scheme,
    // host and port stay.
    QVERIFY2(bare.contains("# port opened COM1 rfc2217+tls://rack.lab:4001 9600,n,8,1 DTR off RTS off"),
             bare.join('\n').constData());
    // Looks at each line, since the key's path must not turn up in a remark other than the opening
    // one either.
    for (const QByteArray& l : bare) QVERIFY2(!l.contains("me.key"), l.constData());
}

// Creates a QCoreApplication, whose event loop qWait and the signal spies' wait need.
QTEST_GUILESS_MAIN(TestSessionLog)
#include "tst_sessionlog.moc"
