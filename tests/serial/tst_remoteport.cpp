// A COM number that stands for a port on another machine, against Debian's
// ser2net on 127.0.0.1 serving a pty: the simulator behind it answers the
// device's commands, the line on the pty is set as asked, 0xFF passes
// once each way, and a server that goes, never listened or never speaks
// refuses or loses the port with its reason within the bound.
#include "devicewatcher.h"
#include "hotplug.h"
#include "jobs.h"
#include "portjobs.h"
#include "portregistry.h"
#include "portsetup.h"
#include "pty.h"
#include "remotebackend.h"
#include "scriptedserver.h"
#include "ser2net.h"
#include "serialcomm.h"
#include "simprocess.h"
#include "stderrcapture.h"
#include "telnetcodec.h"
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

namespace {
PortMap remoteMap(const QString& url) {
    QStringList problems;
    PortMap map = PortMap::parse(QStringLiteral("COM1=") + url, &problems);
    if (!problems.isEmpty()) qWarning() << problems;
    return map;
}

// Everything the port delivers within msec, until want is seen.
QByteArray receive(SerialComm& com, const QByteArray& want, int msec = 5000) {
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (!got.contains(want) && clock.elapsed() < msec) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        got += com.Input();
    }
    return got;
}

// Port 1 opened in a job of its own; false when the job did not run.
bool openAsJob(SerialComm& com) {
    return runAsJob(com, [&com] {
        try {
            com.setPortOpen(true);
        } catch (const CommError&) {
        }
    });
}

QString stty(const QString& tty) {
    QProcess p;
    p.start(QStringLiteral("stty"), {QStringLiteral("-F"), tty, QStringLiteral("-a")});
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

#define NEED_SER2NET()                                                                             \
    if (Ser2net::binary().isEmpty()) QSKIP("ser2net is not installed (scripts/deps --for test)")
} // namespace

class TstRemotePort : public QObject {
    Q_OBJECT
private slots:
    void simulatorBehindSer2net();
    void ffBothWays();
    void serverKilledWhileOpen();
    void refusals_data();
    void refusals();
    void mapEntries_data();
    void mapEntries();
    void unansweredSettings();
    void laterSettingRefused();
    void noDirectoryWatched();
    void notPreparedDoesNotOpen();
    void jobsInOrder();
    void repeatedJobIsOne();
    void heldJobWaits();
    void oneConnectionPerJob();
    void secondClient_data();
    void secondClient();
    void signatureDescribed();
};

void TstRemotePort::simulatorBehindSer2net() {
    NEED_SER2NET();
    SimProcess sim(
        {QStringLiteral("--variant"), QStringLiteral("rsu"), QStringLiteral("--no-pacing")});
    QVERIFY(sim.ok());
    Ser2net server(sim.slavePath());
    QVERIFY(server.ok());
    StderrCapture err;
    SerialComm com(remoteMap(server.url()));
    QVERIFY(openAsJob(com));
    QVERIFY(com.PortOpen());
    // The device's line as the held settings asked, set on the pty by the server.
    const QString line = stty(sim.slavePath());
    QVERIFY2(line.contains("speed 9600 baud") && line.contains(" cs8") &&
                 line.contains("-parenb") && line.contains("-cstopb"),
             qPrintable(line));
    const struct {
        QByteArray command, answer;
    } exchanges[] = {
        {"\x05", "\x06"},
        {"/RD1/", "\x02SAMPLE CARD 0000-TEST\x03\r"},
        {"\x1b+#", "QARN-5RSU SIM 1.0\r"},
    };
    for (const auto& e : exchanges) {
        com.setOutput(e.command);
        QCOMPARE(receive(com, e.answer), e.answer);
    }
    // A change while open reaches the pty too, after setSettings has
    // returned. A pty keeps no data size or parity (it stays 8 bits, none):
    // the server's answer is what shows them.
    com.setSettings(QStringLiteral("19200,n,8,2"));
    QTRY_VERIFY2(stty(sim.slavePath()).contains("speed 19200 baud") &&
                     stty(sim.slavePath()).contains(" cstopb"),
                 qPrintable(stty(sim.slavePath())));
    com.setSettings(QStringLiteral("4800,e,7,1"));
    QTRY_VERIFY2(stty(sim.slavePath()).contains("speed 4800 baud") &&
                     stty(sim.slavePath()).contains("-cstopb"),
                 qPrintable(stty(sim.slavePath())));
    com.setSettings(QLatin1String(kDeviceSettings));
    QTRY_VERIFY(stty(sim.slavePath()).contains("speed 9600 baud"));
    // DTR/RTS on a pty: ser2net cannot switch them and never answers; that is
    // said once, after the bound, and the port keeps working.
    com.setDTREnable(true);
    com.setRTSEnable(true);
    QTRY_COMPARE_WITH_TIMEOUT(err.lines().filter("not confirmed").size(), 1,
                              2 * kRemoteAnswerMsec + 2000);
    com.setDTREnable(false);
    QTest::qWait(kRemoteAnswerMsec + 300);
    QCOMPARE(err.lines().filter("not confirmed").size(), 1);
    com.setOutput(QByteArray("\x05"));
    QCOMPARE(receive(com, "\x06"), QByteArray("\x06"));
    com.setPortOpen(false);
}

// ser2net serving a pty the test plays the device on.
struct ServedPty {
    Pty pty;
    Ser2net server{pty.slavePath()};
    bool ok() const { return pty.ok() && server.ok(); }
};

void TstRemotePort::ffBothWays() {
    NEED_SER2NET();
    ServedPty served;
    QVERIFY(served.ok());
    SerialComm com(remoteMap(served.server.url()));
    QVERIFY(openAsJob(com));
    QVERIFY(com.PortOpen());
    served.pty.drain(200);
    const QByteArray out = QByteArray::fromHex("61ff62ffff"), in = QByteArray::fromHex("ff63ff");
    com.setOutput(out);
    QCOMPARE(served.pty.read(int(out.size())), out);
    QCOMPARE(served.pty.drain(200), QByteArray());
    served.pty.write(in);
    QCOMPARE(receive(com, in), in);
    QTest::qWait(200);
    QCOMPARE(com.Input(), QByteArray());
}

void TstRemotePort::serverKilledWhileOpen() {
    NEED_SER2NET();
    ServedPty served;
    QVERIFY(served.ok());
    SerialComm com(remoteMap(served.server.url()));
    QSignalSpy lost(&com, &SerialComm::connectionLost);
    QVERIFY(openAsJob(com));
    QVERIFY(com.PortOpen());
    served.server.kill();
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 5000);
    QCOMPARE(lost.at(0).at(0).value<short>(), short(1));
    QVERIFY(!com.PortOpen());
    QVERIFY(com.lost());
}

// Servers that do not serve: nothing listening, a listener that never
// speaks (a tarpit: the kernel completes the handshake though nobody
// accepts), and scripted ones that speak but not as one should. Each
// refuses the open within the bound, saying why.
void TstRemotePort::refusals_data() {
    QTest::addColumn<int>("script"); // -1 nothing listening, -2 a tarpit
    QTest::addColumn<QString>("why");
    const QString noAnswer = QStringLiteral("no answer from 127.0.0.1:%1 within 3 s");
    QTest::newRow("nothing listening") << -1 << "connection refused";
    QTest::newRow("tarpit") << -2 << noAnswer;
    QTest::newRow("closes at once")
        << int(ScriptedServer::CloseAtOnce) << "the server closed the connection";
    // Our reply's write finds the reset: the link must not be dropped under it.
    QTest::newRow("resets after an offer")
        << int(ScriptedServer::ResetAfterOffer) << "the server closed the connection";
    QTest::newRow("refuses port control")
        << int(ScriptedServer::NoPortControl) << "the server offers no port control";
    QTest::newRow("subnegotiation without end")
        << int(ScriptedServer::EndlessSubnegotiation) << noAnswer;
    // The local line's read-back refuses a rate it did not keep; the server's answer does here.
    QTest::newRow("keeps another baud rate")
        << int(ScriptedServer::OtherBaudRate)
        << "line settings refused: SET-BAUDRATE 9600, server 4800";
}

void TstRemotePort::refusals() {
    QFETCH(int, script);
    QFETCH(QString, why);
    QTcpServer tarpit;
    std::optional<ScriptedServer> scripted;
    quint16 port = 0;
    if (script == -1) {
        port = freeLoopbackPort();
    } else if (script == -2) {
        QVERIFY(tarpit.listen(QHostAddress::LocalHost, 0));
        port = tarpit.serverPort();
    } else {
        scripted.emplace(ScriptedServer::Script(script));
        port = scripted->port();
    }
    QVERIFY(port != 0);
    SerialComm com(remoteMap(QStringLiteral("rfc2217://127.0.0.1:%1").arg(port)));
    QSignalSpy failed(&com, &SerialComm::openFailed);
    QElapsedTimer clock;
    clock.start();
    QString said;
    qint64 opening = -1;
    QVERIFY(runAsJob(com, [&] {
        const qint64 start = clock.elapsed();
        try {
            com.setPortOpen(true);
        } catch (const CommError& e) {
            said = e.why();
            QCOMPARE(e.cause(), CommError::Refused);
        }
        opening = clock.elapsed() - start;
    }));
    const qint64 took = clock.elapsed();
    // The open itself waits for nothing: the job was ready before it.
    QVERIFY2(opening >= 0 && opening < 100, qPrintable(QString::number(opening)));
    QVERIFY(!com.PortOpen());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(said, why.contains(u'%') ? why.arg(port) : why);
    QVERIFY2(took < kRemoteConnectMsec + kRemoteAnswerMsec + 1000,
             qPrintable(QString::number(took)));
    qInfo("refused after %lld ms", took);
}

void TstRemotePort::mapEntries_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem"); // empty: taken
    QTest::newRow("IPv4") << "COM3=rfc2217://127.0.0.1:2000"
                          << "";
    QTest::newRow("name") << "COM3=rfc2217://localhost:2000"
                          << "";
    QTest::newRow("IPv6") << "COM3=rfc2217://[::1]:2000"
                          << "";
    QTest::newRow("no port") << "COM3=rfc2217://127.0.0.1"
                             << "a port number 1 to 65535 is needed";
    QTest::newRow("port 0") << "COM3=rfc2217://127.0.0.1:0"
                            << "a port number 1 to 65535 is needed";
    QTest::newRow("IPv6 unbracketed") << "COM3=rfc2217://::1:2000"
                                      << "expected rfc2217://HOST:PORT";
    QTest::newRow("no host") << "COM3=rfc2217://:2000"
                             << "expected rfc2217://HOST:PORT";
    QTest::newRow("a path") << "COM3=rfc2217://h:2000/dev/ttyS0"
                            << "expected rfc2217://HOST:PORT";
    QTest::newRow("options") << "COM3=rfc2217://h:2000?x=1"
                             << "rfc2217:// takes no options";
    QTest::newRow("tls") << "COM3=rfc2217+tls://h:2000?ca=/etc/q/ca.pem"
                         << "";
    QTest::newRow("another scheme") << "COM3=rfc2217+ssl://h:2000"
                                    << "only rfc2217:// and rfc2217+tls:// are supported";
}

void TstRemotePort::mapEntries() {
    QFETCH(QString, text);
    QFETCH(QString, problem);
    QStringList problems;
    const PortMap map = PortMap::parse(text, &problems);
    if (problem.isEmpty()) {
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QCOMPARE(map.entry(3).driver, text.contains(u"+tls") ? QStringLiteral("rfc2217+tls")
                                                             : QStringLiteral("rfc2217"));
        QCOMPARE(map.path(3), text.mid(5));
    } else {
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems[0].endsWith(problem), qPrintable(problems[0]));
        QVERIFY(map.path(3).isEmpty());
    }
}

// A server that takes com-port control and never answers a setting: the
// open goes on after the bound, says so once, and the port works.
void TstRemotePort::unansweredSettings() {
    ScriptedServer server{ScriptedServer::NoAnswers};
    QVERIFY(server.port() != 0);
    StderrCapture err;
    SerialComm com(remoteMap(QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port())));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(openAsJob(com));
    const qint64 took = clock.elapsed();
    QVERIFY(com.PortOpen());
    QVERIFY2(took >= kRemoteAnswerMsec && took < kRemoteAnswerMsec + 1000,
             qPrintable(QString::number(took)));
    QStringList said = err.lines().filter("not confirmed");
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains("SET-BAUDRATE SET-DATASIZE SET-PARITY SET-STOPSIZE"),
             qPrintable(said[0]));
    // A change while open returns at once, and its answers that never come are not said again.
    clock.restart();
    com.setSettings(QStringLiteral("19200,n,8,1"));
    QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(kRemoteAnswerMsec + 300);
    QCOMPARE(err.lines().filter("not confirmed").size(), 1);
    com.setOutput(QByteArray("\x05"));
    QVERIFY(com.PortOpen());
}

// A remote entry of a fixed map is no path: nothing beside the working
// directory is watched for it (there a directory "rfc2217:" would be).
void TstRemotePort::noDirectoryWatched() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("rfc2217:")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("dev")));
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const PortMap map = PortMap::parse(
        QStringLiteral("COM1=rfc2217://127.0.0.1:2000,COM2=%1/dev/tty0").arg(dir.path()));
    const PortRegistry registry(map);
    std::unique_ptr<DeviceWatcher> watcher(HotPlug::watcherFor(registry, map, nullptr));
    QDir::setCurrent(cwd);
    QCOMPARE(watcher->watching(), QStringList{dir.path() + QStringLiteral("/dev")});
}

// A setting changed while open is sent without waiting; one the server did
// not take is said on standard error once its answer comes.
void TstRemotePort::laterSettingRefused() {
    ScriptedServer server{ScriptedServer::OtherBaudRate};
    QVERIFY(server.port() != 0);
    StderrCapture err;
    SerialComm com(remoteMap(QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port())));
    com.setSettings(QStringLiteral("4800,n,8,1")); // what the server keeps
    QVERIFY(openAsJob(com));
    QVERIFY(com.PortOpen());
    QElapsedTimer clock;
    clock.start();
    com.setSettings(QStringLiteral("9600,n,8,1"));
    QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(err.lines().filter("refused").size(), 1, kRemoteAnswerMsec + 1000);
    QVERIFY2(err.lines().filter("refused")[0].endsWith(
                 "line settings refused: SET-BAUDRATE 9600, server 4800"),
             qPrintable(err.lines().join(u'\n')));
    QVERIFY(com.PortOpen());
}

// Outside a job a remote port is not connected: its open fails at once,
// even towards a server that would keep it waiting.
void TstRemotePort::notPreparedDoesNotOpen() {
    QTcpServer tarpit;
    QVERIFY(tarpit.listen(QHostAddress::LocalHost, 0));
    SerialComm com(remoteMap(QStringLiteral("rfc2217://127.0.0.1:%1").arg(tarpit.serverPort())));
    QSignalSpy failed(&com, &SerialComm::openFailed);
    QElapsedTimer clock;
    clock.start();
    QString said;
    try {
        com.setPortOpen(true);
    } catch (const CommError& e) {
        said = e.why();
    }
    QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(said, QStringLiteral("not connected yet"));
    QCOMPARE(failed.size(), 1);
    QVERIFY(!com.PortOpen());
}

// With no remote port among them a job runs before whenReady returns, as
// every local open always has; behind a job that prepares it waits its turn.
void TstRemotePort::jobsInOrder() {
    Pty pty;
    QVERIFY(pty.ok());
    QStringList problems;
    SerialComm com(PortMap::parse(QStringLiteral("COM1=%1,COM2=rfc2217://127.0.0.1:%2")
                                      .arg(pty.slavePath())
                                      .arg(freeLoopbackPort()),
                                  &problems));
    QVERIFY(problems.isEmpty());
    QStringList ran;
    com.whenReady({1}, [&] { ran << "local"; });
    QCOMPARE(ran, QStringList{"local"});
    QVERIFY(!com.preparing());
    com.whenReady({2}, [&] {
        ran << "remote";
        com.whenReady({1}, [&] { ran << "nested"; }); // behind the one that runs
        QCOMPARE(ran.size(), 2);
    });
    QVERIFY(com.preparing());
    com.whenReady({1}, [&] { ran << "queued"; });
    QCOMPARE(ran.size(), 1); // not yet: it waits behind the remote one
    QTRY_VERIFY(!com.preparing());
    QCOMPARE(ran, (QStringList{"local", "remote", "queued", "nested"}));
}

// A click repeated while its job waits is that one job; another key queues.
void TstRemotePort::repeatedJobIsOne() {
    QTcpServer silent; // takes the connection and never speaks
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    SerialComm com(remoteMap(QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort())),
                   makePortBackend(makeSystemBackend(), makeRemoteBackend(300)));
    QStringList ran;
    for (int i = 0; i < 5; ++i)
        com.whenReady({1}, [&] { ran << "Optcom1"; }, QStringLiteral("Optcom1"));
    com.whenReady({1}, [&] { ran << "search"; }, QStringLiteral("search"));
    com.whenReady({1}, [&] { ran << "unkeyed"; });
    com.whenReady({1}, [&] { ran << "unkeyed"; });
    QTRY_VERIFY_WITH_TIMEOUT(!com.preparing(), 10000);
    QCOMPARE(ran, (QStringList{"Optcom1", "search", "unkeyed", "unkeyed"}));
    // Once it has run, the key is free again.
    com.whenReady({1}, [&] { ran << "Optcom1"; }, QStringLiteral("Optcom1"));
    QTRY_VERIFY_WITH_TIMEOUT(!com.preparing(), 5000);
    QCOMPARE(ran.count("Optcom1"), 2);
}

// A job that is ready waits while the window holds it (a box of its own is up).
void TstRemotePort::heldJobWaits() {
    SerialComm com(remoteMap(QStringLiteral("rfc2217://127.0.0.1:%1").arg(freeLoopbackPort())));
    bool held = true, ran = false;
    com.setHold([&held] { return held; });
    com.whenReady({1}, [&ran] { ran = true; });
    QTest::qWait(300); // nothing listening: prepared within a few milliseconds
    QVERIFY(!ran);
    held = false;
    QTRY_VERIFY_WITH_TIMEOUT(ran, 4 * PortJobs::kHoldStepMsec);
}

// Discovery's probe and portinit's open of one number in one job take one
// connection (ser2net would refuse a second one); at the job's end the
// connection no open holds is dropped, and the server takes another client.
void TstRemotePort::oneConnectionPerJob() {
    NEED_SER2NET();
    ServedPty served;
    QVERIFY(served.ok());
    SerialComm com(remoteMap(served.server.url()));
    bool probed = false;
    QVERIFY(runAsJob(com, [&] {
        probed = portcheck(com, 1);
        try {
            openAtStart(com, 1);
        } catch (const CommError&) {
        }
    }));
    QVERIFY(probed);
    QVERIFY(com.PortOpen());
    com.setOutput(QByteArray("x"));
    QCOMPARE(served.pty.read(1), QByteArray("x"));
    // A job of a port that is open (a port change that falls back to it)
    // makes no new connection: the open line serves.
    QVERIFY(runAsJob(com, [&] {
        com.setPortOpen(false);
        com.setPortOpen(true);
    }));
    QVERIFY(com.PortOpen());
    com.setOutput(QByteArray("y"));
    QCOMPARE(served.pty.read(1), QByteArray("y"));
    com.setPortOpen(false);
    // Only probed: the parked connection goes when the job ends.
    QVERIFY(runAsJob(com, [&] { probed = portcheck(com, 1); }));
    QVERIFY(probed);
    SerialComm other(remoteMap(served.server.url()));
    QTRY_VERIFY_WITH_TIMEOUT(openAsJob(other) && other.PortOpen(), 5000);
}

// ser2net serving one client: by default a second one is told the port is
// in use and refused, which our open names; with kickolduser the newcomer
// takes the port and ours is lost, not silently dead.
void TstRemotePort::secondClient_data() {
    QTest::addColumn<bool>("kick");
    QTest::newRow("default") << false;
    QTest::newRow("kickolduser") << true;
}

void TstRemotePort::secondClient() {
    NEED_SER2NET();
    QFETCH(bool, kick);
    Pty pty;
    Ser2net server(pty.slavePath(),
                   kick ? QStringList{QStringLiteral("kickolduser: true")} : QStringList{});
    QVERIFY(pty.ok() && server.ok());
    SerialComm first(remoteMap(server.url())), second(remoteMap(server.url()));
    QSignalSpy lost(&first, &SerialComm::connectionLost);
    QVERIFY(openAsJob(first));
    QVERIFY(first.PortOpen());
    QString said;
    QVERIFY(runAsJob(second, [&] {
        try {
            second.setPortOpen(true);
        } catch (const CommError& e) {
            said = e.why();
        }
    }));
    if (kick) {
        QVERIFY(second.PortOpen());
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 5000);
        QVERIFY(first.lost());
    } else {
        QCOMPARE(said, QStringLiteral("the server refused a second client"));
        QVERIFY(!second.PortOpen());
        QTest::qWait(200);
        QCOMPARE(lost.size(), 0);
        first.setOutput(QByteArray("z"));
        QCOMPARE(pty.read(1), QByteArray("z"));
    }
}

// The server's signature, as it gave it, for the number that stands for it.
void TstRemotePort::signatureDescribed() {
    NEED_SER2NET();
    ServedPty served;
    QVERIFY(served.ok());
    SerialComm com(remoteMap(served.server.url()));
    QSignalSpy described(&com, &SerialComm::remoteDescribed);
    QVERIFY(openAsJob(com));
    QTRY_COMPARE(described.size(), 1);
    QCOMPARE(described.at(0).at(0).value<short>(), short(1));
    const QString signature = described.at(0).at(1).toString();
    qInfo("signature: %s", qPrintable(signature));
    QVERIFY(!signature.isEmpty());
    QVERIFY(signature.size() <= TelnetCodec::kMaxSubnegotiation);
    QCOMPARE(described.at(0).at(2).toBool(), false);
}

QTEST_GUILESS_MAIN(TstRemotePort)
#include "tst_remoteport.moc"
