// The window with remote ports: it appears at once and keeps answering
// while a remote number's server keeps it waiting, says why that number did
// not open, and every procedure that may open a remote number has it
// prepared first (none ever meets "not connected yet").
#include "commands.h"
#include "openreason.h"
#include "portlist.h"
#include "portjobs.h"
#include "portreturn.h"
#include "remotebackend.h"
#include "render.h"
#include "scriptcommands.h"
#include "scriptedserver.h"
#include "ser2net.h"
#include "simprocess.h"
#include "stderrcapture.h"
#include "windowfixture.h"
#include "windowtexts.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <optional>

namespace {
// The longest time between two ticks of a 10 ms timer while it lives: how
// long the event loop stood still.
class TickWatch {
public:
    TickWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = qMax(longest_, since_.restart()); });
        since_.start();
        timer_.start(10);
    }
    qint64 longest() const { return qMax(longest_, since_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

QString stty(const QString& tty) {
    QProcess p;
    p.start(QStringLiteral("stty"), {QStringLiteral("-F"), tty, QStringLiteral("-a")});
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

PortMap parsed(const QString& text) {
    QStringList problems;
    PortMap map = PortMap::parse(text, &problems);
    if (!problems.isEmpty()) qWarning() << problems;
    return map;
}

#define NEED_SER2NET()                                                                             \
    if (Ser2net::binary().isEmpty()) QSKIP("ser2net is not installed (scripts/deps --for test)")
} // namespace

class TestRemoteWindow : public QObject {
    Q_OBJECT
private slots:
    void startsWithoutWaiting_data();
    void startsWithoutWaiting();
    void everyCallerPrepares();
    void aBoxHoldsTheJob();
    void remoteComesBack();
    void operatorStopsTheReturn();
    void closedWhileWaiting();
    void listingAsksTheServer();
};

void TestRemoteWindow::startsWithoutWaiting_data() {
    QTest::addColumn<int>("server"); // -1 a tarpit, -2 a name that does not resolve
    QTest::addColumn<QString>("why");
    QTest::newRow("tarpit") << -1 << "no answer from 127.0.0.1:%1 within 3 s";
    QTest::newRow("no such host") << -2 << "host nosuchhost.invalid not found";
    QTest::newRow("closes at once")
        << int(ScriptedServer::CloseAtOnce) << "the server closed the connection";
}

void TestRemoteWindow::startsWithoutWaiting() {
    QFETCH(int, server);
    QFETCH(QString, why);
    SimProcess sim({QStringLiteral("--no-pacing")});
    QVERIFY(sim.ok());
    QTcpServer tarpit; // listens, never accepts: the kernel completes the handshake
    std::optional<ScriptedServer> scripted;
    QString url = QStringLiteral("rfc2217://nosuchhost.invalid:1");
    if (server == -1) {
        QVERIFY(tarpit.listen(QHostAddress::LocalHost, 0));
        tarpit.pauseAccepting();
        url = QStringLiteral("rfc2217://127.0.0.1:%1").arg(tarpit.serverPort());
        why = why.arg(tarpit.serverPort());
    } else if (server >= 0) {
        scripted.emplace(ScriptedServer::Script(server));
        QVERIFY(scripted->port() != 0);
        url = QStringLiteral("rfc2217://127.0.0.1:%1").arg(scripted->port());
    }
    StderrCapture err;
    WindowFixture f(parsed(QStringLiteral("COM1=%1,COM2=%2").arg(sim.slavePath(), url)));
    QElapsedTimer clock;
    qint64 com1Open = -1;
    QObject::connect(&f.comm(), &SerialComm::opened, [&](short port) {
        if (port == 1 && com1Open < 0) com1Open = clock.elapsed();
    });
    const TickWatch ticks;
    clock.start();
    f.window->load();
    f.window->show();
    const qint64 shown = clock.elapsed();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!f.comm().preparing(), kRemoteConnectMsec + 5000);
    const qint64 longest = ticks.longest();
    qInfo(
        "shown after %lld ms, COM1 open after %lld ms, the event loop stood still %lld ms at most",
        shown, com1Open, longest);
    QVERIFY2(shown < 500, qPrintable(QString::number(shown)));
    QVERIFY2(longest < 500, qPrintable(QString::number(longest)));
    QVERIFY(com1Open >= 0);
    QVERIFY(f.recorder.messages.isEmpty());
    QCOMPARE(f.ports(), QStringList{"COM1"});
    QVERIFY2(f.button("Optcom2")->toolTip().endsWith(why),
             qPrintable(f.button("Optcom2")->toolTip()));
    QVERIFY2(!err.lines().filter(why).isEmpty(), qPrintable(err.lines().join(u'\n')));
    f.click("cmd_enq");
    QTRY_COMPARE(f.pane(), QStringLiteral("[ACK]"));
}

// COM1 and COM3 each a simulator behind its own ser2net, COM2 a local one:
// the load, the port search, the options, the handshake search and the
// script modes open the remote ones, each prepared first. ser2net serves
// one client, so a second connection of ours to it would be refused too.
void TestRemoteWindow::everyCallerPrepares() {
    NEED_SER2NET();
    SimProcess sim1({QStringLiteral("--no-pacing")}), sim2({QStringLiteral("--no-pacing")}),
        sim3({QStringLiteral("--no-pacing")});
    QVERIFY(sim1.ok() && sim2.ok() && sim3.ok());
    Ser2net server1(sim1.slavePath()), server3(sim3.slavePath());
    QVERIFY(server1.ok() && server3.ok());
    const PortMap map = parsed(QStringLiteral("COM1=%1,COM2=%2,COM3=%3")
                                   .arg(server1.url(), sim2.slavePath(), server3.url()));
    StderrCapture err;
    {
        WindowFixture f(map);
        const auto answersEnq = [&f] {
            f.click("cmd_enq");
            QTRY_COMPARE(f.pane(), QStringLiteral("[ACK]"));
        };
        const auto settled = [&f] { QTRY_VERIFY(!f.comm().preparing()); };
        f.loadAndShow();
        settled();
        QCOMPARE(f.ports(), (QStringList{"COM1", "COM2", "COM3"}));
        QCOMPARE(f.comm().CommPort(), short(1));
        // The server's signature in the remote numbers' tooltips.
        QVERIFY2(f.button("Optcom1")->toolTip().contains("ser2net"),
                 qPrintable(f.button("Optcom1")->toolTip()));
        QVERIFY(f.button("Optcom3")->toolTip().contains("ser2net"));
        answersEnq();
        f.click("Optcom2");
        settled();
        QCOMPARE(f.status(), QString("COM2 PORT ON"));
        QCOMPARE(f.comm().CommPort(), short(2));
        f.click("Optcom1");
        settled();
        QVERIFY(f.comm().PortOpen() && f.comm().CommPort() == 1);
        answersEnq();
        f.click("cmd_port_search");
        settled();
        // The search's probe of the open COM1 closed it, as a search always has.
        QCOMPARE(f.ports(), (QStringList{"COM2", "COM3"}));
        f.click("Optcom1");
        settled();
        QVERIFY(f.comm().PortOpen() && f.comm().CommPort() == 1);
        // The handshake search: to the last listed port, COM3.
        f.button("cmd_search_qarn5rsu")->click();
        settled();
        QTRY_COMPARE(f.status(), connectedText(3));
        QCOMPARE(f.comm().CommPort(), short(3));
        QVERIFY(f.recorder.messages.isEmpty());
    }
    QVERIFY2(err.lines().filter("not connected yet").isEmpty(),
             qPrintable(err.lines().join(u'\n')));
    // The script modes, each its own SerialComm.
    SendRequest toCom3;
    toCom3.port = 3;
    QCOMPARE(runSend(map, toCom3), kAnswered);
    QCOMPARE(runFind(parsed(QStringLiteral("COM1=%1,COM3=%2").arg(server1.url(), server3.url()))),
             kAnswered);
    QVERIFY2(err.lines().filter("not connected yet").isEmpty(),
             qPrintable(err.lines().join(u'\n')));
}

// A job ready while a modal box is up waits until the box is closed: the
// box it may raise is never stacked inside another.
void TestRemoteWindow::aBoxHoldsTheJob() {
    SimProcess sim({QStringLiteral("--no-pacing")});
    QVERIFY(sim.ok());
    Pty com3;
    QVERIFY(com3.ok());
    WindowFixture f(parsed(QStringLiteral("COM1=%1,COM2=rfc2217://127.0.0.1:%2,COM3=%3")
                               .arg(sim.slavePath())
                               .arg(freeLoopbackPort())
                               .arg(com3.slavePath())));
    f.loadAndShow();
    QTRY_VERIFY(!f.comm().preparing());
    QCOMPARE(f.ports(), (QStringList{"COM1", "COM3"}));
    f.view().clearPorts();
    QMessageBox box(QMessageBox::NoIcon, "", "", QMessageBox::Ok, f.window.get());
    box.setModal(true);
    box.show();
    QTRY_VERIFY(QApplication::activeModalWidget() == &box);
    f.button("cmd_port_search")->click(); // a click of the mouse would not pass the box
    QTest::qWait(300);                    // nothing listens at COM2: prepared within milliseconds
    QVERIFY(f.comm().preparing());
    QCOMPARE(f.ports(), QStringList{});
    box.close();
    // COM1 was open, and a search's probe of the open port closes it, as it always has.
    QTRY_COMPARE(f.ports(), QStringList{"COM3"});
    // A job held so when the window closes never runs.
    f.view().clearPorts();
    box.show();
    QTRY_VERIFY(QApplication::activeModalWidget() == &box);
    f.button("cmd_port_search")->click();
    QTest::qWait(300);
    f.window->close();
    box.close();
    QTest::qWait(4 * PortJobs::kHoldStepMsec);
    QCOMPARE(f.ports(), QStringList{});
}

// ser2net killed while COM1 is open over it: the port is lost; tried again
// with backoff while the server is away (not in a loop), and opened by
// itself once it is back, with the held settings and the boxes' lines.
void TestRemoteWindow::remoteComesBack() {
    NEED_SER2NET();
    SimProcess sim({QStringLiteral("--no-pacing")});
    QVERIFY(sim.ok());
    Ser2net server(sim.slavePath());
    QVERIFY(server.ok());
    WindowFixture f(parsed(QStringLiteral("COM1=") + server.url()));
    PortReturn comesBack(f.comm(), f.view());
    QSignalSpy reopened(&comesBack, &PortReturn::reopened);
    QSignalSpy refused(&f.comm(), &SerialComm::openFailed);
    f.loadAndShow();
    QTRY_VERIFY(f.comm().PortOpen());
    server.kill();
    QTRY_VERIFY(f.comm().lost());
    QCOMPARE(f.status(), portLostText(1));
    refused.clear(); // the load's probes of the numbers with no device
    // While it is away: the operator clears DTR, and a setting is held.
    f.click("chkdtr");
    QCOMPARE(f.boxState("chkdtr"), 0);
    f.comm().setSettings(QStringLiteral("19200,n,8,1"));
    // Tries after 1 s and 3 s, each refused, and none between.
    QTest::qWait(3500);
    QCOMPARE(refused.size(), 2);
    QVERIFY(server.restart());
    QTRY_COMPARE_WITH_TIMEOUT(reopened.size(), 1, PortReturn::kRemoteFirstMsec * 4 + 2000);
    QVERIFY(f.comm().PortOpen() && !f.comm().lost());
    QCOMPARE(f.status(), QString("COM1 PORT ON"));
    QVERIFY(!f.comm().DTREnable());
    QVERIFY(f.comm().RTSEnable());
    QTRY_VERIFY(stty(sim.slavePath()).contains("speed 19200 baud"));
    f.comm().setSettings(QLatin1String(kDeviceSettings));
    f.click("cmd_enq");
    QTRY_COMPARE(f.pane(), QStringLiteral("[ACK]"));
}

// The operator's own choice ends the tries: a port chosen while the server
// is away is not reopened behind it.
void TestRemoteWindow::operatorStopsTheReturn() {
    NEED_SER2NET();
    SimProcess sim({QStringLiteral("--no-pacing")}), local({QStringLiteral("--no-pacing")});
    QVERIFY(sim.ok() && local.ok());
    Ser2net server(sim.slavePath());
    QVERIFY(server.ok());
    WindowFixture f(parsed(QStringLiteral("COM1=%1,COM2=%2").arg(server.url(), local.slavePath())));
    PortReturn comesBack(f.comm(), f.view());
    QSignalSpy reopened(&comesBack, &PortReturn::reopened);
    f.loadAndShow();
    QTRY_VERIFY(f.comm().PortOpen());
    server.kill();
    QTRY_VERIFY(f.comm().lost());
    f.click("Optcom2");
    QTRY_VERIFY(f.comm().PortOpen() && f.comm().CommPort() == 2);
    QVERIFY(server.restart());
    QTest::qWait(PortReturn::kRemoteFirstMsec * 3 + 500);
    QCOMPARE(reopened.size(), 0);
    QCOMPARE(f.comm().CommPort(), short(2));
}

// The window closed while its load waits for a server: the load never
// runs behind the close, and nothing is left open.
void TestRemoteWindow::closedWhileWaiting() {
    SimProcess sim({QStringLiteral("--no-pacing")});
    QVERIFY(sim.ok());
    QTcpServer tarpit;
    QVERIFY(tarpit.listen(QHostAddress::LocalHost, 0));
    tarpit.pauseAccepting();
    WindowFixture f(parsed(QStringLiteral("COM1=%1,COM2=rfc2217://127.0.0.1:%2")
                               .arg(sim.slavePath())
                               .arg(tarpit.serverPort())));
    QSignalSpy opened(&f.comm(), &SerialComm::opened);
    f.loadAndShow();
    QVERIFY(f.comm().preparing());
    f.window->close();
    QVERIFY(!f.comm().preparing());
    QTest::qWait(kRemoteConnectMsec + 500);
    QCOMPARE(opened.size(), 0);
    QVERIFY(!f.comm().PortOpen());
    QVERIFY(f.recorder.messages.isEmpty());
}

// --list-ports connects to each remote port for what its server says of
// itself; a server's words reach the listing escaped, never raw.
void TestRemoteWindow::listingAsksTheServer() {
    NEED_SER2NET();
    SimProcess sim({QStringLiteral("--no-pacing")});
    QVERIFY(sim.ok());
    Ser2net server(sim.slavePath(), {QStringLiteral("signature: \"lab\\x1b[2J rack\"")});
    QVERIFY(server.ok());
    const QString nothing = QStringLiteral("rfc2217://127.0.0.1:%1").arg(freeLoopbackPort());
    const PortMap map = parsed(QStringLiteral("COM3=%1,COM4=%2").arg(server.url(), nothing));
    const PortMap described = describedRemotes(map);
    QCOMPARE(described.entry(3).product, shownName(QStringLiteral("lab\x1b[2J rack")));
    QVERIFY(!described.entry(3).product.contains(QChar(0x1b)));
    QCOMPARE(described.entry(4), map.entry(4)); // refused: nothing to add
    const QStringList lines = portListing(described);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].split(u'\t').value(4) == described.entry(3).product, qPrintable(lines[0]));
    // Its connection ended with the listing: the server takes the next client.
    SendRequest enq;
    enq.port = 3;
    QCOMPARE(runSend(map, enq), kAnswered);
}

QTEST_MAIN(TestRemoteWindow)
#include "tst_remotewindow.moc"
