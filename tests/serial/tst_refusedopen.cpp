// How a refused open is told, without a window: the reason the tooltips
// give (the error's own text where it gives none), and the line on standard
// error that a probe of a number with nothing behind it leaves out.
#include "portmap.h"
#include "refusedopen.h"
#include "stderrcapture.h"
#include <QtTest>

// Checks how a failed open is turned into a reason and an optional line for standard error. A
// table of rows feeds port, device, error and probe flag to refusedOpen() and compares both texts
// it returns; a separate test passes ready-made results to reportRefusedOpen() and captures what
// is written. The two enums are declared as metatypes because they travel through the table as
// column values.
Q_DECLARE_METATYPE(CommError::Code)
Q_DECLARE_METATYPE(CommError::Cause)

class TstRefusedOpen : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with told() by the _data suffix and runs told() once for each row, so the
    // two are renamed together.
    void told_data();
    void told();
    void reportWritesTheLine();
};

void TstRefusedOpen::told_data() {
    // Values are streamed in column order and their types must match exactly, hence short(3) in
    // the rows: a plain 3 would be an int.
    QTest::addColumn<short>("port");
    QTest::addColumn<QString>("device");
    QTest::addColumn<CommError::Code>("code");
    QTest::addColumn<CommError::Cause>("cause");
    QTest::addColumn<QString>("why");
    QTest::addColumn<bool>("probe");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("line"); // "" for none
    const QString held = "held by another program: minicom (pid 4242)";
    QTest::newRow("held, selected") << short(3) << "/dev/ttyUSB0" << CommError::InUse
                                    << CommError::Held << held << false << held
                                    << "COM3 /dev/ttyUSB0: " + held;
    // Same error as the row above with only probe changed: a probe alone does not silence the
    // line, as the port exists but is held.
    QTest::newRow("held, probed: still told") << short(3) << "/dev/ttyUSB0" << CommError::InUse
                                              << CommError::Held << held << true << held
                                              << "COM3 /dev/ttyUSB0: " + held;
    // Only the line is dropped; the reason stays, so a tooltip can still show it.
    QTest::newRow("nothing behind a probed number: quiet")
        << short(2) << "" << CommError::NoDevice << CommError::Missing
        << "no device in the port map" << true << "no device in the port map" << "";
    QTest::newRow("node gone, probed: quiet")
        << short(5) << "/dev/ttyUSB0" << CommError::NoDevice << CommError::Missing
        << "no such device" << true << "no such device" << "";
    // With an empty device the line goes straight from number to colon: "COM2: ", not "COM2 : ".
    QTest::newRow("nothing behind a selected number: told")
        << short(2) << "" << CommError::NoDevice << CommError::Missing
        << "no device in the port map" << false << "no device in the port map"
        << "COM2: no device in the port map";
    QTest::newRow("refused settings, probed: told")
        << short(1) << "/dev/ttyS0" << CommError::OpenFailed << CommError::Refused
        << "cannot open: Input/output error" << true << "cannot open: Input/output error"
        << "COM1 /dev/ttyS0: cannot open: Input/output error";
    // Its options may name key files: the line ends the URL before them.
    QTest::newRow("remote port with options")
        << short(6) << "rfc2217+tls://lab:4001?ca=/etc/ca.pem&key=/home/k.pem"
        << CommError::OpenFailed << CommError::Refused << "connection refused" << false
        << "connection refused"
        << "COM6 rfc2217+tls://lab:4001: connection refused";
    // The empty reason here is never passed on: NoCause makes told() build the error from code and
    // port name alone, so what() is expected in both texts.
    QTest::newRow("no reason given: the error's own text")
        << short(16) << "/dev/pts/9" << CommError::OpenFailed << CommError::NoCause << ""
        << false << QString::fromLocal8Bit(CommError(CommError::OpenFailed, "COM16").what())
        << "COM16 /dev/pts/9: " +
               QString::fromLocal8Bit(CommError(CommError::OpenFailed, "COM16").what());
}

void TstRefusedOpen::told() {
    QFETCH(short, port);
    QFETCH(QString, device);
    QFETCH(CommError::Code, code);
    QFETCH(CommError::Cause, cause);
    QFETCH(QString, why);
    QFETCH(bool, probe);
    const CommError error = cause == CommError::NoCause
                                ? CommError(code, portText(port))
                                : CommError(code, portText(port), cause, why);
    const RefusedOpen r = refusedOpen(port, device, error, probe);
    // QTEST compares with the current row's column of that name, so "shown" and "line" need no
    // QFETCH.
    QTEST(r.why, "shown");
    QTEST(r.line, "line");
}

void TstRefusedOpen::reportWritesTheLine() {
    StderrCapture capture;
    // An empty line must write nothing; any output from this call would add to the single entry
    // expected below.
    reportRefusedOpen({"why", ""});
    reportRefusedOpen({"why", "COM3 /dev/ttyUSB0: why"});
    // The "qarn5rs: " prefix is added on writing and is not part of RefusedOpen's line.
    QCOMPARE(capture.lines(), QStringList{"qarn5rs: COM3 /dev/ttyUSB0: why"});
}

QTEST_GUILESS_MAIN(TstRefusedOpen)
#include "tst_refusedopen.moc"
