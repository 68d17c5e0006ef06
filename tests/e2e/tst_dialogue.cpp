// The device dialogue end to end: buttons in the real window, bytes on ptys.
#include "commands.h"
#include "portsetup.h"
#include "serialbackend.h"
#include "windowfixture.h"
#include "windowtexts.h"

// Each test maps port numbers to ptys (an empty string maps none), loads the window, presses its
// buttons and checks both ends: the bytes at the pty, and the pane, status line and recorded
// messages at the window. Messages are cleared after loading where COM1 is missing, since loading
// reports that by itself.
class TestDialogue : public QObject {
    Q_OBJECT
private slots:
    void commandsSendExactlyTheirBytes_data();
    void commandsSendExactlyTheirBytes();
    void answersAreRendered();
    void commandWithNoPortOpen();
    void selectingCom3MovesTheLine();
    void absentPortFallsBackOnCom1();
    void absentPortAndNoCom1();
    void handshakeSearchNamesTheLastPort();
    void handshakeSearchOnTheOpenPortDoesNothing();
    void deviceGoneWhileOpen();
    void commandOnAStalledLine();
    void lineBoxesWithNoPortOpen();
};

// Each button is pressed twice, so sent holds the command doubled: READ is the 5 bytes /RD1/ and
// gives 10. Only the version command puts its own text in the status line.
void TestDialogue::commandsSendExactlyTheirBytes_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("status");
    QTest::newRow("Enq twice") << QByteArray("cmd_enq") << QByteArray("\x05\x05", 2)
                               << "9600,n,8,1";
    QTest::newRow("READ") << QByteArray("cmdread") << QByteArray("/RD1//RD1/") << "9600,n,8,1";
    QTest::newRow("version") << QByteArray("cmd_rsusb_version") << QByteArray("\x1b+#\x1b+#")
                             << QString::fromUtf8(kVersionStatus);
}

void TestDialogue::commandsSendExactlyTheirBytes() {
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, sent);
    QFETCH(QString, status);
    Pty com1;
    WindowFixture f({{1, &com1}});
    f.loadAndShow();
    f.view().clearPane();
    for (int i = 0; i < 2; ++i) {
        com1.write("xyz"); // an earlier answer, emptied by the command
        // Wait until the answer is in the pane; otherwise it could arrive after the click and the
        // check for an empty pane would prove nothing.
        QTRY_VERIFY(!f.pane().isEmpty());
        f.click(button.constData());
        QCOMPARE(f.pane(), QString());
    }
    QCOMPARE(com1.read(sent.size()), sent);
    QCOMPARE(com1.drain(200), QByteArray()); // no terminator, nothing else
    QCOMPARE(f.status(), status);
}

// An answer that ended in ETX CR is replaced by the next bytes, while "12", which has no such
// ending, is continued by the bytes after it.
void TestDialogue::answersAreRendered() {
    Pty com1;
    WindowFixture f({{1, &com1}});
    f.loadAndShow();
    com1.write(QByteArray::fromHex("024142030d")); // STX A B ETX CR
    QTRY_COMPARE(f.pane(), QString("[STX]AB[ETX][CR]"));
    com1.write("12");
    QTRY_COMPARE(f.pane(), QString("12"));
    // The length is given because the data starts with a NUL, which would end a plain C string at
    // once. 0xff shows as its Latin-1 letter.
    com1.write(QByteArray("\x00\xff\x0a", 3));
    QTRY_COMPARE(f.pane(), QString("12[NUL]ÿ[LF]"));
}

void TestDialogue::commandWithNoPortOpen() {
    Pty com3;
    WindowFixture f({{3, &com3}});
    f.loadAndShow();
    f.recorder.messages.clear();
    // A marker: the version command sets the status line when a port is open, so "before"
    // surviving shows that a refused command leaves the line alone.
    f.view().setStatus("before");
    f.click("cmdread");
    f.click("cmd_rsusb_version");
    const QString notOpen = messageText(DeviceMessage::PortNotOpen);
    QCOMPARE(f.recorder.texts(), (QStringList{notOpen, notOpen}));
    QCOMPARE(f.status(), QString("before"));
    QCOMPARE(f.pane(), QString());
    // The program goes on: a port opened afterwards works.
    f.click("Optcom3");
    f.click("cmd_enq");
    QCOMPARE(com3.read(1), QByteArray("\x05"));
}

void TestDialogue::selectingCom3MovesTheLine() {
    Pty com1, com3;
    WindowFixture f({{1, &com1}, {3, &com3}});
    f.loadAndShow();
    f.click("Optcom3");
    QCOMPARE(f.status(), QString("COM3 PORT ON"));
    QCOMPARE(f.selectedOption(), QString("Optcom3"));
    QCOMPARE(f.comm().Settings(), QString("9600,n,8,1"));
    // The newly opened port has both lines raised and the same settings as COM1, without anything
    // being set here.
    QVERIFY(f.comm().DTREnable() && f.comm().RTSEnable());
    f.click("cmd_enq");
    QCOMPARE(com3.read(1), QByteArray("\x05"));
    // COM1 has to stay silent, or the command would have gone to the port that was left.
    QCOMPARE(com1.drain(100), QByteArray());
    com3.write("ok");
    QTRY_COMPARE(f.pane(), QString("ok"));
    // Selecting the port that is already open changes nothing.
    f.view().setStatus("kept");
    f.click("Optcom3");
    QCOMPARE(f.status(), QString("kept"));
    QVERIFY(f.comm().PortOpen());
}

void TestDialogue::absentPortFallsBackOnCom1() {
    Pty com1;
    WindowFixture f({{1, &com1}});
    f.loadAndShow();
    f.click("Optcom7");
    QCOMPARE(f.recorder.messages.size(), 1);
    QCOMPARE(f.recorder.messages[0].text, messageText(LineMessage::NoSuchPort));
    // The recorder keeps the status line as it stood when the message came up. COM7 is announced
    // before its open fails; the fallback then replaces that text with COM1's settings, as checked
    // below.
    QCOMPARE(f.recorder.messages[0].status, QString("COM7 PORT ON"));
    QVERIFY(f.comm().PortOpen());
    QCOMPARE(f.comm().CommPort(), short(1));
    QCOMPARE(f.selectedOption(), QString("Optcom1"));
    QCOMPARE(f.status(), QString("9600,n,8,1"));
    f.click("cmd_enq");
    QCOMPARE(com1.read(1), QByteArray("\x05"));
}

// COM3 is open when COM7 is chosen, and it is not restored: after both messages no port is open
// and no option is selected. The status line keeps the announcement of COM7, since no fallback
// succeeded to replace it.
void TestDialogue::absentPortAndNoCom1() {
    Pty com3;
    WindowFixture f({{3, &com3}});
    f.loadAndShow();
    f.click("Optcom3");
    QVERIFY(f.comm().PortOpen());
    f.recorder.messages.clear();
    f.click("Optcom7");
    QCOMPARE(f.recorder.texts(),
             (QStringList{messageText(LineMessage::NoSuchPort), messageText(LineMessage::NoCom1)}));
    QVERIFY(!f.comm().PortOpen());
    QCOMPARE(f.selectedOption(), QString());
    QCOMPARE(f.status(), QString("COM7 PORT ON"));
}

void TestDialogue::handshakeSearchNamesTheLastPort() {
    Pty com1, com3, com12;
    if (com1.realLine()) QSKIP("three lines wanted; the machine wires two");
    WindowFixture f({{1, &com1}, {3, &com3}, {12, &com12}});
    f.loadAndShow();
    // The order is by number; as text, COM12 would come before COM3. It matters because the search
    // takes the last entry.
    QCOMPARE(f.ports(), (QStringList{"COM1", "COM3", "COM12"}));
    // The search button is hidden, so the tests reach the search through Ctrl+Shift+F.
    QVERIFY(!f.button("cmd_search_qarn5rsu")->isVisible());
    QTest::keyClick(f.window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.status(), QString("COM12 PORT ON"));
    QCOMPARE(f.window->state().ackwait, qint16(1));
    QCOMPARE(f.window->state().searchport, qint16(12));
    QCOMPARE(com12.read(1), QByteArray("\x05"));
    // One ENQ went to COM12 and nothing more to any port: the search does not try the ports in
    // turn.
    QCOMPARE(com1.drain(50) + com3.drain(50) + com12.drain(50), QByteArray());

    // While ackwait is 1, an ACK is taken as the reply to the search: it names the port in the
    // status line, resets ackwait and stays out of the pane.
    com12.write("\x06");
    QTRY_COMPARE(f.status(), QString::fromUtf8("QARN-5RSU 연결된 포트 COM12"));
    QCOMPARE(f.window->state().ackwait, qint16(0));
    QCOMPARE(f.pane(), QString());
    com12.write("\x06"); // later ACKs show again
    QTRY_COMPARE(f.pane(), QString("[ACK]"));
    QVERIFY(!f.button("cmd_search_qarn5rsu")->isVisible());
}

// COM1 is both the last port listed and the one already open, so no ENQ is sent and ackwait stays
// 0. The status line is emptied all the same.
void TestDialogue::handshakeSearchOnTheOpenPortDoesNothing() {
    Pty com1;
    WindowFixture f({{1, &com1}});
    f.loadAndShow();
    QTest::keyClick(f.window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.status(), QString());
    QCOMPARE(f.window->state().ackwait, qint16(0));
    QCOMPARE(com1.drain(100), QByteArray());

    // An empty list: the status line empties and nothing else happens.
    WindowFixture g("");
    g.loadAndShow();
    g.view().setStatus("x");
    QTest::keyClick(g.window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(g.status(), QString());
    QCOMPARE(g.window->state().searchport, qint16(0));
}

void TestDialogue::deviceGoneWhileOpen() {
    Pty com1;
    if (com1.realLine())
        QSKIP("a real line cannot vanish from here; scripts/drivertest pulls its USB adapter");
    WindowFixture f({{1, &com1}});
    f.loadAndShow();
    com1.write("last");
    // The text must have arrived before the hang-up, so that the later check shows the pane
    // outliving the lost port.
    QTRY_COMPARE(f.pane(), QString("last"));
    com1.hangUp();
    QTRY_COMPARE(f.status(), QString("Connection to port COM1 lost."));
    QVERIFY(!f.comm().PortOpen());
    QCOMPARE(f.pane(), QString("last"));
    f.recorder.messages.clear();
    f.click("cmd_enq");
    QCOMPARE(f.recorder.texts(), QStringList{messageText(DeviceMessage::PortNotOpen)});
    // The refused command reports by message only, so the reason for the loss stays readable in
    // the status line.
    QCOMPARE(f.status(), QString("Connection to port COM1 lost."));
}

// A device that stops reading: a press returns at once with its bytes left
// waiting, the window goes on, and the bytes go out in order once the device
// reads. A line that takes nothing for the stall limit is reported as such in
// the status line, not as a closed port, and the port stays open.
void TestDialogue::commandOnAStalledLine() {
    Pty com1;
    if (com1.realLine()) QSKIP("a real line without flow control drops what its peer leaves unread");
    WindowFixture f({{1, &com1}});
    f.loadAndShow();
    f.recorder.messages.clear();
    const QString before = f.status();
    // Fills the line with x until it takes no more and returns how many went in, which is needed
    // to rebuild the full byte stream below.
    const qsizetype filled = com1.fill();
    QVERIFY(filled > 0);
    f.click("cmdread");
    f.click("cmd_enq");
    // Nothing has left yet: 5 bytes of /RD1/ and 1 of ENQ are waiting.
    QCOMPARE(f.comm().outputWaiting(), 6);
    QCOMPARE(f.recorder.texts(), QStringList());
    QCOMPARE(f.status(), before);
    QByteArray got;
    const QByteArray expected = QByteArray(filled, 'x') + "/RD1/\x05";
    // Each pass takes what the line holds, which makes room for the waiting bytes. The loop ends
    // at the expected size or above, so surplus bytes fail the comparison that follows.
    QTRY_VERIFY_WITH_TIMEOUT((got += com1.drain(1)).size() >= expected.size(), 20000);
    QVERIFY(got == expected);

    // Filled again, and this time nobody reads, so the 5 bytes of the next command wait until the
    // stall limit runs out.
    QVERIFY(com1.fill() > 0);
    f.click("cmdread");
    QCOMPARE(f.comm().outputWaiting(), 5);
    QTRY_COMPARE_WITH_TIMEOUT(f.status(),
                              QString("Write to port COM1 failed: the line has stopped taking bytes"),
                              kWriteStallMsec + 5000);
    QCOMPARE(f.recorder.texts(), QStringList());
    QVERIFY(f.comm().PortOpen());
    // The bytes that could not be sent are dropped when the stall is reported, so they do not go
    // out later behind a newer command.
    QCOMPARE(f.comm().outputWaiting(), 0);
}

// DTR and RTS can be switched with no port open: the setting follows the box and no message
// appears, unlike a command, which is refused.
void TestDialogue::lineBoxesWithNoPortOpen() {
    WindowFixture f("");
    f.loadAndShow();
    f.recorder.messages.clear();
    f.click("chkdtr");
    QCOMPARE(f.boxState("chkdtr"), 1);
    QVERIFY(f.comm().DTREnable());
    f.click("chkdtr");
    QVERIFY(!f.comm().DTREnable());
    f.click("chkrts");
    QVERIFY(f.comm().RTSEnable());
    // Set through the view, as the clicks here only switch between off and on. RTS was on just
    // before, so the change to off is real.
    f.view().setBoxState(LineBox::Rts, 2); // grayed counts as off
    QVERIFY(!f.comm().RTSEnable());
    QVERIFY(f.recorder.messages.isEmpty());
}

// These tests show real widgets, so they need the application object that QTEST_MAIN creates; the
// guiless variant would not do.
QTEST_MAIN(TestDialogue)
#include "tst_dialogue.moc"
