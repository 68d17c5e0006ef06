// The program's command line: --version and --help without a display, the
// toolkit's own options taken by the toolkit, and anything else reported
// on standard error and ignored while the program goes on.
#include "capturefile.h"
#include "portmap.h"

#include "testprocess.h"
#include <QProcess>
#include <QtTest>

namespace {
// No display and no platform: whatever needs one must come from the options.
QProcessEnvironment bareEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.remove("QARN5RS_PORTS");
    return env;
}
} // namespace

class TestMain : public QObject {
    Q_OBJECT
private slots:
    void infoOptions_data();
    void infoOptions();
    void otherArgumentsIgnored();

private:
    struct Run {
        int exitCode;
        QString out, err;
    };
    static Run run(const QStringList& args, const QString& ports) {
        TestProcess p;
        QProcessEnvironment env = bareEnvironment();
        if (ports != "<unset>") env.insert("QARN5RS_PORTS", ports);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QARN5RS_BINARY), args);
        if (!p.waitForFinished(30000)) p.kill();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
};

void TestMain::infoOptions_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("ports"); // QARN5RS_PORTS, "<unset>" for none
    QTest::addColumn<QStringList>("inOutput");
    QTest::addColumn<QStringList>("notInOutput");
    const QStringList version{"qarn-5rs " QARN5RS_VERSION};
    QTest::newRow("--version") << QStringList{"--version"} << "<unset>" << version << QStringList();
    QTest::newRow("-v") << QStringList{"-v"} << "<unset>" << version << QStringList();
    QStringList help{"QARN5RS_PORTS", capturePath(), "Ctrl+Shift+F", "Ctrl+S",
                     QString::fromUtf8("savemsr.txt로 저장")};
    QStringList defaults = PortMap::defaults().describe().split(u',');
    QTest::newRow("--help") << QStringList{"--help"} << "<unset>" << help + defaults
                            << QStringList();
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
    const Run r = run(args, ports);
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

QTEST_GUILESS_MAIN(TestMain)
#include "tst_main.moc"
