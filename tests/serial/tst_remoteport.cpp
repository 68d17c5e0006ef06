// A COM number that stands for a port on another machine, against Debian's
// ser2net on 127.0.0.1 serving a pty: the simulator behind it answers the
// device's commands, the line on the pty is set as asked, 0xFF passes
// once each way, and a server that goes, never listened or never speaks
// refuses or loses the port with its reason within the bound.
#include "devicewatcher.h"
#include "hotplug.h"
#include "portregistry.h"
#include "pty.h"
#include "remotebackend.h"
#include "ser2net.h"
#include "serialcomm.h"
#include "simprocess.h"
#include "stderrcapture.h"
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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

QString stty(const QString& tty) {
    QProcess p;
    p.start(QStringLiteral("stty"), {QStringLiteral("-F"), tty, QStringLiteral("-a")});
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// A server on 127.0.0.1 that plays one misbehaviour, on a thread of its own
// (open waits on ours). It ends with the object.
class ScriptedServer {
public:
    enum Script { CloseAtOnce, NoPortControl, EndlessSubnegotiation, OtherBaudRate, NoAnswers };
    explicit ScriptedServer(Script script) : script_(script) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 4) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listen_ >= 0) ::close(listen_);
    }
    quint16 port() const { return port_; }

private:
    // Waits for bytes (or the end) for at most 100 ms at a time, until stopped.
    bool readable(int fd) {
        pollfd p{fd, POLLIN, 0};
        while (!stop_)
            if (::poll(&p, 1, 100) > 0) return true;
        return false;
    }
    void put(int fd, const QByteArray& bytes) {
        [[maybe_unused]] const ssize_t n =
            ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }
    void serve() {
        if (!readable(listen_)) return;
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        if (script_ == NoPortControl) put(fd, QByteArray("\xff\xfe\x2c", 3));
        if (script_ == EndlessSubnegotiation)
            put(fd, QByteArray("\xff\xfa\x2c\x64", 4) + QByteArray(256 * 1024, 'j'));
        QByteArray got;
        char buf[4096];
        while (script_ != CloseAtOnce && readable(fd)) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, n);
            if (script_ == OtherBaudRate || script_ == NoAnswers) answer(fd, got);
        }
        ::close(fd);
    }
    // Takes com-port control, and answers each command with what was asked
    // but the baud rate, which it keeps at 4800; or answers none of them.
    void answer(int fd, QByteArray& got) {
        if (got.contains(QByteArray("\xff\xfb\x2c", 3))) {
            put(fd, QByteArray("\xff\xfd\x2c", 3));
            got.replace(QByteArray("\xff\xfb\x2c", 3), "");
        }
        if (script_ == NoAnswers) return;
        for (qsizetype at; (at = got.indexOf(QByteArray("\xff\xfa\x2c", 3))) >= 0;) {
            const qsizetype end = got.indexOf(QByteArray("\xff\xf0", 2), at);
            if (end < 0) return;
            const quint8 command = quint8(got[at + 3]);
            QByteArray value = got.mid(at + 4, end - at - 4);
            if (command == 1) value = QByteArray("\0\0\x12\xc0", 4);
            put(fd, QByteArray("\xff\xfa\x2c", 3) + char(command + 100) + value +
                        QByteArray("\xff\xf0", 2));
            got.remove(0, end + 2);
        }
    }

    const Script script_;
    int listen_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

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
    void noDirectoryWatched();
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
    com.setPortOpen(true);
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
    // A change while open reaches the pty too. A pty keeps no data size or
    // parity (it stays 8 bits, none): the server's answer is what shows them.
    com.setSettings(QStringLiteral("19200,n,8,2"));
    const QString changed = stty(sim.slavePath());
    QVERIFY2(changed.contains("speed 19200 baud") && changed.contains(" cstopb"),
             qPrintable(changed));
    com.setSettings(QStringLiteral("4800,e,7,1"));
    const QString back = stty(sim.slavePath());
    QVERIFY2(back.contains("speed 4800 baud") && back.contains("-cstopb"), qPrintable(back));
    com.setSettings(QLatin1String(kDeviceSettings));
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
    com.setPortOpen(true);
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
    com.setPortOpen(true);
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
    try {
        com.setPortOpen(true);
    } catch (const CommError& e) {
        said = e.why();
        QCOMPARE(e.cause(), CommError::Refused);
    }
    const qint64 took = clock.elapsed();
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
    QTest::newRow("tls") << "COM3=rfc2217+tls://h:2000"
                         << "only plain rfc2217:// is supported";
}

void TstRemotePort::mapEntries() {
    QFETCH(QString, text);
    QFETCH(QString, problem);
    QStringList problems;
    const PortMap map = PortMap::parse(text, &problems);
    if (problem.isEmpty()) {
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QCOMPARE(map.entry(3).driver, QStringLiteral("rfc2217"));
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
    com.setPortOpen(true);
    const qint64 took = clock.elapsed();
    QVERIFY(com.PortOpen());
    QVERIFY2(took >= kRemoteAnswerMsec && took < kRemoteAnswerMsec + 1000,
             qPrintable(QString::number(took)));
    QStringList said = err.lines().filter("not confirmed");
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains("SET-BAUDRATE SET-DATASIZE SET-PARITY SET-STOPSIZE"),
             qPrintable(said[0]));
    com.setSettings(QStringLiteral("19200,n,8,1"));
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

QTEST_GUILESS_MAIN(TstRemotePort)
#include "tst_remoteport.moc"
