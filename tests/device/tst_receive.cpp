// The receive event of mscom1 on a pty, as the window wires it: what reaches
// the pane and the status line, in which order, and what is left alone.
#include "portsetup.h"
#include "receive.h"
#include "recordingview.h"
#include <QTest>

namespace {
// RecvState as a table cell: comparable, and printed when it differs.
struct RecvStateRow {
    qint16 crflag, ackwait, searchport;
    RecvState state() const { return {crflag, ackwait, searchport}; }
    static RecvStateRow of(const RecvState& s) { return {s.crflag, s.ackwait, s.searchport}; }
    bool operator==(const RecvStateRow&) const = default;
};
char* toString(const RecvStateRow& r) {
    return QTest::toString(QStringLiteral("crflag %1 ackwait %2 searchport %3")
                               .arg(r.crflag)
                               .arg(r.ackwait)
                               .arg(r.searchport));
}
} // namespace
Q_DECLARE_METATYPE(RecvStateRow)

class TestReceive : public QObject {
    Q_OBJECT
private slots:
    void blocks_data();
    void blocks();
    void otherEventCodeReadsNothing();
    void failingReadShowsNothing();
    void emptyBlockStillEmptiesAfterCr();
};

void TestReceive::blocks_data() {
    QTest::addColumn<RecvStateRow>("before");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<RecvStateRow>("after");
    QTest::newRow("appended") << RecvStateRow{0, 0, 0} << QByteArray::fromHex("024142030d")
                              << QStringList{"append:[STX]AB[ETX][CR]"} << RecvStateRow{1, 0, 0};
    QTest::newRow("after a CR: emptied first")
        << RecvStateRow{1, 0, 0} << QByteArray("12") << QStringList{"clearPane", "append:12"}
        << RecvStateRow{0, 0, 0};
    QTest::newRow("awaited ACK: status, then the rest")
        << RecvStateRow{0, 1, 3} << QByteArray("\x06\x06")
        << QStringList{QStringLiteral("status:QARN-5RSU 연결된 포트 COM3"), "append:[ACK]"}
        << RecvStateRow{0, 0, 3};
    QTest::newRow("awaited ACK after a CR: emptied, status, written back")
        << RecvStateRow{1, 1, 12} << QByteArray("\x06")
        << QStringList{"clearPane", QStringLiteral("status:QARN-5RSU 연결된 포트 COM12"), "append:"}
        << RecvStateRow{1, 0, 12};
}

// One block per event, handed to the pane in one write.
void TestReceive::blocks() {
    QFETCH(RecvStateRow, before);
    QFETCH(QByteArray, block);
    QFETCH(RecvStateRow, after);
    Pty com1;
    QVERIFY(com1.ok());
    SerialComm com(mapOnto({{1, &com1}}));
    RecordingView view;
    portinit(com, view);
    QVERIFY(com.PortOpen());
    view.log.clear();
    RecvState state = before.state();
    connect(&com, &SerialComm::OnComm, this, [&] { onComm(com, view, state); });

    com1.write(block);
    QTRY_VERIFY(!view.log.isEmpty() && view.log.last().startsWith("append:"));
    QTEST(view.log, "log");
    QCOMPARE(RecvStateRow::of(state), after);
}

// Outside a receive event nothing is read: the bytes still wait afterwards.
void TestReceive::otherEventCodeReadsNothing() {
    Pty com1;
    QVERIFY(com1.ok());
    SerialComm com(mapOnto({{1, &com1}}));
    com.setPortOpen(true);
    QVERIFY(com.CommEvent() != SerialComm::comEvReceive);
    com1.write("waiting");
    QVERIFY(waitPending(com1, 7));
    RecordingView view;
    RecvState state{1, 1, 5};
    onComm(com, view, state);
    QCOMPARE(view.log, QStringList{});
    QCOMPARE(RecvStateRow::of(state), (RecvStateRow{1, 1, 5}));
    QCOMPARE(com.Input(), QByteArray("waiting"));
}

// The read fails (the port closed under the event): nothing is shown and
// the state stays, even where a CR would have emptied the pane.
void TestReceive::failingReadShowsNothing() {
    Pty com1;
    QVERIFY(com1.ok());
    SerialComm com(mapOnto({{1, &com1}}));
    com.setRThreshold(1);
    RecordingView view;
    RecvState state;
    connect(&com, &SerialComm::OnComm, this, [&] { onComm(com, view, state); });
    com.setPortOpen(true);
    com1.write("\r");
    QTRY_COMPARE(view.log, QStringList{"append:[CR]"});
    QCOMPARE(com.CommEvent(), SerialComm::comEvReceive);
    com.setPortOpen(false);
    view.log.clear();
    onComm(com, view, state);
    QCOMPARE(view.log, QStringList{});
    QCOMPARE(RecvStateRow::of(state), (RecvStateRow{1, 0, 0}));
}

void TestReceive::emptyBlockStillEmptiesAfterCr() {
    RecordingView view;
    RecvState state{1, 0, 0};
    showrecv(view, state, {});
    QCOMPARE(view.log, (QStringList{"clearPane", "append:"}));
    QCOMPARE(state.crflag, 1);
}

QTEST_GUILESS_MAIN(TestReceive)
#include "tst_receive.moc"
