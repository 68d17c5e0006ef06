// Start-up, port discovery and the default port, in the real window with
// ptys as the only ports that exist.
#include "portsetup.h"
#include "stderrcapture.h"
#include "testprocess.h"
#include "windowfixture.h"
#include "windowtexts.h"
#include <QProcess>
#include <termios.h>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void load_data();
    void load();
    void loadSetsTheLine();
    void com1HeldByAnotherProgram();
    void portSearchWhileCom3Open();
    void portSearchWhileClosed();
    void portinitWhileOpenChangesNothing();
    void closingTheWindowClosesThePort();
    void closingTheWindowWithNoPortOpen_data();
    void closingTheWindowWithNoPortOpen();
};

void TestStartup::load_data() {
    QTest::addColumn<QList<int>>("present");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<QStringList>("said"); // our lines on standard error

    const QString noCom1 = messageText(LineMessage::NoCom1);
    const QString noDevice = "qarn5rs: COM1: no device in the port map";
    QTest::newRow("COM1, COM2 and COM10")
        << QList<int>{1, 2, 10} << QStringList{"COM1", "COM2", "COM10"} << QStringList{}
        << "9600,n,8,1"
        << "Optcom1" << 1 << QStringList{};
    QTest::newRow("no port: the demo suggested")
        << QList<int>{} << QStringList{} << QStringList{noCom1} << "" << "" << 0
        << QStringList{noDevice, "qarn5rs: there is no serial port here; qarn5rs --demo tries "
                                 "the program on two simulated devices"};
    QTest::newRow("only COM3") << QList<int>{3} << QStringList{"COM3"} << QStringList{noCom1} << ""
                               << "" << 0 << QStringList{noDevice};
    QTest::newRow("COM16 and COM1")
        << QList<int>{16, 1} << QStringList{"COM1", "COM16"} << QStringList{} << "9600,n,8,1"
        << "Optcom1" << 1 << QStringList{};
}

void TestStartup::load() {
    QFETCH(QList<int>, present);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, messages);
    QFETCH(QString, status);
    QFETCH(QString, option);
    QFETCH(int, boxes);
    QFETCH(QStringList, said);

    std::vector<std::unique_ptr<Pty>> ptys;
    QStringList portMap;
    for (int n : present) {
        ptys.push_back(std::make_unique<Pty>());
        portMap << QStringLiteral("COM%1=%2").arg(n).arg(ptys.back()->slavePath());
    }
    WindowFixture f(portMap.join(',').toLocal8Bit());

    StderrCapture capture;
    f.loadAndShow();
    QCOMPARE(capture.lines(), said);
    QCOMPARE(f.ports(), listed);
    QCOMPARE(f.recorder.texts(), messages);
    for (const Message& m : f.recorder.messages)
        QVERIFY(!m.windowVisible);
    QCOMPARE(f.status(), status);
    QCOMPARE(f.selectedOption(), option);
    QCOMPARE(f.boxState("chkdtr"), boxes);
    QCOMPARE(f.boxState("chkrts"), boxes);
    QCOMPARE(f.comm().PortOpen(), messages.isEmpty());
    QCOMPARE(f.comm().CommPort(), short(1));
}

// What the default set-up leaves on the tty itself, not just in our object.
void TestStartup::loadSetsTheLine() {
    Pty com1;
    WindowFixture f({{1, &com1}});
    f.loadAndShow();
    QVERIFY(f.comm().PortOpen());
    QCOMPARE(f.comm().RThreshold(), short(1));
    QCOMPARE(f.comm().InputMode(), 1);
    QCOMPARE(f.comm().InputLen(), short(0));
    QVERIFY(f.comm().DTREnable());
    QVERIFY(f.comm().RTSEnable());

    // On Linux, termios read through the master are those of the slave side, so this sees what the
    // program set.
    termios t{};
    QCOMPARE(tcgetattr(com1.masterFd(), &t), 0);
    QCOMPARE(cfgetospeed(&t), speed_t(B9600));
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(t.c_cflag & (PARENB | CSTOPB), tcflag_t(0));
}

void TestStartup::com1HeldByAnotherProgram() {
    Pty com1, com2;
    // --no-fork: the sleep itself holds the lock, and ends with the test.
    TestProcess holder;
    // The echo runs only once flock has the lock, so its output is the sign that the fixture may
    // be built.
    holder.start("flock", {"--no-fork", com1.slavePath(), "-c", "echo locked; exec sleep 60"});
    QVERIFY(holder.waitForReadyRead(5000));

    WindowFixture f({{1, &com1}, {2, &com2}});
    f.loadAndShow();
    QCOMPARE(f.ports(), QStringList{"COM2"});
    QCOMPARE(f.recorder.texts(), QStringList{messageText(LineMessage::NoCom1)});
    QVERIFY(!f.comm().PortOpen());
    QCOMPARE(f.selectedOption(), QString());
    holder.kill();
    holder.waitForFinished();
}

void TestStartup::portSearchWhileCom3Open() {
    Pty com1, com3, com5;
    WindowFixture f({{1, &com1}, {3, &com3}, {5, &com5}});
    f.loadAndShow();
    f.click("Optcom3");
    QCOMPARE(f.status(), QString("COM3 PORT ON"));
    QCOMPARE(f.comm().CommPort(), short(3));
    QVERIFY(f.comm().PortOpen());

    // COM1 is expected to be missing although its pty exists: the first probe fails while COM3 is
    // open, and closes it, which leaves the later ports free to be found.
    f.click("cmd_port_search");
    QCOMPARE(f.ports(), (QStringList{"COM3", "COM5"})); // the open port's probe closed it
    QVERIFY(!f.comm().PortOpen());
    // The search leaves the number at the last port probed, while status and option still name
    // COM3.
    QCOMPARE(f.comm().CommPort(), short(16));
    QCOMPARE(f.status(), QString("COM3 PORT ON"));
    QCOMPARE(f.selectedOption(), QString("Optcom3"));
    QCOMPARE(f.boxState("chkdtr"), 1);
    QVERIFY(f.recorder.messages.isEmpty());
}

void TestStartup::portSearchWhileClosed() {
    Pty com1, com3;
    WindowFixture f({{1, &com1}, {3, &com3}});
    f.loadAndShow();
    f.click("cmd_port_search"); // closes COM1 as its first probe fails
    // Nothing is open by now, so this second search finds COM1 as well.
    f.click("cmd_port_search");
    QCOMPARE(f.ports(), (QStringList{"COM1", "COM3"}));
    QVERIFY(!f.comm().PortOpen());
    QCOMPARE(f.status(), QString("9600,n,8,1"));
}

void TestStartup::portinitWhileOpenChangesNothing() {
    Pty com1, com2;
    WindowFixture f({{1, &com1}, {2, &com2}});
    f.loadAndShow();
    f.click("Optcom2");
    // A marker text: any status written by portinit() would replace it.
    f.view().setStatus("kept");
    portinit(f.comm(), f.view());
    QCOMPARE(f.comm().CommPort(), short(2));
    QVERIFY(f.comm().PortOpen());
    QCOMPARE(f.status(), QString("kept"));
    QCOMPARE(f.selectedOption(), QString("Optcom2"));
    QVERIFY(f.recorder.messages.isEmpty());
}

void TestStartup::closingTheWindowClosesThePort() {
    Pty com1;
    WindowFixture f({{1, &com1}});
    f.loadAndShow();
    QVERIFY(f.comm().PortOpen());
    QVERIFY(f.window->close());
    QVERIFY(!f.comm().PortOpen());

    // The port is free again for another program.
    WindowFixture g({{1, &com1}});
    // The first fixture still exists here, so COM1 can open only if closing the window released
    // it, not the fixture's destructor.
    g.loadAndShow();
    QVERIFY(g.comm().PortOpen());
}

// With no port open the window closes without closing one: no message, and
// a port it probed or that another program holds keeps the settings and
// the lock it has.
void TestStartup::closingTheWindowWithNoPortOpen_data() {
    QTest::addColumn<QString>("how"); // why no port is open
    QTest::newRow("no COM1") << "none";
    QTest::newRow("COM1 held by another program") << "held";
    QTest::newRow("closed by the port search") << "search";
}

void TestStartup::closingTheWindowWithNoPortOpen() {
    QFETCH(QString, how);
    Pty com1, com3;
    TestProcess holder;
    if (how == "held") {
        holder.start("flock", {"--no-fork", com1.slavePath(), "-c", "echo locked; exec sleep 60"});
        QVERIFY(holder.waitForReadyRead(5000));
    }
    WindowFixture f(how == "none" ? PtyPorts{{3, &com3}} : PtyPorts{{1, &com1}, {3, &com3}});
    f.loadAndShow();
    if (how == "search") f.click("cmd_port_search");
    QVERIFY(!f.comm().PortOpen());
    // Settings no close of ours would leave on either line.
    termios before[2];
    for (int i = 0; i < 2; ++i) {
        const int fd = (i ? com3 : com1).masterFd();
        QCOMPARE(tcgetattr(fd, &before[i]), 0);
        cfsetspeed(&before[i], B1200);
        QCOMPARE(tcsetattr(fd, TCSANOW, &before[i]), 0);
    }
    const QString status = f.status();
    f.recorder.messages.clear();
    QVERIFY(f.window->close());
    QVERIFY(!f.comm().PortOpen());
    QVERIFY(f.recorder.messages.isEmpty());
    QCOMPARE(f.status(), status);
    for (int i = 0; i < 2; ++i) {
        termios after{};
        QCOMPARE(tcgetattr((i ? com3 : com1).masterFd(), &after), 0);
        QCOMPARE(cfgetospeed(&after), speed_t(B1200));
    }
    if (how == "held") {
        QCOMPARE(holder.state(), QProcess::Running);
        holder.kill();
        holder.waitForFinished();
    }
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
