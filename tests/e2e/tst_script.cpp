// The commands without the window, as a script runs them: the real qarn5rs
// binary with --send and --find on simulated devices and bare ptys, their
// exact output and exit status; --send beside the window on one port; the
// log --send writes, and the text2pcap command of docs/details.md on it.
#include "pty.h"
#include "simprocess.h"
#include "testprocess.h"
#include "uucplock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kProgram = QStringLiteral(QARN5RS_BIN);

// The child reads its port map from QARN5RS_PORTS. With both display variables gone, a test that
// starts the window must add QT_QPA_PLATFORM=offscreen to this environment itself, as
// windowHoldsThePort does.
QProcessEnvironment onPorts(const QString& map) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QARN5RS_PORTS", map);
    env.remove("DISPLAY"); // none is needed
    env.remove("WAYLAND_DISPLAY");
    return env;
}

// For runs that need nothing from the test while they last. A test that must answer the program,
// or hold it beside another one, starts a TestProcess itself.
ProgramRun run(const QString& map, const QStringList& args) {
    return runToEnd(kProgram, args, onPorts(map));
}

// A file that cannot be opened gives an empty string, the same as an empty file, so callers must
// compare the text or check that it is not empty.
QString fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A port kept by a process of the test's: a lock file naming a sleeping child.
class HeldPort {
public:
    // ok_ stays false when the child does not start, when the lock cannot be created or when
    // nothing is written to it. Callers check ok() before they rely on the port being held.
    explicit HeldPort(const QString& device) {
        // The lock names a living process only for these 60 s, so whatever counts on the port
        // being held must be over by then.
        sleeper_.start("sleep", {"60"});
        if (!sleeper_.waitForStarted(10000)) return;
        lock_ = uucplock::lockPath(device, uucplock::lockDirs().value(0));
        QFile f(lock_);
        // NewOnly makes the open fail if a lock is already there, so another process's lock is
        // neither overwritten here nor removed by the destructor. The pid is written as text
        // padded on the left to ten characters: 4321 becomes six spaces, 4321 and a newline.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            ok_ = f.write(QByteArray::number(sleeper_.processId()).rightJustified(10) + '\n') > 0;
    }
    // Removes only a lock this object wrote. The body runs before sleeper_ is destroyed, so the
    // lock does not outlast the object that names its owner.
    ~HeldPort() {
        if (ok_) QFile::remove(lock_);
    }
    bool ok() const { return ok_; }
    qint64 pid() const { return sleeper_.processId(); }

private:
    TestProcess sleeper_;
    QString lock_;
    bool ok_ = false;
};

// Until the lock of device names pid (the window holds its port).
bool waitHeldBy(const QString& device, qint64 pid) {
    // Looks every 20 ms for up to 20 s. No holder and a holder with another pid both mean waiting
    // on; the first match returns at once, so the call also serves as a plain check that the lock
    // is still there.
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (const auto owner = uucplock::findHolder(device); owner && owner->pid == pid) return true;
        QTest::qWait(20);
    }
    return false;
}

// A window killed outright at its test's end, holding the port, leaves its
// lock as a crash would: it goes with the window, however the test ends.
auto killedAtTheEnd(TestProcess& window) {
    // The pid is copied now because processId() is 0 once the process has ended, so the guard must
    // be made after waitForStarted(). The window is held by reference and must be declared before
    // the guard. The caller has to keep the returned object in a variable, or it would kill the
    // window immediately.
    return qScopeGuard([&window, pid = window.processId()] {
        window.killGroup();
        removeLocksOf(pid);
    });
}

// The log's exchange lines: stamp, direction, hex.
struct Exchanged {
    QDateTime at;
    // '>' for bytes sent to the device, '<' for bytes received from it.
    char direction;
    // The hex digits as the log has them, not the bytes they stand for.
    QByteArray hex;
};
// Lines starting with # are notes and are left out. In "STAMP > 2f5244312f  /RD1/" the split at
// single spaces gives the stamp, ">" and the hex as fields 0 to 2; the readable text after the
// double space is ignored. Such a line must have a direction field, since its first character is
// read.
QList<Exchanged> exchanged(const QString& log) {
    QList<Exchanged> out;
    for (const QString& line : log.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'#')) continue;
        const QStringList f = line.split(u' ');
        out.append({QDateTime::fromString(f.value(0), Qt::ISODateWithMs), char(f.value(1).at(0).toLatin1()),
                    f.value(2).toLatin1()});
    }
    return out;
}
} // namespace

// The exit statuses expected here are 0 for an answer, 1 for none or an incomplete one, 2 for a
// port that could not be opened, 64 for wrong usage and 73 for a log that could not be created.
// The tests share no state: each makes its own devices and port map.
class TestScript : public QObject {
    Q_OBJECT
private slots:
    void sendAnswers_data();
    void sendAnswers();
    void answerWithoutCr();
    void heldPortNamesItsHolder();
    void unopenablePorts_data();
    void unopenablePorts();
    void usageErrors_data();
    void usageErrors();
    void findListsThoseThatAnswer();
    void findWithNoAnswer();
    void windowHoldsThePort();
    void sendHoldsThePort();
    void sendLogsTheExchange();
    void logPlantedAsLinkIsRefused();
    void text2pcapReadsTheLog();
};

void TestScript::sendAnswers_data() {
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");
    QTest::newRow("enq") << "rs" << QStringList{"--send", "enq"} << "[ACK]\n" << 0 << "";
    QTest::newRow("read") << "rs" << QStringList{"--send", "read"}
                          << "[STX]SAMPLE CARD 0000-TEST[ETX][CR]\n" << 0 << "";
    QTest::newRow("version") << "rsu" << QStringList{"--send", "version"} << "QARN-5RSU SIM 1.0[CR]\n"
                             << 0 << "";
    // The same card answer as in the row above, byte for byte: 02 is the [STX], 03 the [ETX] and
    // 0d the [CR]. The joined form --send=read is covered here too.
    QTest::newRow("read, hex") << "rsu" << QStringList{"--send=read", "--hex"}
                               << "0253414d504c45204341524420303030302d54455354030d\n" << 0 << "";
    QTest::newRow("enq, hex, COM3") << "rs" << QStringList{"--send", "enq", "--hex", "--port", "COM3"}
                                    << "06\n" << 0 << "";
    // The QARN-5RS has no version command: nothing comes.
    QTest::newRow("version unanswered") << "rs"
                                        << QStringList{"--send", "version", "--timeout", "300"} << "\n"
                                        << 1 << "qarn5rs: COM1: no complete answer within 300 ms\n";
}

void TestScript::sendAnswers() {
    QFETCH(QString, variant);
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    QFETCH(int, status);
    QFETCH(QString, err);
    SimProcess sim({"--variant", variant});
    QVERIFY(sim.ok());
    // The simulator is put on the number the program will open: COM3 in the row that passes
    // --port, otherwise COM1, which --send takes by default.
    const QString port = args.contains("COM3") ? "COM3" : "COM1";
    const ProgramRun r = run(port + '=' + sim.slavePath(), args);
    QCOMPARE(r.out, out);
    // Compared whole, even when empty, so a stray warning on standard error fails a successful row
    // as well.
    QCOMPARE(r.err, err);
    QCOMPARE(r.exitCode, status);
}

// What came before the time ran out is printed, and standard error says
// the answer was not complete.
void TestScript::answerWithoutCr() {
    Pty device;
    QVERIFY(device.ok());
    TestProcess p;
    p.setProcessEnvironment(onPorts("COM1=" + device.slavePath()));
    p.start(kProgram, {"--send", "read", "--timeout", "700"});
    // Waiting for the whole command shows that the program has the port open and has asked, so the
    // bytes written next count as its answer.
    QCOMPARE(device.read(5, 10000), QByteArray("/RD1/"));
    // The escape ends at P, which is no hex digit, so this is STX and four letters. With no ETX or
    // CR after them the answer stays incomplete and the 700 ms must run out.
    device.write("\x02PART");
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.readAllStandardOutput(), QByteArray("[STX]PART\n"));
    QCOMPARE(p.readAllStandardError(), QByteArray("qarn5rs: COM1: no complete answer within 700 ms\n"));
    QCOMPARE(p.exitCode(), 1);
}

void TestScript::heldPortNamesItsHolder() {
    Pty device;
    QVERIFY(device.ok());
    const HeldPort held(device.slavePath());
    if (!held.ok()) QSKIP("no lock directory this user may write");
    const ProgramRun r = run("COM1=" + device.slavePath(), {"--send", "enq"});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith("qarn5rs: COM1 " + device.slavePath() + ": held by"), qPrintable(r.err));
    // Both the holder's command name and its pid must be in the message; "sleep" is the child that
    // HeldPort started.
    QVERIFY2(r.err.contains("sleep") && r.err.contains(QString::number(held.pid())), qPrintable(r.err));
    QCOMPARE(device.drain(200), QByteArray()); // nothing was sent
}

// Each err is only the start of the message. For the missing device it stops after the colon, as
// the reason that follows is the system's wording.
void TestScript::unopenablePorts_data() {
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("err");
    QTest::newRow("no device in the map") << "COM2=/dev/null" << "qarn5rs: COM1: no device in the port map\n";
    QTest::newRow("device missing") << "COM1=/nonexistent/ttyQ9" << "qarn5rs: COM1 /nonexistent/ttyQ9: ";
}

void TestScript::unopenablePorts() {
    QFETCH(QString, map);
    QFETCH(QString, err);
    const ProgramRun r = run(map, {"--send", "read"});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith(err), qPrintable(r.err));
}

// Each why is a fragment looked for anywhere in standard error, so the rest of a message may
// change without breaking its row.
void TestScript::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("why");
    QTest::newRow("unknown command") << QStringList{"--send", "reset"} << "--send takes enq, read or version";
    QTest::newRow("no command") << QStringList{"--send"} << "Missing value after '--send'";
    QTest::newRow("port out of range") << QStringList{"--send", "enq", "--port", "COM17"} << "--port takes";
    QTest::newRow("port not a port") << QStringList{"--send", "enq", "--port", "ttyS0"} << "--port takes";
    QTest::newRow("timeout zero") << QStringList{"--send", "enq", "--timeout", "0"} << "--timeout takes";
    QTest::newRow("timeout not a number") << QStringList{"--send", "enq", "--timeout", "1s"} << "--timeout takes";
    QTest::newRow("both") << QStringList{"--send", "enq", "--find"} << "one at a time";
    QTest::newRow("argument") << QStringList{"--send", "enq", "COM1"} << "takes none";
    QTest::newRow("unknown option") << QStringList{"--find", "--bogus"} << "unknown option 'bogus'";
    QTest::newRow("hex without send") << QStringList{"--hex"} << "--hex goes with --send";
    QTest::newRow("port with find") << QStringList{"--find", "--port", "COM1"} << "--port goes with --send";
}

void TestScript::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, why);
    // A working port is in the map, so the refusal can only come from the arguments, and the drain
    // at the end can show that nothing was written.
    Pty device;
    QVERIFY(device.ok());
    const ProgramRun r = run("COM1=" + device.slavePath(), args);
    // 64 is EX_USAGE of sysexits.h.
    QCOMPARE(r.exitCode, 64);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith("qarn5rs: ") && r.err.contains(why), qPrintable(r.err));
    QVERIFY2(r.err.endsWith("qarn5rs: qarn5rs --help lists the options\n"), qPrintable(r.err));
    QCOMPARE(device.drain(100), QByteArray()); // no port was touched
}

// Two devices answer; a silent pty is asked and passed over; a held port
// and a missing device are not named, and the held one is not written to.
void TestScript::findListsThoseThatAnswer() {
    SimProcess rs({"--variant", "rs"}), rsu({"--variant", "rsu"});
    QVERIFY(rs.ok() && rsu.ok());
    Pty silent, taken;
    QVERIFY(silent.ok() && taken.ok());
    const HeldPort held(taken.slavePath());
    // COM2 is left out, so the search also has to get past a gap in the numbers. COM1 and COM6 are
    // the two that answer.
    const QString map = QStringLiteral("COM1=%1,COM3=%2,COM4=/nonexistent/ttyQ9,COM5=%3,COM6=%4")
                            .arg(rs.slavePath(), silent.slavePath(), taken.slavePath(), rsu.slavePath());
    const ProgramRun r = run(map, {"--find"});
    QCOMPARE(r.out, "COM1\t" + rs.slavePath() + "\nCOM6\t" + rsu.slavePath() + '\n');
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    // Exactly one ENQ: the silent port is asked once and not again.
    QCOMPARE(silent.drain(100), QByteArray("\x05"));
    // Without a lock directory to write to, the taken pty is just a second silent one and gets its
    // ENQ too, so only this check depends on the lock.
    if (held.ok()) QCOMPARE(taken.drain(100), QByteArray());
}

void TestScript::findWithNoAnswer() {
    Pty silent;
    QVERIFY(silent.ok());
    const ProgramRun r = run("COM2=" + silent.slavePath(), {"--find"});
    QCOMPARE(r.out, QString());
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(silent.drain(100), QByteArray("\x05"));
}

// The window first: --send is refused at once, naming it, and the window
// goes on with the port.
void TestScript::windowHoldsThePort() {
    SimProcess sim({});
    QVERIFY(sim.ok());
    TestProcess window;
    QProcessEnvironment env = onPorts("COM1=" + sim.slavePath());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    window.setProcessEnvironment(env);
    window.start(kProgram, {});
    QVERIFY(window.waitForStarted(10000));
    const auto unlock = killedAtTheEnd(window);
    // The lock must name the window before --send starts, or --send could win the port.
    QVERIFY(waitHeldBy(sim.slavePath(), window.processId()));
    QElapsedTimer clock;
    clock.start();
    const ProgramRun r = run("COM1=" + sim.slavePath(), {"--send", "read"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("held by") && r.err.contains(QString::number(window.processId())),
             qPrintable(r.err));
    // The clock also covers starting the program, hence the wide limit.
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(window.state(), QProcess::Running);
    // The refused --send must have left the window's lock in place.
    QVERIFY(waitHeldBy(sim.slavePath(), window.processId()));
}

// --send first, waiting on a silent device: the window's open is refused,
// and --send still ends at its time.
void TestScript::sendHoldsThePort() {
    Pty device;
    QVERIFY(device.ok());
    TestProcess send;
    send.setProcessEnvironment(onPorts("COM1=" + device.slavePath()));
    send.start(kProgram, {"--send", "read", "--timeout", "4000"});
    // Once the command has arrived, --send holds the port, and the silent pty keeps it waiting for
    // the rest of its 4 s while the window starts.
    QCOMPARE(device.read(5, 10000), QByteArray("/RD1/"));
    TestProcess window;
    QProcessEnvironment env = onPorts("COM1=" + device.slavePath());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    window.setProcessEnvironment(env);
    window.start(kProgram, {});
    QByteArray err;
    QDeadlineTimer deadline(20000);
    while (!err.contains("held by") && !deadline.hasExpired() && window.waitForReadyRead(200))
        err += window.readAllStandardError();
    err += window.readAllStandardError();
    QVERIFY2(err.contains("qarn5rs: COM1 " + device.slavePath().toUtf8() + ": held by"), err.constData());
    QVERIFY(send.waitForFinished(20000));
    QCOMPARE(send.exitCode(), 1);
    // Nothing was received, so the answer line is empty and only its newline is printed.
    QCOMPARE(send.readAllStandardOutput(), QByteArray("\n"));
}

void TestScript::sendLogsTheExchange() {
    SimProcess sim({});
    QVERIFY(sim.ok());
    QTemporaryDir dir;
    const QString log = dir.filePath("send.log");
    const ProgramRun r = run("COM1=" + sim.slavePath(), {"--send", "read", "--log", log});
    QCOMPARE(r.exitCode, 0);
    QStringList bare;
    QByteArray answer;
    for (const QString& line : fileText(log).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith("# ")) {
            // Sections 0 and 1 are the # and the stamp. The stamp differs from run to run, so it
            // is dropped and the # put back: "# STAMP recording started" becomes "# recording
            // started".
            bare << "# " + line.section(u' ', 2);
        } else if (line.section(u' ', 1, 1) == "<") {
            // An answer may arrive in several reads and so fill several lines; joining their hex
            // makes the check independent of where it was split.
            answer += line.section(u' ', 2, 2).toLatin1();
        } else {
            bare << line.section(u' ', 1);
        }
    }
    QCOMPARE(answer, QByteArray("0253414d504c45204341524420303030302d54455354030d"));
    // The order matters as well: recording starts before the port is opened, the port opens with
    // both lines off, and DTR and then RTS are raised before the command is sent.
    const QStringList expected{
        "# qarn5rs " + QString::fromLatin1(QARN5RS_VERSION),
        "# recording started",
        "# port opened COM1 " + sim.slavePath() + " 9600,n,8,1 DTR off RTS off",
        "# lines DTR on RTS off",
        "# lines DTR on RTS on",
        "> 2f5244312f  /RD1/",
        "# recording stopped",
    };
    QCOMPARE(bare, expected);
}

// A link in the log's place, planted by another user in a shared folder:
// refused before the port is opened, and its target stays as it was.
void TestScript::logPlantedAsLinkIsRefused() {
    Pty device;
    QVERIFY(device.ok());
    QTemporaryDir dir;
    // Each hex digit is one class (owner, user, group, others) and 7 is read, write and execute,
    // so anyone may create files in the folder.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    const QString target = dir.filePath("victim");
    {
        // The inner block closes the file, so its text is on disk before the program runs.
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("precious\n");
    }
    const QString log = dir.filePath("session.log");
    QVERIFY(QFile::link(target, log));
    // Only root can give the link to another user. lchown changes the link itself and not its
    // target. Run as an ordinary user, the link stays the test's own and the refusal is expected
    // all the same.
    if (::geteuid() == 0) QCOMPARE(::lchown(QFile::encodeName(log).constData(), 65534, 65534), 0);
    const ProgramRun r = run("COM1=" + device.slavePath(), {"--send", "enq", "--log", log});
    // 73 is EX_CANTCREAT of sysexits.h.
    QCOMPARE(r.exitCode, 73);
    QVERIFY2(r.err.contains("symbolic link"), qPrintable(r.err));
    QCOMPARE(fileText(target), QString("precious\n"));
    QCOMPARE(device.drain(100), QByteArray());
}

// The command of docs/details.md, as it stands there, turns a log into a capture
// whose packets have the log's times and directions.
void TestScript::text2pcapReadsTheLog() {
    if (QStandardPaths::findExecutable("text2pcap").isEmpty() ||
        QStandardPaths::findExecutable("tshark").isEmpty())
        QSKIP("text2pcap and tshark are not installed (scripts/deps --for test installs them)");
    QString command;
    // Indentation is trimmed, and if several lines match, the last one is used.
    for (const QString& line : fileText(QStringLiteral(QARN5RS_DETAILS)).split(u'\n'))
        if (line.trimmed().startsWith("text2pcap ")) command = line.trimmed();
    QVERIFY2(!command.isEmpty(), "no text2pcap command in docs/details.md");
    SimProcess sim({});
    QVERIFY(sim.ok());
    QTemporaryDir dir;
    const QString log = dir.filePath("session.log");
    // A zone of its own, so that the capture's times must come from the log's offsets.
    QProcessEnvironment env = onPorts("COM1=" + sim.slavePath());
    // The sign in a POSIX TZ is reversed: KST-9 is nine hours ahead of UTC, and the log's stamps
    // end in +09:00.
    env.insert("TZ", "KST-9");
    QCOMPARE(runToEnd(kProgram, {"--send", "enq", "--log", log}, env).exitCode, 0);
    QCOMPARE(runToEnd(kProgram, {"--send", "read", "--log", log}, env).exitCode, 0);
    const QList<Exchanged> logged = exchanged(fileText(log));
    // Two runs with at least one line sent and one received each make four; fewer would mean the
    // second run did not add to the first one's log.
    QVERIFY(logged.size() >= 4);
    QVERIFY(fileText(log).contains("+09:00 > "));

    QProcessEnvironment utc = QProcessEnvironment::systemEnvironment();
    // The conversion runs in another zone than the log was written in, so a stamp read without its
    // offset would come out nine hours wrong.
    utc.insert("TZ", "UTC");
    TestProcess sh;
    sh.setProcessEnvironment(utc);
    // The command's relative file names, session.log and session.pcapng, then resolve inside the
    // temporary folder.
    sh.setWorkingDirectory(dir.path());
    sh.start("sh", {"-c", command});
    QVERIFY(sh.waitForFinished(30000));
    QVERIFY2(sh.exitCode() == 0, sh.readAllStandardError().constData());
    const ProgramRun fields = runToEnd(
        "tshark", {"-r", dir.filePath("session.pcapng"), "-T", "fields", "-e", "frame.time_epoch",
                   "-e", "frame.p2p_dir", "-e", "data", "-e", "frame.encap_type"},
        utc);
    QCOMPARE(fields.exitCode, 0);
    const QStringList packets = fields.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(packets.size(), logged.size());
    for (qsizetype i = 0; i < packets.size(); ++i) {
        const QStringList f = packets.at(i).split(u'\t');
        // Seconds as a double may fall just short of the millisecond, such as 122.9999 for 123;
        // adding 0.5 before the cut to an integer rounds to the nearest one.
        QCOMPARE(qint64(f.value(0).toDouble() * 1000 + 0.5), logged.at(i).at.toMSecsSinceEpoch());
        // frame.p2p_dir is 0 for sent and 1 for received. Packets are matched to log lines by
        // position, so their order is checked too.
        QCOMPARE(f.value(1), logged.at(i).direction == '>' ? QString("0") : QString("1"));
        QCOMPARE(f.value(2).toLatin1(), logged.at(i).hex);
        QCOMPARE(f.value(3), QString("45")); // USER 0, link type 147
    }
}

// The test itself needs only a QCoreApplication; the windows it starts are processes of their own.
QTEST_GUILESS_MAIN(TestScript)
#include "tst_script.moc"
