/*
 * Runs each operator command through sendCommand and checks both ends: the bytes that arrive at a
 * pseudo-terminal standing for the device, and the calls RecordingView logged in order. The tests
 * cover an open port, no open port and a device that vanishes while its port is open. Where
 * portinit sets up the port, its own log entries are cleared before the command is sent, so the
 * expected lists hold the command's entries alone.
 */
#include "commands.h"
#include "portsetup.h"
#include "recordingview.h"
#include <QTest>
#include <cerrno>
#include <cstring>

namespace {
const QString kCleared = QStringLiteral("clearPane");
const QString kNotOpen = QStringLiteral("message:PortNotOpen");
// Built from the program's own constant, so a reworded version status needs no change here.
const QString kVersion = QStringLiteral("status:") + QString::fromUtf8(kVersionStatus);
} // namespace

class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void wireBytes_data();
    void wireBytes();
    void noPortOpen_data();
    void noPortOpen();
    void deviceGone_data();
    void deviceGone();
};

void TestCommands::wireBytes_data() {
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("Enq twice") << QList<int>{int(Command::Enq), int(Command::Enq)}
                               << QByteArray("\x05\x05") << QStringList{kCleared, kCleared};
    QTest::newRow("READ") << QList<int>{int(Command::Read)} << QByteArray("/RD1/")
                          << QStringList{kCleared};
    QTest::newRow("RS-USB Version")
        << QList<int>{int(Command::Version)} << QByteArray("\x1B\x2B\x23")
        << QStringList{kCleared, kVersion};
    // Version's three bytes and READ's five arrive as one run of eight. The log ends with a plain
    // clearPane: READ empties the pane but writes no status, so the version text stays.
    QTest::newRow("READ after Version keeps the status")
        << QList<int>{int(Command::Version), int(Command::Read)} << QByteArray("\x1B+#/RD1/")
        << QStringList{kCleared, kVersion, kCleared};
}

// Exactly the command's bytes reach the device, with nothing after them.
void TestCommands::wireBytes() {
    QFETCH(QList<int>, commands);
    QFETCH(QByteArray, wire);
    QFETCH(QStringList, log);
    Pty com1;
    QVERIFY(com1.ok());
    SerialComm com(mapOnto({{1, &com1}}));
    RecordingView view;
    portinit(com, view);
    QVERIFY(com.PortOpen());
    view.log.clear();

    for (int command : commands)
        sendCommand(com, view, Command(command));
    // The read takes the expected number of bytes and the drain must then find none, so an added
    // line ending would fail the second check even though the first passed.
    QCOMPARE(com1.read(int(wire.size())), wire);
    QCOMPARE(com1.drain(200), QByteArray());
    QCOMPARE(view.log, log);
}

void TestCommands::noPortOpen_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("com1Exists");
    for (auto [name, command] : {std::pair{"Enq", Command::Enq}, std::pair{"READ", Command::Read},
                                 std::pair{"Version", Command::Version}}) {
        // Port closed means COM1 is in the map but portinit is never called; default port missing
        // means portinit runs on an empty map and fails. Both must end in the same two log
        // entries.
        QTest::addRow("%s, port closed", name) << int(command) << true;
        QTest::addRow("%s, default port missing", name) << int(command) << false;
    }
}

// The pane is emptied as usual, the operator is told, nothing is sent and
// the status line keeps what it said.
void TestCommands::noPortOpen() {
    QFETCH(int, command);
    QFETCH(bool, com1Exists);
    Pty com1;
    QVERIFY(com1.ok());
    SerialComm com(com1Exists ? mapOnto({{1, &com1}}) : PortMap());
    RecordingView view;
    if (!com1Exists) {
        portinit(com, view); // fails: the window then runs with no port open
        QVERIFY(!com.PortOpen());
    }
    view.log.clear();

    sendCommand(com, view, Command(command));
    // The Version rows expect no status entry either: the version text must not appear when
    // nothing was sent.
    QCOMPARE(view.log, (QStringList{kCleared, kNotOpen}));
    QCOMPARE(com1.drain(200), QByteArray());
    QVERIFY(!com.PortOpen());
}

void TestCommands::deviceGone_data() {
    QTest::addColumn<int>("command");
    QTest::newRow("Enq") << int(Command::Enq);
    QTest::newRow("READ") << int(Command::Read);
    QTest::newRow("Version") << int(Command::Version);
}

// The device vanished while its port was open: the write fails, which
// SerialComm reports with the system's reason (not as a closed port), and the
// program goes on. A second press too.
void TestCommands::deviceGone() {
    QFETCH(int, command);
    Pty com1;
    QVERIFY(com1.ok());
    if (com1.realLine())
        QSKIP("a real line cannot vanish from here; scripts/drivertest pulls its USB adapter");
    SerialComm com(mapOnto({{1, &com1}}));
    RecordingView view;
    portinit(com, view);
    QVERIFY(com.PortOpen());
    view.log.clear();
    QStringList failed;
    // Failures are collected apart from the view's log, so the test can tell a write error from
    // the message for a closed port.
    connect(&com, &SerialComm::writeFailed, this,
            [&failed](short port, const CommError& e) { failed << portText(port) + ": " + e.why(); });
    // The hang-up comes after portinit, so the open succeeds and the writes are what meet the
    // missing device.
    com1.hangUp();

    sendCommand(com, view, Command(command));
    sendCommand(com, view, Command(command));
    // Two presses leave two clearPane entries and nothing else, for Version too, so its status
    // depends on the write having succeeded.
    QCOMPARE(view.log, (QStringList{kCleared, kCleared}));
    // The expected reason comes from strerror, not from a fixed English text, so it follows the C
    // library's wording. It is expected twice because the second press must report the same error
    // again.
    const QString eio = "COM1: " + QString::fromLocal8Bit(std::strerror(EIO));
    QCOMPARE(failed, (QStringList{eio, eio}));
}

QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
