// The program's command line: --version, --help and nothing else, all
// without a display.
#include "capturefile.h"
#include "portmap.h"

#include <QProcess>
#include <QtTest>

class TestMain : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();

private:
    struct Run {
        int exitCode;
        QString out, err;
    };
    static Run run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display and no platform: the options must not need one.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QARN5RS_BINARY), args);
        if (!p.waitForFinished(30000)) p.kill();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
};

void TestMain::commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("inOutput");
    QTest::newRow("--version") << QStringList{"--version"} << 0
                               << QStringList{"qarn-5rs " QARN5RS_VERSION};
    QStringList help{"QARN5RS_PORTS", capturePath(), "Ctrl+Shift+F"};
    for (const QString& entry : PortMap::defaults().describe().split(u','))
        help << entry;
    QTest::newRow("--help") << QStringList{"--help"} << 0 << help;
    QTest::newRow("unknown option") << QStringList{"--portable"} << 1 << QStringList{"portable"};
    QTest::newRow("argument") << QStringList{"COM1"} << 2 << QStringList{"COM1"};
}

void TestMain::commandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, inOutput);
    const Run r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    for (const QString& s : inOutput)
        QVERIFY2((r.out + r.err).contains(s), qPrintable(s + " not in:\n" + r.out + r.err));
}

QTEST_GUILESS_MAIN(TestMain)
#include "tst_main.moc"
