// The real qarn5rs binary and the signals that end a session: each unloads
// first, so the line is as the program found it once it has gone; a signal
// the program started with ignored (nohup, a shell's background job) stays
// ignored.
#include "linestate.h"
#include "pty.h"
#include "portmaps.h"
#include "testprocess.h"
#include <QtTest>
#include <csignal>
#include <termios.h>

namespace {
speed_t speedOf(int fd) {
    termios t{};
    return ::tcgetattr(fd, &t) == 0 ? ::cfgetospeed(&t) : B0;
}
} // namespace

class TestQuitSignals : public QObject {
    Q_OBJECT
private slots:
    void endsAndLeavesTheLineAsFound_data();
    void endsAndLeavesTheLineAsFound();
};

void TestQuitSignals::endsAndLeavesTheLineAsFound_data() {
    QTest::addColumn<int>("sig");
    QTest::addColumn<bool>("ignoredAtStart");
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGHUP") << int(SIGHUP) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGHUP, started under nohup") << int(SIGHUP) << true;
    QTest::newRow("SIGINT, started as a shell's background job") << int(SIGINT) << true;
}

void TestQuitSignals::endsAndLeavesTheLineAsFound() {
    QFETCH(int, sig);
    QFETCH(bool, ignoredAtStart);
    Pty pty;
    QVERIFY(pty.ok());
    // As another program left it: 115200, cooked.
    termios found{};
    QCOMPARE(::tcgetattr(pty.slaveFd(), &found), 0);
    found.c_iflag |= ICRNL | IXON;
    found.c_lflag |= ECHO | ICANON | ISIG;
    QCOMPARE(::cfsetspeed(&found, B115200), 0);
    QCOMPARE(::tcsetattr(pty.slaveFd(), TCSANOW, &found), 0);
    const QString before = lineState(pty.slaveFd());

    TestProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QARN5RS_PORTS", QString::fromLatin1(portMapText({{1, &pty}})));
    program.setProcessEnvironment(env);
    if (ignoredAtStart) program.setIgnoredSignal(sig);
    program.start(QStringLiteral(QARN5RS_BIN), {});
    QVERIFY(program.waitForStarted(30000));
    // COM1 at 9600: loaded, and the signals taken over before that. An
    // emulated machine under load has taken over 30 s to get there.
    QTRY_COMPARE_WITH_TIMEOUT(speedOf(pty.slaveFd()), speed_t(B9600), 120000);
    QCOMPARE(::kill(pid_t(program.processId()), sig), 0);
    if (ignoredAtStart) {
        // Nothing happens: still running, the port still ours.
        QVERIFY(!program.waitForFinished(1500));
        QCOMPARE(speedOf(pty.slaveFd()), speed_t(B9600));
        QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
        sig = SIGTERM;
    }
    QVERIFY(program.waitForFinished(30000));
    // Ended by the signal itself, as it would have without us.
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QCOMPARE(program.exitCode(), sig);
    QCOMPARE(lineState(pty.slaveFd()), before);
}

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
