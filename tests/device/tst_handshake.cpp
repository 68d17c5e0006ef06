#include "backends.h"
#include "commands.h"
#include "portsetup.h"
#include "recordingview.h"
#include <QTest>

namespace {
// The system's line whose writes all fail: a device that takes the open but
// not the ENQ, which no pseudo-terminal can be made to do on cue.
class RefusingWrites final : public ForwardingBackend {
public:
    void write(const QByteArray&) override { throw CommError(CommError::WriteFailed, "EIO"); }
};

const QString kEmptyStatus = QStringLiteral("status:");
const QStringList kThree = {QStringLiteral("COM1"), QStringLiteral("COM3"),
                            QStringLiteral("COM12")};
} // namespace

class TestHandshake : public QObject {
    Q_OBJECT
private slots:
    void movesToLastPort();
    void alreadyThere_data();
    void alreadyThere();
    void emptyList();
    void lastPortGone_data();
    void lastPortGone();
    void enqRefused();
};

// From COM1 to the last listed port, ENQ there only, and the device's ACK
// then names that port instead of showing.
void TestHandshake::movesToLastPort() {
    Pty com1, com3, com12;
    QVERIFY(com1.ok() && com3.ok() && com12.ok());
    SerialComm com(mapOnto({{1, &com1}, {3, &com3}, {12, &com12}}));
    RecordingView view;
    portinit(com, view);
    QVERIFY(com.PortOpen());
    view.ports = kThree;
    view.log.clear();
    RecvState state;

    searchQarn5rsu(com, view, state);
    QCOMPARE(view.log, (QStringList{kEmptyStatus, QStringLiteral("status:COM12 PORT ON")}));
    QCOMPARE(com.CommPort(), 12);
    QVERIFY(com.PortOpen());
    QCOMPARE(state.ackwait, 1);
    QCOMPARE(state.searchport, 12);
    QCOMPARE(com12.read(1), QByteArray("\x05"));
    QCOMPARE(com12.drain(200), QByteArray());
    QCOMPARE(com1.drain(50), QByteArray());
    QCOMPARE(com3.drain(50), QByteArray());

    com12.write(QByteArray("\x06"));
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT(!(answer += com.Input()).isEmpty(), 10000);
    QCOMPARE(answer, QByteArray("\x06"));
    const Rendered r = renderBlock(answer, state);
    QCOMPARE(r.text, QString());
    QCOMPARE(r.status, std::optional<QString>(QStringLiteral("QARN-5RSU 연결된 포트 COM12")));
    QCOMPARE(state.ackwait, 0);
}

void TestHandshake::alreadyThere_data() {
    QTest::addColumn<bool>("afterDiscovery");
    QTest::addColumn<int>("ackwait");
    QTest::newRow("COM1 open, list COM1") << false << 0;
    QTest::newRow("closed on COM16 after discovery, list ends COM16") << true << 1;
}

// The last listed port is the one held: the status line is emptied and
// nothing else happens, open or closed.
void TestHandshake::alreadyThere() {
    QFETCH(bool, afterDiscovery);
    QFETCH(int, ackwait);
    Pty com1, com16;
    QVERIFY(com1.ok() && com16.ok());
    SerialComm com(mapOnto({{1, &com1}, {16, &com16}}));
    RecordingView view;
    if (afterDiscovery) {
        portDiscovery(com, view);
        QCOMPARE(view.ports, (QStringList{QStringLiteral("COM1"), QStringLiteral("COM16")}));
    } else {
        portinit(com, view);
        view.ports = QStringList{QStringLiteral("COM1")};
    }
    const bool wasOpen = com.PortOpen();
    const short port = com.CommPort();
    QCOMPARE(wasOpen, !afterDiscovery);
    view.log.clear();
    RecvState state{0, qint16(ackwait), 0};

    searchQarn5rsu(com, view, state);
    QCOMPARE(view.log, QStringList{kEmptyStatus});
    QCOMPARE(com.PortOpen(), wasOpen);
    QCOMPARE(com.CommPort(), port);
    QCOMPARE(state.searchport, port);
    QCOMPARE(state.ackwait, ackwait);
    QCOMPARE(com1.drain(100), QByteArray());
    QCOMPARE(com16.drain(50), QByteArray());
}

// Nothing to move to: the status line is emptied and that is all.
void TestHandshake::emptyList() {
    Pty com1;
    QVERIFY(com1.ok());
    SerialComm com(mapOnto({{1, &com1}}));
    RecordingView view;
    portinit(com, view);
    view.log.clear();
    RecvState state{1, 0, 7};

    searchQarn5rsu(com, view, state);
    QCOMPARE(view.log, QStringList{kEmptyStatus});
    QVERIFY(com.PortOpen());
    QCOMPARE(com.CommPort(), 1);
    QCOMPARE(state.searchport, 7);
    QCOMPARE(state.ackwait, 0);
    QCOMPARE(state.crflag, 1);
    QCOMPARE(com1.drain(100), QByteArray());
}

void TestHandshake::lastPortGone_data() {
    QTest::addColumn<bool>("com1Exists");
    QTest::addColumn<int>("ackwait");
    QTest::addColumn<QStringList>("shown");
    const QStringList moving = {kEmptyStatus, QStringLiteral("status:COM12 PORT ON")};
    QTest::newRow("falls back on COM1")
        << true << 0 << (moving + QStringList{QStringLiteral("status:9600,n,8,1")});
    QTest::newRow("falls back on COM1, still waiting")
        << true << 1 << (moving + QStringList{QStringLiteral("status:9600,n,8,1")});
    QTest::newRow("COM1 missing too")
        << false << 0 << (moving + QStringList{QStringLiteral("message:NoCom1")});
}

// The port discovery listed has gone since: no message of the search's own,
// the default port set-up's result, and ackwait as it was.
void TestHandshake::lastPortGone() {
    QFETCH(bool, com1Exists);
    QFETCH(int, ackwait);
    QFETCH(QStringList, shown);
    Pty com1, com3, com12;
    QVERIFY(com1.ok() && com3.ok() && com12.ok());
    PortMap map = mapOnto({{3, &com3}, {12, &com12}});
    if (com1Exists) map.set(1, com1.slavePath());
    SerialComm com(map);
    RecordingView view;
    if (com1Exists) {
        portinit(com, view);
    } else {
        com.setCommPort(3);
        com.setPortOpen(true);
    }
    QVERIFY(com.PortOpen());
    view.ports = kThree;
    view.log.clear();
    com12.hangUp();
    RecvState state{0, qint16(ackwait), 0};

    searchQarn5rsu(com, view, state);
    QCOMPARE(view.shown(), shown);
    QCOMPARE(com.PortOpen(), com1Exists);
    QCOMPARE(com.CommPort(), 1);
    QCOMPARE(state.ackwait, ackwait);
    QCOMPARE(state.searchport, 12);
    QCOMPARE(com1.drain(100), QByteArray());
    QCOMPARE(com3.drain(50), QByteArray());
}

// The ENQ cannot be written on the new port: that port is closed again and
// the default port comes back; the wait was already armed and stays armed.
void TestHandshake::enqRefused() {
    Pty com1, com12;
    QVERIFY(com1.ok() && com12.ok());
    SerialComm com(mapOnto({{1, &com1}, {12, &com12}}), std::make_unique<RefusingWrites>());
    RecordingView view;
    portinit(com, view);
    QVERIFY(com.PortOpen());
    view.ports = kThree;
    view.log.clear();
    RecvState state;

    searchQarn5rsu(com, view, state);
    QCOMPARE(view.shown(), (QStringList{kEmptyStatus, QStringLiteral("status:COM12 PORT ON"),
                                        QStringLiteral("status:9600,n,8,1")}));
    QVERIFY(com.PortOpen());
    QCOMPARE(com.CommPort(), 1);
    QCOMPARE(state.ackwait, 1);
    QCOMPARE(state.searchport, 12);
    QCOMPARE(com12.drain(100), QByteArray());
}

QTEST_GUILESS_MAIN(TestHandshake)
#include "tst_handshake.moc"
