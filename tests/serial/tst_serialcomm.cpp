// SerialComm against kernel pseudo-terminals: the bytes, the properties and
// the odd device nodes a port map may name. scripts/drivertest runs it again
// on real serial lines (QARN5RS_TEST_LINES, see pty.h), where the cases check
// what a pty cannot show: data bits, parity, the modem lines, a refused speed.
#include "commerror.h"
#include "serialbackend.h"
#include "serialcomm.h"
#include "serialtestutil.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <algorithm>
#include <atomic>
#include <thread>

namespace {
const QByteArray kAwkward = QByteArray::fromHex("000d0a11137fff");

// Collects what OnComm hands over, as the window's handler does.
struct Receiver {
    explicit Receiver(SerialComm& com) {
        QObject::connect(&com, &SerialComm::OnComm, [this, &com] {
            ++events;
            sawEvent = sawEvent && com.CommEvent() == SerialComm::comEvReceive;
            onThread = onThread && QThread::currentThread() == com.thread();
            const QByteArray block = com.Input();
            largest = std::max(largest, block.size());
            bytes += block;
        });
    }
    int events = 0;
    qsizetype largest = 0; // the longest block one event handed over
    bool sawEvent = true;
    bool onThread = true;
    QByteArray bytes;
};

// What writeFailed said, one entry a signal: the port, the code and why.
struct WriteFailures {
    explicit WriteFailures(SerialComm& com) {
        QObject::connect(&com, &SerialComm::writeFailed, [this](short port, const CommError& e) {
            said << QStringLiteral("COM%1 %2: %3").arg(port).arg(int(e.code())).arg(e.why());
        });
    }
    QStringList said;
};

tcflag_t cflag(const Pty& pty) {
    termios t{};
    return tcgetattr(pty.slaveFd(), &t) == 0 ? t.c_cflag : 0;
}
speed_t ospeed(const Pty& pty) {
    termios t{};
    return tcgetattr(pty.slaveFd(), &t) == 0 ? cfgetospeed(&t) : B0;
}
// The modem lines the driver holds, TIOCM_DTR | TIOCM_RTS; -1 when unknown.
int modemLines(const Pty& pty) {
    int bits = 0;
    return ioctl(pty.slaveFd(), TIOCMGET, &bits) == 0 ? bits & (TIOCM_DTR | TIOCM_RTS) : -1;
}
bool onUart(const Pty& pty) {
    return pty.realLine() && pty.slavePath().startsWith(QLatin1String("/dev/ttyS"));
}
} // namespace

class TstSerialComm : public QObject {
    Q_OBJECT
private slots:
    void initialValues();
    void bytesExactBothWays();
    void largeBlockBothWays();
    void outputRefusals();
    void writeToALineThatTakesNothing();
    void writesWaitInOrderUntilTheLineDrains();
    void commPortWhileOpen();
    void valuesKeepAcrossCloseAndOpen();
    void settingsWhileOpen();
    void closeAndOpenAgain();
    void modemLinesOnPty();
    void receiveBufferBounded();
    void receiveBufferEmptyAtOpen();
    void thresholds_data();
    void thresholds();
    void inputLen();
    void oddNodes_data();
    void oddNodes();
};

void TstSerialComm::initialValues() {
    SerialComm com(PortMap{});
    QCOMPARE(com.Settings(), "9600,n,8,1");
    QCOMPARE(com.RThreshold(), 0);
    QCOMPARE(com.CommPort(), 1);
    QCOMPARE(com.InputMode(), 0);
    QCOMPARE(com.InputLen(), 0);
    QCOMPARE(com.DTREnable(), false);
    QCOMPARE(com.RTSEnable(), false);
    QCOMPARE(com.PortOpen(), false);
    QCOMPARE(com.CommEvent(), 0);
    // Any port number may be written while closed, device or not.
    com.setCommPort(16);
    QCOMPARE(com.CommPort(), 16);
    QCOMPARE(thrownCode([&] { com.setPortOpen(true); }), int(CommError::NoDevice));
    QCOMPARE(com.PortOpen(), false);
    QCOMPARE(thrownCode([&] { com.setCommPort(0); }), int(CommError::BadValue));
    QCOMPARE(thrownCode([&] { com.setCommPort(17); }), int(CommError::BadValue));
    QCOMPARE(com.CommPort(), 16);
}

void TstSerialComm::bytesExactBothWays() {
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm com(mapOnto({{1, &pty}}));
    com.setRThreshold(1);
    com.setInputMode(1);
    Receiver rx(com);
    com.setPortOpen(true);
    QVERIFY(com.PortOpen());

    QString text;
    for (char c : kAwkward)
        text += QChar(char16_t(quint8(c)));
    com.setOutput(text);
    QCOMPARE(pty.read(kAwkward.size()), kAwkward);
    com.setOutput(kAwkward);
    QCOMPARE(pty.read(kAwkward.size()), kAwkward);
    QCOMPARE(pty.drain(), QByteArray()); // nothing added
    com.setOutput(QString());
    QCOMPARE(pty.drain(), QByteArray());

    pty.write(kAwkward);
    QTRY_COMPARE(rx.bytes, kAwkward);
    QVERIFY(rx.sawEvent);
    QVERIFY(rx.onThread);
    QCOMPARE(com.Input(), QByteArray());
}

// Past the kernel's buffers both ways: the write goes on until all is out, and
// each notification takes what there is, not a byte at a time, but no more
// than 32,767 bytes: one event's block stays bounded under a flood.
void TstSerialComm::largeBlockBothWays() {
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm com(mapOnto({{1, &pty}}));
    com.setRThreshold(1);
    Receiver rx(com);
    com.setPortOpen(true);

    // Real lines under emulation move some 40 KB/s: past the driver's buffers
    // all the same. The emulated USB adapter wired to another in the same
    // machine stalls that machine once its socket fills: less there.
    const int kb = !pty.realLine() ? 512 : onUart(pty) ? 64 : 8;
    QByteArray block(kb * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char(quint8(i * 7 + i / 256));
    // Output returns at once; the rest goes out from the event loop.
    QByteArray echoed;
    std::atomic<bool> read{false};
    std::thread device([&] {
        echoed = pty.read(block.size(), 60000);
        read = true;
    });
    com.setOutput(block);
    QTRY_VERIFY_WITH_TIMEOUT(read, 70000);
    device.join();
    QCOMPARE(echoed.size(), block.size());
    QVERIFY(echoed == block);
    QCOMPARE(com.outputWaiting(), 0);

    std::thread sender([&] { pty.write(block); });
    QTRY_COMPARE_WITH_TIMEOUT(rx.bytes.size(), block.size(), 60000);
    sender.join();
    QVERIFY(rx.bytes == block);
    QVERIFY2(rx.events <= block.size() / 64, qPrintable(QString::number(rx.events)));
    QVERIFY2(rx.largest <= 32767, qPrintable(QString::number(rx.largest)));
}

void TstSerialComm::outputRefusals() {
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm com(mapOnto({{1, &pty}}));
    QCOMPARE(thrownCode([&] { com.setOutput(QStringLiteral("A")); }), int(CommError::PortNotOpen));
    QCOMPARE(thrownCode([&] { com.setOutput(QByteArray("A")); }), int(CommError::PortNotOpen));
    QCOMPARE(thrownCode([&] { com.Input(); }), int(CommError::PortNotOpen));
    com.setPortOpen(true);
    QCOMPARE(thrownCode([&] { com.setOutput(QStringLiteral("ab\u0100")); }),
             int(CommError::BadValue));
    QCOMPARE(thrownCode([&] { com.setOutput(QStringLiteral("포트")); }), int(CommError::BadValue));
    QCOMPARE(pty.drain(), QByteArray()); // refused whole, not in part
    QVERIFY(com.PortOpen());
}

// A device that never reads: Output returns at once, leaving the bytes to
// wait, and after the stall limit (here a short one) writeFailed says the line
// stopped taking bytes; what waited is dropped and the port stays open. A
// write that would pass the queue's bound is refused at once, saying so.
void TstSerialComm::writeToALineThatTakesNothing() {
    Pty pty;
    QVERIFY(pty.ok());
    if (pty.realLine()) QSKIP("a real line without flow control drops what its peer leaves unread");
    SerialComm com(mapOnto({{1, &pty}}), makeSystemBackend(300));
    com.setPortOpen(true);
    WriteFailures failed(com);
    const qsizetype filled = pty.fill();
    QVERIFY(filled > 0);
    const QString failure = QStringLiteral("COM1 %1: ").arg(int(CommError::WriteFailed));

    com.setOutput(QByteArray("/RD1/"));
    QCOMPARE(com.outputWaiting(), 5);
    QCOMPARE(failed.said, QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(failed.said.size(), 1, 5000);
    QCOMPARE(failed.said, QStringList{failure + "the line has stopped taking bytes"});
    QCOMPARE(com.outputWaiting(), 0);
    QVERIFY(com.PortOpen());

    failed.said.clear();
    com.setOutput(QByteArray(kWriteQueueBytes, 'y'));
    QCOMPARE(com.outputWaiting(), kWriteQueueBytes);
    QCOMPARE(thrownCode([&] { com.setOutput(QByteArray("z")); }), int(CommError::WriteFailed));
    QCOMPARE(failed.said,
             QStringList{failure + QString("more than %1 bytes wait for the line")
                                       .arg(kWriteQueueBytes)});
    QCOMPARE(com.outputWaiting(), kWriteQueueBytes);
    com.setPortOpen(false);
    QCOMPARE(com.outputWaiting(), 0);
    QCOMPARE(pty.drain().size(), filled); // what waited went with the close
}

// Writes that find the line full wait in order, each whole behind the one
// before, and go out as the device reads, with no failure and nothing lost.
void TstSerialComm::writesWaitInOrderUntilTheLineDrains() {
    Pty pty;
    QVERIFY(pty.ok());
    if (pty.realLine()) QSKIP("a real line without flow control drops what its peer leaves unread");
    SerialComm com(mapOnto({{1, &pty}}));
    com.setPortOpen(true);
    WriteFailures failed(com);
    const qsizetype filled = pty.fill();
    QVERIFY(filled > 0);
    const QByteArrayList writes{"\x05", "/RD1/", "\x1b+#", QByteArray(20000, 'w'), "end"};
    QByteArray expected(filled, 'x');
    for (const QByteArray& bytes : writes) {
        com.setOutput(bytes);
        expected += bytes;
    }
    QCOMPARE(com.outputWaiting(), expected.size() - filled);
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT((got += pty.drain(1)).size() >= expected.size(), 20000);
    QCOMPARE(got.size(), expected.size());
    QVERIFY(got == expected);
    QCOMPARE(com.outputWaiting(), 0);
    QCOMPARE(failed.said, QStringList());
}

void TstSerialComm::commPortWhileOpen() {
    Pty one, two;
    QVERIFY(one.ok() && two.ok());
    SerialComm com(mapOnto({{1, &one}, {2, &two}}));
    com.setPortOpen(true);
    QCOMPARE(thrownCode([&] { com.setCommPort(2); }), int(CommError::PortIsOpen));
    QCOMPARE(com.CommPort(), 1);
    QVERIFY(com.PortOpen());
    com.setOutput(QByteArray("still"));
    QCOMPARE(one.read(5), QByteArray("still"));
    QCOMPARE(two.drain(), QByteArray());
    // Opening an open port changes nothing.
    com.setPortOpen(true);
    QVERIFY(com.PortOpen());
    QCOMPARE(com.CommPort(), 1);
}

void TstSerialComm::valuesKeepAcrossCloseAndOpen() {
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm com(mapOnto({{1, &pty}}));
    com.setSettings("19200,e,7,2");
    com.setRThreshold(3);
    com.setInputMode(1);
    com.setInputLen(4);
    com.setDTREnable(true);
    com.setRTSEnable(true);
    for (int round = 0; round < 2; ++round) {
        com.setPortOpen(true);
        QVERIFY(com.PortOpen());
        QCOMPARE(ospeed(pty), speed_t(B19200));
        // A pty forces 8 data bits and no parity; speed and stop bits it keeps.
        QCOMPARE(cflag(pty) & CSTOPB, tcflag_t(CSTOPB));
        if (pty.realLine())
            QCOMPARE(cflag(pty) & (CSIZE | PARENB | PARODD), tcflag_t(CS7 | PARENB));
        com.setPortOpen(false);
        QVERIFY(!com.PortOpen());
        com.setPortOpen(false); // closing a closed port succeeds
        QCOMPARE(com.Settings(), "19200,e,7,2");
        QCOMPARE(com.RThreshold(), 3);
        QCOMPARE(com.InputMode(), 1);
        QCOMPARE(com.InputLen(), 4);
        QCOMPARE(com.DTREnable(), true);
        QCOMPARE(com.RTSEnable(), true);
        QCOMPARE(com.CommPort(), 1);
    }
}

void TstSerialComm::settingsWhileOpen() {
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm com(mapOnto({{1, &pty}}));
    com.setPortOpen(true);
    QCOMPARE(ospeed(pty), speed_t(B9600));
    QCOMPARE(cflag(pty) & CSTOPB, tcflag_t(0));
    com.setSettings("4800,O,8,2");
    QCOMPARE(com.Settings(), "4800,O,8,2");
    QCOMPARE(ospeed(pty), speed_t(B4800));
    QCOMPARE(cflag(pty) & CSTOPB, tcflag_t(CSTOPB));
    QCOMPARE(thrownCode([&] { com.setSettings("4800,q,8,1"); }), int(CommError::BadSettings));
    QCOMPARE(com.Settings(), "4800,O,8,2");
    QCOMPARE(ospeed(pty), speed_t(B4800));
    if (onUart(pty)) {
        // A 16550's divisor cannot make it: refused, and the line keeps its rate.
        QCOMPARE(thrownCode([&] { com.setSettings("250000,n,8,1"); }), int(CommError::OpenFailed));
        QCOMPARE(com.Settings(), "4800,O,8,2");
        QCOMPARE(ospeed(pty), speed_t(B4800));
    } else {
        com.setSettings("250000,n,8,1"); // a rate with no termios constant
        QCOMPARE(com.Settings(), "250000,n,8,1");
    }
    // Raw both ways whatever the settings: no XON/XOFF, no CR/LF translation, no echo.
    termios t{};
    QCOMPARE(tcgetattr(pty.slaveFd(), &t), 0);
    QCOMPARE(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), tcflag_t(0));
    QCOMPARE(t.c_oflag & OPOST, tcflag_t(0));
    QCOMPARE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t(0));
    QCOMPARE(t.c_cflag & (CRTSCTS | CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
}

void TstSerialComm::closeAndOpenAgain() {
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm com(mapOnto({{1, &pty}}));
    com.setRThreshold(1);
    Receiver rx(com);
    for (int round = 0; round < 3; ++round) {
        com.setPortOpen(true);
        com.setOutput(QByteArray("ping"));
        QCOMPARE(pty.read(4), QByteArray("ping"));
        pty.write("pong");
        QTRY_COMPARE(rx.bytes, QByteArray("pong"));
        rx.bytes.clear();
        com.setPortOpen(false);
    }
    QCOMPARE(rx.events, 3);
}

// A pty has no modem lines: every write is accepted and the port stays open.
// A real line's driver shows them switch.
void TstSerialComm::modemLinesOnPty() {
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm com(mapOnto({{1, &pty}}));
    com.setDTREnable(true); // held while closed
    com.setRTSEnable(true);
    com.setPortOpen(true);
    QVERIFY(com.PortOpen());
    if (pty.realLine()) QCOMPARE(modemLines(pty), TIOCM_DTR | TIOCM_RTS);
    const struct {
        bool dtr, rts;
    } steps[] = {{false, false}, {true, false}, {true, true}, {false, true}, {false, false}};
    for (const auto& step : steps) {
        com.setDTREnable(step.dtr);
        com.setRTSEnable(step.rts);
        QCOMPARE(com.DTREnable(), step.dtr);
        QCOMPARE(com.RTSEnable(), step.rts);
        QVERIFY(com.PortOpen());
        if (pty.realLine())
            QCOMPARE(modemLines(pty), (step.dtr ? TIOCM_DTR : 0) | (step.rts ? TIOCM_RTS : 0));
    }
    com.setOutput(QByteArray("ok"));
    QCOMPARE(pty.read(2), QByteArray("ok"));
}

// Nobody takes what comes (no receive events): the receive buffer keeps the
// first 32,767 bytes and loses the rest, as a full buffer does, instead of
// growing; the line is still read, and what comes later is there again.
void TstSerialComm::receiveBufferBounded() {
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm com(mapOnto({{1, &pty}}));
    com.setPortOpen(true);
    QByteArray stream(40000, Qt::Uninitialized);
    for (qsizetype i = 0; i < stream.size(); ++i)
        stream[i] = char(quint8(i * 13 + i / 251));
    const qint64 before = pty.arrived();
    QVERIFY(before >= 0 || !pty.realLine());
    std::atomic<bool> written{false};
    std::thread device([&] {
        pty.write(stream);
        written = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(written, 10000);
    device.join();
    // On a real line the device's write returns with the last bytes still
    // on their way (some 12 KB through the machine's USB); the driver's
    // count says when all came, and the tty then takes them from it on a
    // work queue, for which a moment of the event loop is left.
    if (pty.realLine()) {
        QTRY_VERIFY_WITH_TIMEOUT(pty.arrived() - before >= stream.size(), 10000);
        QTest::qWait(100);
    }
    QTRY_COMPARE(pty.pending(), 0);
    const QByteArray kept = com.Input();
    QCOMPARE(kept.size(), 32767);
    QVERIFY(kept == stream.first(32767));
    QCOMPARE(com.Input(), QByteArray());
    pty.write("later");
    QByteArray later;
    QTRY_COMPARE(later += com.Input(), QByteArray("later"));
}

void TstSerialComm::receiveBufferEmptyAtOpen() {
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm com(mapOnto({{1, &pty}}));
    com.setRThreshold(1);
    Receiver rx(com);
    // Before the first open, and between a close and the next.
    for (int round = 0; round < 2; ++round) {
        pty.write("stale");
        QVERIFY(waitPending(pty, 5));
        com.setPortOpen(true);
        pty.write("fresh");
        QTRY_COMPARE(rx.bytes, QByteArray("fresh"));
        rx.bytes.clear();
        // Read by us but not yet taken: gone with the close as well.
        com.setRThreshold(0);
        pty.write("unread");
        QVERIFY(waitPending(pty, 6));
        QTRY_COMPARE(pty.pending(), 0);
        com.setPortOpen(false);
        com.setRThreshold(1);
    }
    com.setPortOpen(true);
    QCOMPARE(com.Input(), QByteArray());
}

void TstSerialComm::thresholds_data() {
    QTest::addColumn<short>("threshold");
    QTest::addColumn<int>("events"); // after "ab", then "c"
    QTest::newRow("0: never") << short(0) << 0;
    QTest::newRow("1: each arrival") << short(1) << 2;
    QTest::newRow("3: once three wait") << short(3) << 1;
}

void TstSerialComm::thresholds() {
    QFETCH(short, threshold);
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm com(mapOnto({{1, &pty}}));
    com.setRThreshold(threshold);
    int events = 0;
    QByteArray got;
    connect(&com, &SerialComm::OnComm, [&] {
        ++events;
        if (com.RThreshold() == 1) got += com.Input(); // else leave them waiting
    });
    com.setPortOpen(true);
    for (const QByteArray& part : {QByteArray("ab"), QByteArray("c")}) {
        pty.write(part);
        QVERIFY(waitPending(pty, int(part.size())));
        QTRY_COMPARE(pty.pending(), 0); // taken by the line
    }
    QTEST(events, "events");
    got += com.Input();
    QCOMPARE(got, QByteArray("abc"));
}

void TstSerialComm::inputLen() {
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm com(mapOnto({{1, &pty}}));
    com.setInputLen(2);
    com.setPortOpen(true);
    pty.write("12345");
    QVERIFY(waitPending(pty, 5));
    QCOMPARE(com.Input(), QByteArray("12"));
    QCOMPARE(com.Input(), QByteArray("34"));
    QCOMPARE(com.Input(), QByteArray("5"));
    QCOMPARE(com.Input(), QByteArray());
    QCOMPARE(thrownCode([&] { com.setInputLen(-1); }), int(CommError::BadValue));
    QCOMPARE(thrownCode([&] { com.setRThreshold(-1); }), int(CommError::BadValue));
    QCOMPARE(thrownCode([&] { com.setInputMode(2); }), int(CommError::BadValue));
    QCOMPARE(com.InputLen(), 2);
}

// Whatever a port map names, opening fails at once and leaves the port closed.
void TstSerialComm::oddNodes_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind :
         {"missing", "directory", "regular file", "/dev/null", "fifo", "4 KB path", "under a file"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TstSerialComm::oddNodes() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath("node");
    if (kind == "directory") {
        path = dir.path();
    } else if (kind == "regular file" || kind == "under a file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("not a tty") == 9);
        file.close();
        if (kind == "under a file") path += "/tty";
    } else if (kind == "/dev/null") {
        path = "/dev/null";
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "4 KB path") {
        path = "/tmp/" + QString(4096, u'a');
    }
    PortMap map;
    map.set(1, path);
    SerialComm com(map);
    const int code = thrownCode([&] { com.setPortOpen(true); });
    QVERIFY2(code == CommError::NoDevice || code == CommError::OpenFailed,
             qPrintable(QString::number(code)));
    QVERIFY(!com.PortOpen());
}

QTEST_GUILESS_MAIN(TstSerialComm)
#include "tst_serialcomm.moc"
