// What no pseudo-terminal can do, through the backend seam: a real pty line
// whose backend fails a chosen call.
#include "backends.h"
#include "commerror.h"
#include "serialcomm.h"
#include "serialtestutil.h"
#include <QSignalSpy>
#include <QtTest>

namespace {
// The system's backend, with faults switched on by the test.
class FaultyBackend final : public ForwardingBackend {
public:
    struct Faults {
        int lineFailsAt = 0;  // the nth setLine call fails (0: none)
        int writeFailsAt = 0; // the nth write sends half, then fails
        bool configureFails = false;
        QByteArray lastWords; // once set, the next read yields these and the device is gone
        bool gone = false;
        int lineCalls = 0;
        QList<std::pair<ModemLine, bool>> lines; // every setLine that reached the device
        int writeCalls = 0;
    };

    explicit FaultyBackend(Faults& faults) : faults_(faults) {}
    void configure(const LineSettings& s) override {
        if (faults_.configureFails) throw CommError(CommError::OpenFailed, "EIO");
        ForwardingBackend::configure(s);
    }
    void setLine(ModemLine line, bool on) override {
        if (++faults_.lineCalls == faults_.lineFailsAt)
            throw CommError(CommError::LineFailed, "EIO");
        ForwardingBackend::setLine(line, on);
        faults_.lines.append({line, on});
    }
    void write(const QByteArray& bytes) override {
        if (++faults_.writeCalls == faults_.writeFailsAt) {
            ForwardingBackend::write(bytes.first(bytes.size() / 2));
            throw CommError(CommError::WriteFailed, "EIO");
        }
        ForwardingBackend::write(bytes);
    }
    bool readAvailable(QByteArray& into, qsizetype max) override {
        if (faults_.lastWords.isEmpty() && !faults_.gone)
            return ForwardingBackend::readAvailable(into, max);
        into += std::exchange(faults_.lastWords, {});
        faults_.gone = true;
        return false;
    }

private:
    Faults& faults_;
};
} // namespace

class TstSerialFaults : public QObject {
    Q_OBJECT
private slots:
    void modemLinesHeldAndFollowed();
    void modemLineFailsWhileOpen();
    void modemLineFailsAtOpen_data();
    void modemLineFailsAtOpen();
    void configureFailsAtOpen();
    void writeFailsAtChosenStep();
    void bytesInTheSameReadAsTheHangUp();
};

// Held while closed and applied right after each open (the kernel raises
// both lines at open), followed at once while open.
void TstSerialFaults::modemLinesHeldAndFollowed() {
    Pty pty;
    QVERIFY(pty.ok());
    FaultyBackend::Faults faults;
    SerialComm com(mapOnto({{1, &pty}}), std::make_unique<FaultyBackend>(faults));
    using Calls = QList<std::pair<ModemLine, bool>>;
    com.setDTREnable(true);
    QCOMPARE(faults.lines, Calls{});
    com.setPortOpen(true);
    QCOMPARE(faults.lines, (Calls{{ModemLine::Dtr, true}, {ModemLine::Rts, false}}));
    faults.lines.clear();
    com.setRTSEnable(true);
    QCOMPARE(faults.lines, (Calls{{ModemLine::Rts, true}}));
    com.setPortOpen(false);
    faults.lines.clear();
    com.setDTREnable(false);
    QCOMPARE(faults.lines, Calls{});
    com.setPortOpen(true);
    QCOMPARE(faults.lines, (Calls{{ModemLine::Dtr, false}, {ModemLine::Rts, true}}));
}

void TstSerialFaults::modemLineFailsWhileOpen() {
    Pty pty;
    QVERIFY(pty.ok());
    FaultyBackend::Faults faults;
    SerialComm com(mapOnto({{1, &pty}}), std::make_unique<FaultyBackend>(faults));
    com.setPortOpen(true);
    faults.lineFailsAt = faults.lineCalls + 1;
    QCOMPARE(thrownCode([&] { com.setDTREnable(true); }), int(CommError::LineFailed));
    QCOMPARE(com.DTREnable(), false); // the old value stays
    faults.lineFailsAt = faults.lineCalls + 1;
    QCOMPARE(thrownCode([&] { com.setRTSEnable(true); }), int(CommError::LineFailed));
    QCOMPARE(com.RTSEnable(), false);
    QVERIFY(com.PortOpen());
    com.setDTREnable(true);
    QCOMPARE(com.DTREnable(), true);
}

void TstSerialFaults::modemLineFailsAtOpen_data() {
    QTest::addColumn<int>("failingCall");
    QTest::newRow("DTR") << 1;
    QTest::newRow("RTS") << 2;
}

// The port stays closed and the device is free for the next open.
void TstSerialFaults::modemLineFailsAtOpen() {
    QFETCH(int, failingCall);
    Pty pty;
    QVERIFY(pty.ok());
    FaultyBackend::Faults faults;
    faults.lineFailsAt = failingCall;
    SerialComm com(mapOnto({{1, &pty}}), std::make_unique<FaultyBackend>(faults));
    com.setDTREnable(true);
    QCOMPARE(thrownCode([&] { com.setPortOpen(true); }), int(CommError::LineFailed));
    QVERIFY(!com.PortOpen());
    SerialComm other(mapOnto({{1, &pty}}));
    other.setPortOpen(true);
    QVERIFY(other.PortOpen());
}

// A node that opens but cannot be configured (a serial node with no UART).
void TstSerialFaults::configureFailsAtOpen() {
    Pty pty;
    QVERIFY(pty.ok());
    FaultyBackend::Faults faults;
    faults.configureFails = true;
    SerialComm com(mapOnto({{1, &pty}}), std::make_unique<FaultyBackend>(faults));
    QCOMPARE(thrownCode([&] { com.setPortOpen(true); }), int(CommError::OpenFailed));
    QVERIFY(!com.PortOpen());
    faults.configureFails = false;
    com.setPortOpen(true);
    QVERIFY(com.PortOpen());
    faults.configureFails = true;
    QCOMPARE(thrownCode([&] { com.setSettings("2400,n,8,1"); }), int(CommError::OpenFailed));
    QCOMPARE(com.Settings(), "9600,n,8,1");
    QVERIFY(com.PortOpen());
}

void TstSerialFaults::writeFailsAtChosenStep() {
    Pty pty;
    QVERIFY(pty.ok());
    FaultyBackend::Faults faults;
    faults.writeFailsAt = 2;
    SerialComm com(mapOnto({{1, &pty}}), std::make_unique<FaultyBackend>(faults));
    com.setPortOpen(true);
    com.setOutput(QByteArray("first"));
    QCOMPARE(thrownCode([&] { com.setOutput(QStringLiteral("WXYZ")); }),
             int(CommError::WriteFailed));
    com.setOutput(QByteArray("third"));
    QCOMPARE(pty.read(12), QByteArray("firstWXthird"));
    QVERIFY(com.PortOpen());
}

// A real adapter can hand over its last bytes and the hang-up in one read.
void TstSerialFaults::bytesInTheSameReadAsTheHangUp() {
    Pty pty;
    QVERIFY(pty.ok());
    FaultyBackend::Faults faults;
    SerialComm com(mapOnto({{1, &pty}}), std::make_unique<FaultyBackend>(faults));
    com.setRThreshold(1);
    QByteArray got;
    connect(&com, &SerialComm::OnComm, [&] { got += com.Input(); });
    QSignalSpy lost(&com, &SerialComm::connectionLost);
    com.setPortOpen(true);
    faults.lastWords = "\x02OK\x03";
    pty.write("x"); // wakes the line; the fault answers the read
    QTRY_COMPARE(lost.size(), 1);
    QCOMPARE(got, QByteArray("\x02OK\x03"));
    QVERIFY(!com.PortOpen());
}

QTEST_GUILESS_MAIN(TstSerialFaults)
#include "tst_serialfaults.moc"
