// The program's command line: --version and --help without a display, the
// toolkit's own options taken by the toolkit, anything else reported on
// standard error and ignored while the program goes on, and a start without
// a display refused in one line instead of the toolkit's abort.
#include "capturefile.h"
#include "portmap.h"

#include "testprocess.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// No display and no platform: whatever needs one must come from the options.
// No display, no port map: the registry reads an empty sysfs tree and
// keeps its numbers in a directory of the test's, never the machine's own.
QProcessEnvironment bareEnvironment() {
    static QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.remove("QARN5RS_PORTS");
    env.insert("QARN5RS_SYSFS", dir.filePath("sys"));
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    return env;
}
} // namespace

class TestMain : public QObject {
    Q_OBJECT
private slots:
    void infoOptions_data();
    void infoOptions();
    void otherArgumentsIgnored();
    void withoutDisplay_data();
    void withoutDisplay();

private:
    static ProgramRun run(const QStringList& args, const QString& ports) {
        QProcessEnvironment env = bareEnvironment();
        if (ports != "<unset>") env.insert("QARN5RS_PORTS", ports);
        return runToEnd(QStringLiteral(QARN5RS_BINARY), args, env);
    }
};

void TestMain::infoOptions_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("ports"); // QARN5RS_PORTS, "<unset>" for none
    QTest::addColumn<QStringList>("inOutput");
    QTest::addColumn<QStringList>("notInOutput");
    // The command's name, not the window's "qarn-5rs".
    const QStringList version{"qarn5rs " QARN5RS_VERSION "\n"};
    QTest::newRow("--version") << QStringList{"--version"} << "<unset>" << version
                               << QStringList{"qarn-5rs"};
    QTest::newRow("-v") << QStringList{"-v"} << "<unset>" << version << QStringList{"qarn-5rs"};
    QStringList help{"QARN5RS_PORTS", capturePath(), "Ctrl+Shift+F", "Ctrl+S",
                     "\"Save to savemsr.txt\"", "--demo", "qarn5rs-sim"};
    help << "capture file is UTF-8" << "Windows-1252";
    QStringList defaults = PortMap::defaults().describe().split(u',');
    // The ports of an empty sysfs tree: none.
    QTest::newRow("--help") << QStringList{"--help"} << "<unset>"
                            << help + QStringList{"(no ports)", "--list-ports"} << defaults;
    QTest::newRow("--help, map from the environment")
        << QStringList{"--help"} << "COM3=/dev/pts/77,COM9=/dev/ttyUSB1"
        << help + QStringList{"COM3=/dev/pts/77", "COM9=/dev/ttyUSB1"} << defaults;
    QTest::newRow("--help, empty map")
        << QStringList{"-h"} << "" << QStringList{"no ports"} << defaults;
    QTest::newRow("toolkit options before --help")
        << QStringList{"-style", "Fusion", "-display", ":99", "--help"} << "<unset>" << help
        << QStringList{"ignored"};
    QTest::newRow("unknown option and --version")
        << QStringList{"--portable", "--version"} << "<unset>" << version << QStringList();
}

void TestMain::infoOptions() {
    QFETCH(QStringList, args);
    QFETCH(QString, ports);
    QFETCH(QStringList, inOutput);
    QFETCH(QStringList, notInOutput);
    const ProgramRun r = run(args, ports);
    QCOMPARE(r.exitCode, 0);
    for (const QString& s : inOutput)
        QVERIFY2(r.out.contains(s), qPrintable(s + " not in:\n" + r.out + r.err));
    for (const QString& s : notInOutput)
        QVERIFY2(!(r.out + r.err).contains(s), qPrintable(s + " in:\n" + r.out + r.err));
}

// The platform comes from -platform alone; with no COM1 the program waits
// in its first message box, so it is still there when the test looks.
void TestMain::otherArgumentsIgnored() {
    TestProcess p;
    QProcessEnvironment env = bareEnvironment();
    env.insert("QARN5RS_PORTS", "");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QARN5RS_BINARY),
            {"-platform", "offscreen", "-style", "Fusion", "--portable", "-x", "COM1"});
    QVERIFY(p.waitForStarted());
    QString err;
    const auto lines = [&] { return err.count(u'\n'); };
    QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(p.readAllStandardError()), lines() >= 3),
                             20000);
    QVERIFY2(err.contains("'--portable' ignored"), qPrintable(err));
    QVERIFY2(err.contains("'-x' ignored"), qPrintable(err));
    QVERIFY2(err.contains("'COM1' ignored"), qPrintable(err));
    // What the toolkit took is not reported.
    for (const char* taken : {"platform", "offscreen", "style", "Fusion"})
        QVERIFY2(!err.contains(taken), qPrintable(err));
    QTest::qWait(300);
    QCOMPARE(p.state(), QProcess::Running);
    p.kill();
    QVERIFY(p.waitForFinished(10000));
}

// Without a display the program says so in one line and exits 1, where the
// toolkit would abort (134) telling the operator to reinstall; a display
// named by the environment or by the toolkit's options is left to the
// toolkit (offscreen here, so the program then waits in its first box).
void TestMain::withoutDisplay_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM, "<unset>" for none
    QTest::addColumn<bool>("refused");
    QTest::newRow("nothing") << QStringList() << "<unset>" << true;
    QTest::newRow("own arguments only") << QStringList{"--portable", "COM1"} << "<unset>" << true;
    QTest::newRow("empty QT_QPA_PLATFORM") << QStringList() << "" << true;
    QTest::newRow("-platform without a value") << QStringList{"-platform"} << "<unset>" << true;
    QTest::newRow("-platform") << QStringList{"-platform", "offscreen"} << "<unset>" << false;
    QTest::newRow("--platform") << QStringList{"--platform", "offscreen"} << "<unset>" << false;
    QTest::newRow("QT_QPA_PLATFORM") << QStringList() << "offscreen" << false;
}

void TestMain::withoutDisplay() {
    QFETCH(QStringList, args);
    QFETCH(QString, platform);
    QFETCH(bool, refused);
    TestProcess p;
    QProcessEnvironment env = bareEnvironment();
    env.insert("QARN5RS_PORTS", "");
    if (platform != "<unset>") env.insert("QT_QPA_PLATFORM", platform);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QARN5RS_BINARY), args);
    QVERIFY(p.waitForStarted());
    if (!refused) {
        QVERIFY(!p.waitForFinished(1000));
        QVERIFY2(!p.readAllStandardError().contains("no display"), "refused with a display");
        p.kill();
        QVERIFY(p.waitForFinished(10000));
        return;
    }
    QVERIFY(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.startsWith("qarn5rs: no display found"), qPrintable(err));
    for (const char* way : {"DISPLAY", "WAYLAND_DISPLAY", "-platform offscreen"})
        QVERIFY2(err.contains(way), qPrintable(err));
    // One line, and none of the toolkit's.
    QVERIFY2(err.count(u'\n') == 1 && err.endsWith(u'\n'), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestMain)
#include "tst_main.moc"
