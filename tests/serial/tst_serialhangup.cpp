// The device goes away while the port is open (a USB adapter pulled; here
// the pty's master closes).
#include "commerror.h"
#include "resting.h"
#include "serialcomm.h"
#include "serialtestutil.h"
#include <QSignalSpy>
#include <QtTest>

class TstSerialHangup : public QObject {
    Q_OBJECT
private slots:
    void closesOnceDeliversAndRests();
    void failuresBeforeItIsNoticed();
};

void TstSerialHangup::closesOnceDeliversAndRests() {
    // What waiting costs with nothing to do: on an emulated or loaded machine
    // the event loop's own wake-ups cost tens of milliseconds a second.
    const qint64 idle = cpuOfWaitingASecond();
    QVERIFY(idle >= 0);
    auto pty = std::make_unique<Pty>();
    QVERIFY(pty->ok());
    SerialComm com(mapOnto({{3, pty.get()}}));
    com.setCommPort(3);
    com.setRThreshold(5); // the bytes below wait, short of the threshold
    QByteArray got;
    bool openInHandler = true;
    connect(&com, &SerialComm::OnComm, [&] {
        openInHandler = openInHandler && com.PortOpen();
        got += com.Input();
    });
    QSignalSpy lost(&com, &SerialComm::connectionLost);
    com.setPortOpen(true);
    pty->write("abc");
    QVERIFY(waitPending(*pty, 3));
    QTRY_COMPARE(pty->pending(), 0); // read by the line, not yet handed over

    QVERIFY(!com.lost());
    pty->hangUp();
    QTRY_COMPARE(lost.size(), 1);
    QCOMPARE(lost.at(0).at(0).value<short>(), short(3));
    QCOMPARE(com.PortOpen(), false);
    QVERIFY(com.lost());
    QCOMPARE(got, QByteArray("abc")); // what came before the hang-up is not lost
    QVERIFY(openInHandler);

    // Nothing keeps running after it: the process rests as it did before
    // the port opened. A notifier left on the dead line spins on most of a
    // core, far above twice the idle cost.
    const qint64 spent = cpuOfWaitingASecond();
    QVERIFY2(rests(spent, idle),
             qPrintable(QString("%1 us, idle %2 us").arg(spent).arg(idle)));
    QCOMPARE(lost.size(), 1);
    QCOMPARE(thrownCode([&] { com.Input(); }), int(CommError::PortNotOpen));
    QVERIFY(com.lost());
    // Lost until the port is touched again; the same number counts.
    com.setCommPort(3);
    QVERIFY(!com.lost());
}

// Calls that reach the line after it went, before the event loop noticed:
// each fails and reports it; then the line closes as above.
void TstSerialHangup::failuresBeforeItIsNoticed() {
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm com(mapOnto({{1, &pty}}));
    QSignalSpy lost(&com, &SerialComm::connectionLost);
    com.setPortOpen(true);
    pty.hangUp();
    QCOMPARE(thrownCode([&] { com.setDTREnable(true); }), int(CommError::LineFailed));
    QCOMPARE(com.DTREnable(), false);
    QCOMPARE(thrownCode([&] { com.setOutput(QByteArray("x")); }), int(CommError::WriteFailed));
    QCOMPARE(thrownCode([&] { com.setSettings("4800,n,8,1"); }), int(CommError::OpenFailed));
    QCOMPARE(com.Settings(), "9600,n,8,1");
    QCOMPARE(com.Input(), QByteArray());
    QTRY_COMPARE(lost.size(), 1);
    QVERIFY(!com.PortOpen());
    QTest::qWait(100);
    QCOMPARE(lost.size(), 1);
}

QTEST_GUILESS_MAIN(TstSerialHangup)
#include "tst_serialhangup.moc"
