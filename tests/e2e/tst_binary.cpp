// The installed program as an operator starts it: the real qarn5rs binary,
// with the simulated device on COM1, pressing "READ명령" through a driver
// plugin that Qt loads into it.
#include "testprocess.h"
#include <QProcess>
#include <QTest>

class TestBinary : public QObject {
    Q_OBJECT
private slots:
    void readCommandShowsTheAnswer();
};

void TestBinary::readCommandShowsTheAnswer() {
    TestProcess sim;
    sim.start(QStringLiteral(QARN5RS_SIM), {});
    QVERIFY(sim.waitForReadyRead(5000));
    const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QVERIFY(pty.startsWith("/dev/"));

    TestProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QARN5RS_PORTS", "COM1=" + pty);
    env.insert("QT_PLUGIN_PATH", QStringLiteral(DRIVER_PLUGIN_PATH));
    env.insert("QT_QPA_GENERIC_PLUGINS", "qarn5rsdriver");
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

QTEST_GUILESS_MAIN(TestBinary)
#include "tst_binary.moc"
