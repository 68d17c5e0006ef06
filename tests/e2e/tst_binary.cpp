// The installed program as an operator starts it: the real qarn5rs binary,
// with the simulated device on COM1, pressing "READ명령" through a driver
// plugin that Qt loads into it; and qarn5rs --demo, which starts two
// simulators of its own and must not outlive them nor leave them behind.
#include "testprocess.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>

namespace {
QProcessEnvironment driven(const QString& driver) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_PLUGIN_PATH", QStringLiteral(DRIVER_PLUGIN_PATH));
    env.insert("QT_QPA_GENERIC_PLUGINS", driver);
    return env;
}

// A simulator that still runs: /proc/PID/stat is "pid (comm) state ...",
// and a zombie has ended (whoever reaps it).
bool simulatorRunning(const QString& pid) {
    QFile stat("/proc/" + pid + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    const QByteArray comm = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
    const char state = close + 2 < line.size() ? line.at(close + 2) : 0;
    return comm == "qarn5rs-sim" && state != 'Z' && state != 'X';
}

// The value of the driver's "KEY=..." line in out, or a null string.
// The peak of the process's resident memory in kB (VmHWM); -1 once it is gone.
qint64 peakMemory(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QString driverLine(const QByteArray& out, const char* key) {
    for (const QByteArray& line : out.split('\n'))
        if (line.startsWith(QByteArray(key) + '=')) return QString::fromUtf8(line.mid(qstrlen(key) + 1));
    return QString();
}
} // namespace

class TestBinary : public QObject {
    Q_OBJECT
private slots:
    void readCommandShowsTheAnswer();
    void demoAnswersOnBothPorts();
    void demoSimulatorsEndWithTheProgram_data();
    void demoSimulatorsEndWithTheProgram();
    void demoRunsOnlyTheSimulatorBesideIt();
    void demoTooltipsNameTheDevices();
    void demoSimulatorFloods_data();
    void demoSimulatorFloods();
};

void TestBinary::readCommandShowsTheAnswer() {
    TestProcess sim;
    sim.start(QStringLiteral(QARN5RS_SIM), {});
    QVERIFY(sim.waitForReadyRead(5000));
    const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QVERIFY(pty.startsWith("/dev/"));

    TestProcess program;
    QProcessEnvironment env = driven("qarn5rsdriver");
    env.insert("QARN5RS_PORTS", "COM1=" + pty);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QARN5RS_BIN), {});
    QVERIFY(program.waitForFinished(30000));
    const QByteArray out = program.readAllStandardOutput();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(out.contains("PANE=[STX]SAMPLE CARD 0000-TEST[ETX][CR]\n"), out.constData());

    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
}

// The demo lists its two simulated ports, whatever QARN5RS_PORTS says, a
// command on COM1 gets the simulated QARN-5RS's answer, the version query
// on COM5 the QARN-5RSU's (the other variant does not answer it), and
// closing the window ends both simulators.
void TestBinary::demoAnswersOnBothPorts() {
    TestProcess program;
    QProcessEnvironment env = driven("qarn5rsdriver:version");
    env.insert("QARN5RS_PORTS", "");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QARN5RS_BIN), {"--demo"});
    QVERIFY(program.waitForFinished(30000));
    const QByteArray out = program.readAllStandardOutput();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(out.contains("demo: COM1 = simulated QARN-5RS (/dev/"), out.constData());
    QCOMPARE(driverLine(out, "PORTS"), QStringLiteral("COM1,COM5"));
    QVERIFY2(out.contains("PANE=[STX]SAMPLE CARD 0000-TEST[ETX][CR]\n"), out.constData());
    QCOMPARE(driverLine(out, "VERSION"), QStringLiteral("QARN-5RSU SIM 1.0[CR]"));
    const QStringList sims = driverLine(out, "CHILDREN").split(u' ', Qt::SkipEmptyParts);
    QCOMPARE(sims.size(), 2);
    for (const QString& pid : sims)
        QVERIFY2(!simulatorRunning(pid), qPrintable(pid + " still runs"));
}

// However the program ends, its simulators end too: the quit signals end
// them through the program, Ctrl+C reaches the whole group, and a program
// killed outright leaves them to the kernel's parent-death signal. A
// simulator that the group's signal ended first is no simulator that "did
// not end".
void TestBinary::demoSimulatorsEndWithTheProgram_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("group");
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGHUP") << int(SIGHUP) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("Ctrl+C, SIGINT to the group") << int(SIGINT) << true;
    QTest::newRow("SIGTERM to the group") << int(SIGTERM) << true;
    QTest::newRow("SIGKILL, as a crash") << int(SIGKILL) << false;
}

void TestBinary::demoSimulatorsEndWithTheProgram() {
    QFETCH(int, signal);
    QFETCH(bool, group);
    TestProcess program;
    program.setProcessEnvironment(driven("qarn5rsdriver:stay"));
    program.start(QStringLiteral(QARN5RS_BIN), {"--demo"});
    QVERIFY(program.waitForStarted());
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += program.readAllStandardOutput(), out.contains("PANE=")), 30000);
    const QStringList sims = driverLine(out, "CHILDREN").split(u' ', Qt::SkipEmptyParts);
    QCOMPARE(sims.size(), 2);
    for (const QString& pid : sims)
        QVERIFY(simulatorRunning(pid));
    const pid_t pid = pid_t(program.processId());
    QCOMPARE(::kill(group ? -pid : pid, signal), 0);
    QVERIFY(program.waitForFinished(10000));
    // A program killed outright leaves its lock on COM1 for the next start to
    // take over; nothing of this test's stays behind in the shared directory.
    if (signal == SIGKILL) removeLocksOf(pid);
    for (const QString& sim : sims)
        QTRY_VERIFY2_WITH_TIMEOUT(!simulatorRunning(sim), qPrintable(sim + " still runs"), 10000);
    const QByteArray err = program.readAllStandardError();
    QVERIFY2(!err.contains("did not end"), err.constData());
}

// --demo runs the qarn5rs-sim beside the program and no other: a copy of the
// program alone refuses, though PATH offers a qarn5rs-sim, and runs nothing.
void TestBinary::demoRunsOnlyTheSimulatorBesideIt() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath("bin")) && QDir().mkpath(dir.filePath("path")));
    const QString copy = dir.filePath("bin/qarn5rs");
    QVERIFY(QFile::copy(QStringLiteral(QARN5RS_BIN), copy));
    const QString marker = dir.filePath("ran");
    QFile fake(dir.filePath("path/qarn5rs-sim"));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write(("#!/bin/sh\ntouch '" + marker + "'\necho /dev/null\nsleep 30\n").toUtf8());
    fake.close();
    QVERIFY(fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ExeOwner));

    TestProcess program;
    QProcessEnvironment env = driven("qarn5rsdriver");
    env.insert("PATH", dir.filePath("path") + ":" + env.value("PATH"));
    program.setProcessEnvironment(env);
    program.start(copy, {"--demo"});
    QVERIFY(program.waitForFinished(30000));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(err.contains(dir.filePath("bin/qarn5rs-sim")), qPrintable(err));
    QVERIFY2(!program.readAllStandardOutput().contains("PANE="), "the window ran");
    QVERIFY(!QFile::exists(marker));
}

// The options' tooltips name the simulated devices as the demo's line does.
void TestBinary::demoTooltipsNameTheDevices() {
    TestProcess program;
    program.setProcessEnvironment(driven("qarn5rsdriver:texts"));
    program.start(QStringLiteral(QARN5RS_BIN), {"--demo"});
    QVERIFY(program.waitForFinished(30000));
    const QByteArray out = program.readAllStandardOutput();
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(driverLine(out, "TIP Optcom1").endsWith("\\nsimulated QARN-5RS"), out.constData());
    QVERIFY2(driverLine(out, "TIP Optcom5").endsWith("\\nsimulated QARN-5RSU"), out.constData());
}

// A simulator beside the program that floods its standard output: after
// its pty's path (the window runs on it, its memory stays as it was), or
// without a line break at all (the start gives up within its 10 s). The
// program is ended the moment its memory passes the bound, so that the
// fault shows as a failure, not as a machine out of memory.
void TestBinary::demoSimulatorFloods_data() {
    QTest::addColumn<QString>("script"); // after the #! line; REAL is the real simulator
    QTest::addColumn<bool>("starts");
    QTest::newRow("after the path") << "REAL \"$@\" | { IFS= read -r pty; echo \"$pty\"; exec yes; }"
                                    << true;
    QTest::newRow("no line break ever") << "exec cat /dev/zero" << false;
}

void TestBinary::demoSimulatorFloods() {
    QFETCH(QString, script);
    QFETCH(bool, starts);
    constexpr qint64 kBoundKb = 300 * 1024;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath("qarn5rs");
    QVERIFY(QFile::copy(QStringLiteral(QARN5RS_BIN), copy));
    QFile fake(dir.filePath("qarn5rs-sim"));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write(("#!/bin/sh\n" + script.replace("REAL", "'" QARN5RS_SIM "'") + u'\n').toUtf8());
    fake.close();
    QVERIFY(fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ExeOwner));
    TestProcess program;
    program.setProcessEnvironment(driven("qarn5rsdriver:stay"));
    program.start(copy, {"--demo"});
    QVERIFY(program.waitForStarted());
    const qint64 pid = program.processId();
    QByteArray out;
    qint64 peak = 0;
    QElapsedTimer clock;
    clock.start();
    // Started: the window answers READ on COM1 and runs on for 3 s more.
    // Not: the program ends by itself.
    qint64 shown = -1;
    while (clock.elapsed() < 30000 && peak < kBoundKb && program.state() == QProcess::Running &&
           (shown < 0 || clock.elapsed() < shown + 3000)) {
        program.waitForFinished(100);
        peak = std::max(peak, peakMemory(pid));
        out += program.readAllStandardOutput();
        if (shown < 0 && out.contains("PANE=")) shown = clock.elapsed();
    }
    const bool ended = program.state() == QProcess::NotRunning;
    const QString err = QString::fromUtf8(program.readAllStandardError());
    program.killGroup();
    removeLocksOf(pid);
    QVERIFY2(peak < kBoundKb, qPrintable(QStringLiteral("%1 kB").arg(peak)));
    if (starts) {
        QVERIFY2(out.contains("PANE=[STX]SAMPLE CARD 0000-TEST[ETX][CR]\n"), out.constData());
        QVERIFY(!ended);
    } else {
        QVERIFY2(ended, "still starting");
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(err.contains("did not start"), qPrintable(err));
        QVERIFY(!out.contains("SHOWN="));
    }
}

QTEST_GUILESS_MAIN(TestBinary)
#include "tst_binary.moc"
