// The texts the serial line reads: the Settings text, a port text and the
// port map, and the environment that chooses the map.
#include "commerror.h"
#include "linesettings.h"
#include "fakesysfs.h"
#include "portmap.h"
#include "testprocess.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Lets a Stop value travel in a QVariant, which the "stop" column and the QTEST on it need.
Q_DECLARE_METATYPE(LineSettings::Stop)

class TstSerialText : public QObject {
    Q_OBJECT
private slots:
    void settingsAccepted_data();
    void settingsAccepted();
    void settingsRejected_data();
    void settingsRejected();
    void portNumber_data();
    void portNumber();
    void portMapParse_data();
    void portMapParse();
    void portMapDefaults();
    void portMapFromEnvironment_data();
    void portMapFromEnvironment();
};

// Each row pairs a text with the four fields it must parse to. Parity letters come in both cases
// and are expected in lower case, so "19200,E,7,2" gives 'e'. The rates 1 and 4000000 are the two
// ends of the accepted range, and 250000 shows that a rate need not be a customary one.
void TstSerialText::settingsAccepted_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("baud");
    QTest::addColumn<char>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<LineSettings::Stop>("stop");
    using S = LineSettings::Stop;
    QTest::newRow("device") << "9600,n,8,1" << 9600 << 'n' << 8 << S::One;
    QTest::newRow("upper parity") << "19200,E,7,2" << 19200 << 'e' << 7 << S::Two;
    QTest::newRow("odd 1.5") << "110,o,5,1.5" << 110 << 'o' << 5 << S::OneAndHalf;
    QTest::newRow("mark") << "300,M,6,1" << 300 << 'm' << 6 << S::One;
    QTest::newRow("space") << "1200,s,8,2" << 1200 << 's' << 8 << S::Two;
    QTest::newRow("odd rate") << "250000,N,8,1" << 250000 << 'n' << 8 << S::One;
    QTest::newRow("top rate") << "4000000,n,8,1" << 4000000 << 'n' << 8 << S::One;
    QTest::newRow("one baud") << "1,n,8,1" << 1 << 'n' << 8 << S::One;
}

void TstSerialText::settingsAccepted() {
    QFETCH(QString, text);
    const LineSettings s = LineSettings::parse(text);
    // QTEST compares against the column as declared, so the type must match exactly; hence the
    // cast to the int of "baud".
    QTEST(int(s.baud), "baud");
    QTEST(s.parity, "parity");
    QTEST(s.dataBits, "dataBits");
    QTEST(s.stop, "stop");
}

void TstSerialText::settingsRejected_data() {
    QTest::addColumn<QString>("text");
    // Each text breaks one rule or sits just past a limit: 0 and 4000001 lie on either side of the
    // accepted rates, and 99999999999 does not fit in 32 bits. No field is trimmed or normalised,
    // so a blank, a sign, "08" or "1.0" is refused. "9600,n,8,1,5" shows that a decimal comma
    // reads as a fifth field. The last entry's digits are not ASCII, and must not pass for digits.
    const char* const bad[] = {
        "",
        ",,,",
        "9600",
        "9600,n,8",
        "9600,n,8,1,",
        "9600,n,8,1,1",
        " 9600,n,8,1",
        "9600,n,8,1 ",
        "9600, n,8,1",
        "0,n,8,1",
        "-9600,n,8,1",
        "+9600,n,8,1",
        "4000001,n,8,1",
        "99999999999,n,8,1",
        "96OO,n,8,1",
        "9600.5,n,8,1",
        "9600,x,8,1",
        "9600,,8,1",
        "9600,nn,8,1",
        "9600,n,4,1",
        "9600,n,9,1",
        "9600,n,08,1",
        "9600,n,8,0",
        "9600,n,8,3",
        "9600,n,8,1.0",
        "9600,n,8,1,5",
        "9600;n;8;1",
        "９６００,n,8,1",
    };
    // The text doubles as the row's name, so a failure shows which one was at fault.
    for (const char* text : bad)
        QTest::newRow(text) << QString::fromUtf8(text);
}

void TstSerialText::settingsRejected() {
    QFETCH(QString, text);
    try {
        LineSettings::parse(text);
        // Reached only when parse returns without throwing. An exception other than CommError is
        // not caught here and fails the test too.
        QFAIL("accepted");
    } catch (const CommError& e) {
        QCOMPARE(e.code(), CommError::BadSettings);
    }
}

// The accepted rows are generated with portText, so every number from kFirst to kLast must survive
// the trip to text and back. Letter case is the one freedom allowed beyond that spelling.
void TstSerialText::portNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number"); // 0: not a port text
    for (short n = PortMap::kFirst; n <= PortMap::kLast; ++n)
        QTest::addRow("%s", qPrintable(portText(n))) << portText(n) << int(n);
    QTest::newRow("lower case") << "com12" << 12;
    QTest::newRow("mixed case") << "Com5" << 5;
    // Near misses: numbers outside the range, leading zeros, signs, blanks, a trailing newline,
    // and characters outside ASCII that resemble a digit or the letters. All must give 0, which is
    // free to mean "no port" because numbering starts at 1.
    const char* notPorts[] = {
        "",       "COM",   "COM0",  "COM17", "COM99",      "COM100",    "COM05",
        "COM016", "COM+5", "COM-1", "COM 5", " COM5",      "COM5 ",     "COM5\n",
        "CON5",   "COMx",  "5",     "COM1=", "/dev/ttyS0", "COM\u0665", "\uFF23\uFF2F\uFF2D5",
    };
    // The quotes in the row name make the empty text and stray blanks visible in the test's
    // output.
    for (const char* text : notPorts)
        QTest::addRow("'%s'", text) << QString::fromUtf8(text) << 0;
}

// One reading of a port text everywhere: exactly what portText writes.
void TstSerialText::portNumber() {
    QFETCH(QString, text);
    // The :: is needed: inside the class the bare name finds this slot, not the function under
    // test.
    QTEST(int(::portNumber(text)), "number");
}

void TstSerialText::portMapParse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("described");
    QTest::addColumn<QStringList>("named"); // the entries the problems must name
    QTest::newRow("two") << "COM1=/dev/pts/3,COM5=/dev/ttyUSB0"
                         << "COM1=/dev/pts/3,COM5=/dev/ttyUSB0" << QStringList{};
    // Order is by port number, neither as written nor alphabetical: COM16 comes first in the input
    // and would also sort before COM2 as text.
    QTest::newRow("port order") << "COM16=/b,COM2=/a"
                                << "COM2=/a,COM16=/b" << QStringList{};
    // An empty text is a valid map without ports and raises no problem, unlike the empty entry
    // after a trailing comma below.
    QTest::newRow("empty") << ""
                           << "" << QStringList{};
    QTest::newRow("blanks around") << " COM3=/dev/x , COM4=/dev/y"
                                   << "COM3=/dev/x,COM4=/dev/y" << QStringList{};
    QTest::newRow("lower case") << "com7=/dev/z"
                                << "COM7=/dev/z" << QStringList{};
    // One bad entry does not spoil the rest: of nine entries only COM1=/ok is kept, and the other
    // eight are each reported, in the order they stand.
    QTest::newRow("malformed ignored")
        << "COM0=x,COM17=x,foo,COM2=,COM1=/ok,COM01=y,COMx=z,=w,LPT1=v"
        << "COM1=/ok"
        << QStringList{"COM0=x", "COM17=x", "foo", "COM2=", "COM01=y", "COMx=z", "=w", "LPT1=v"};
    // The first entry for a port wins and the later one is reported.
    QTest::newRow("twice") << "COM1=/a,COM1=/b"
                           << "COM1=/a" << QStringList{"COM1=/b"};
    // The entry after the comma is empty, so the problem is expected to show it as a pair of
    // quotes.
    QTest::newRow("trailing comma") << "COM1=/a,"
                                    << "COM1=/a" << QStringList{"\"\""};
}

void TstSerialText::portMapParse() {
    QFETCH(QString, text);
    QFETCH(QStringList, named);
    QStringList problems;
    const PortMap map = PortMap::parse(text, &problems);
    QTEST(map.describe(), "described");
    // The sizes must agree before the loop, which indexes problems by named's positions; a
    // mismatch returns here.
    QCOMPARE(problems.size(), named.size());
    for (qsizetype i = 0; i < named.size(); ++i)
        QVERIFY2(problems[i].contains(named[i]), qPrintable(problems[i]));
    // A port the text leaves out stays without a path; parse does not fill it from the defaults.
    // No row names COM6 at present, and "COM16" does not contain it.
    QVERIFY(map.path(6).isEmpty() || text.contains("COM6"));
}

// Checks both ends of each run of device names: ports 1 to 4 are ttyS0 to ttyS3, 5 to 12 are
// ttyUSB0 to ttyUSB7, 13 to 16 are ttyACM0 to ttyACM3. Numbers just outside give an empty path.
void TstSerialText::portMapDefaults() {
    const PortMap map = PortMap::defaults();
    QCOMPARE(map.path(1), "/dev/ttyS0");
    QCOMPARE(map.path(4), "/dev/ttyS3");
    QCOMPARE(map.path(5), "/dev/ttyUSB0");
    QCOMPARE(map.path(12), "/dev/ttyUSB7");
    QCOMPARE(map.path(13), "/dev/ttyACM0");
    QCOMPARE(map.path(16), "/dev/ttyACM3");
    QVERIFY(map.path(0).isEmpty());
    QVERIFY(map.path(17).isEmpty());
    // Sixteen entries are joined by fifteen commas, so no port is left without a path.
    QCOMPARE(map.describe().count(u','), 15);
}

void TstSerialText::portMapFromEnvironment_data() {
    // Kept apart from the value because a variable set to nothing means no ports, while an unset
    // one means the ports found in the tree.
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("described");
    QTest::addColumn<QString>("stderrHas");
    // The fake tree the test points the reader at has one FTDI adapter.
    QTest::newRow("unset: the kernel's ports") << false << "" << "COM5=/nodev/ttyUSB0" << "";
    QTest::newRow("set, even to a tree: replaces it") << true << "COM2=/dev/pts/8"
                                                      << "COM2=/dev/pts/8"
                                                      << "";
    QTest::newRow("set empty: no ports") << true << ""
                                         << ""
                                         << "";
    QTest::newRow("replaces all") << true << "COM3=/dev/pts/9"
                                  << "COM3=/dev/pts/9"
                                  << "";
    QTest::newRow("malformed named") << true << "COM3=/a,COM99=/b"
                                     << "COM3=/a"
                                     << "COM99=/b";
}

// In a child process, so that the real environment is what is read.
void TstSerialText::portMapFromEnvironment() {
    QFETCH(bool, set);
    QFETCH(QString, value);
    QFETCH(QString, stderrHas);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeSysfs sys(dir.filePath("sys"));
    sys.addUsbSerialPort(sys.addUsbDevice("pci0000:00/0000:00:14.0", "1-1",
                                          {"0403", "6001", "A1", "FTDI", "FT232R USB UART"}),
                         0, "ttyUSB0", "ftdi_sio");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits the tester's environment, so a map set there must go, or the unset row
    // would not be unset.
    env.remove("QARN5RS_PORTS");
    env.insert("QARN5RS_SYSFS", sys.root());
    env.insert("QARN5RS_DEV", "/nodev");
    // Points the child's state directory into the temporary one, away from the user's own.
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    if (set) env.insert("QARN5RS_PORTS", value);
    TestProcess helper;
    helper.setProcessEnvironment(env);
    helper.start(SERIAL_HELPER, {"ports"});
    QVERIFY(helper.waitForFinished(30000));
    QCOMPARE(helper.exitCode(), 0);
    QTEST(QString::fromLocal8Bit(helper.readAllStandardOutput()).trimmed(), "described");
    const QString err = QString::fromLocal8Bit(helper.readAllStandardError());
    // An empty expectation demands a silent stderr. It needs its own branch, since contains() with
    // an empty string is true of any output.
    if (stderrHas.isEmpty())
        QVERIFY2(err.isEmpty(), qPrintable(err));
    else
        QVERIFY2(err.contains(stderrHas), qPrintable(err));
}

QTEST_GUILESS_MAIN(TstSerialText)
#include "tst_serialtext.moc"
