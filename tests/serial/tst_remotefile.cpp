// The remote ports' file as the port registry reads it at each scan, on a
// sysfs tree of the test's (a PC whose ttyS0 has a UART, and an FTDI
// adapter where a case plugs one in): which lines give a port and what is
// said of the others, the files it refuses to read, that a problem is said
// once while it lasts, and the numbers it keeps from the devices here.
#include "fakesysfs.h"
#include "files.h"
#include "portmap.h"
#include "portregistry.h"
#include "remoteaddress.h"
#include "remotefile.h"
#include "stderrcapture.h"
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A scratch machine: its sysfs tree, a config directory of ours (0700) for
// the remote file, and a state file for the numbers.
struct Machine {
    QTemporaryDir dir;
    FakeSysfs sys{dir.filePath("sys")};
    QString config = dir.filePath("config/qarn5rs");
    QString file = config + "/remote";
    QString state = dir.filePath("state/qarn5rs/ports");

    explicit Machine(bool adapter = false) {
        sys.addUart("ttyS0", "pnp0/00:00", "pnp", "serial", 4, true);
        sys.addUart("ttyS1", "platform/serial8250", "platform", "serial8250", 0);
        if (adapter)
            sys.addUsbSerialPort(
                sys.addUsbDevice("pci0000:00/0000:00:14.0", "1-1",
                                 {"0403", "6001", "A1", "FTDI", "FT232R USB UART"}),
                0, "ttyUSB0", "ftdi_sio");
        QDir().mkpath(config);
        ::chmod(QFile::encodeName(config).constData(), 0700);
    }
    bool ok() const { return dir.isValid(); }
    // The remote file with content, mode 0600 in its directory of 0700.
    bool write(const QByteArray& content) const { return putOwnFile(file, content); }
    PortRegistry registry() const { return PortRegistry(sys.root(), "/dev", state, file); }
};

// "COM1=/dev/ttyS0 COM6=rfc2217://host:1(rfc2217)": a remote port with its driver.
QString mapText(const PortMap& map) {
    QStringList parts;
    for (short n : map.ports()) {
        const PortEntry e = map.entry(n);
        QString part = portText(n) + u'=' + e.path;
        if (RemoteAddress::isRemote(e.path)) part += u'(' + e.driver + u')';
        parts << part;
    }
    return parts.join(u' ');
}

// Each of said is in the line of lines at its place, and there are no others.
void compareSaid(const QStringList& lines, const QStringList& said) {
    QVERIFY2(lines.size() == said.size(), qPrintable(lines.join(u'\n')));
    for (qsizetype i = 0; i < said.size(); ++i)
        QVERIFY2(lines[i].contains(said[i]), qPrintable(said[i] + u'\n' + lines.join(u'\n')));
}
} // namespace

class TstRemoteFile : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void refusals_data();
    void refusals();
    void problemsSaidOnce();
    void numbers_data();
    void numbers();
    void shownWithoutOptions_data();
    void shownWithoutOptions();
    void defaultPath();
};

void TstRemoteFile::lines_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("map");
    QTest::addColumn<QStringList>("said"); // in each stderr line, in order
    const QString uart = "COM1=/dev/ttyS0";
    QTest::newRow("good") << QByteArray("COM6 rfc2217://127.0.0.1:4001\n"
                                        "COM7\trfc2217://[::1]:4002\r\n"
                                        "  com9   RFC2217://lab-7.example:23  \n"
                                        "COM16 rfc2217://rack:4016")
                          << uart + " COM6=rfc2217://127.0.0.1:4001(rfc2217)"
                                    " COM7=rfc2217://[::1]:4002(rfc2217)"
                                    " COM9=RFC2217://lab-7.example:23(rfc2217)"
                                    " COM16=rfc2217://rack:4016(rfc2217)"
                          << QStringList{};
    QTest::newRow("comments and blank lines")
        << QByteArray("# COM6 rfc2217://old:1\n\n   \n\t# indented\nCOM6 rfc2217://new:2\n#\n")
        << uart + " COM6=rfc2217://new:2(rfc2217)" << QStringList{};
    QTest::newRow("empty") << QByteArray() << uart << QStringList{};
    QTest::newRow("not a port number")
        << QByteArray("COM17 rfc2217://a:1\nCOM0 rfc2217://a:1\nCOM05 rfc2217://a:1\n"
                      "PORT6 rfc2217://a:1\nCOM6 rfc2217://b:2\n")
        << uart + " COM6=rfc2217://b:2(rfc2217)"
        << QStringList{"line 1: COM17 is not a port number", "line 2: COM0 is not a port number",
                       "line 3: COM05 is not a port number", "line 4: PORT6 is not a port number"};
    QTest::newRow("not an rfc2217 URL")
        << QByteArray("COM6 /dev/ttyUSB0\nCOM7 telnet://a:23\nCOM8 rfc2217://b:2\n")
        << uart + " COM8=rfc2217://b:2(rfc2217)"
        << QStringList{"line 1: not an rfc2217 URL", "line 2: not an rfc2217 URL"};
    QTest::newRow("malformed rfc2217 URL")
        << QByteArray("COM6 rfc2217://nohost\nCOM7 rfc2217://a:99999\nCOM8 rfc2217://b:2\n")
        << uart + " COM8=rfc2217://b:2(rfc2217)"
        << QStringList{"line 1: rfc2217://nohost: ", "line 2: rfc2217://a:99999: "};
    QTest::newRow("given twice")
        << QByteArray("COM6 rfc2217://a:1\nCOM7 rfc2217://b:2\ncom6 rfc2217://c:3\n")
        << uart + " COM6=rfc2217://a:1(rfc2217) COM7=rfc2217://b:2(rfc2217)"
        << QStringList{"line 3: COM6 given twice"};
    QTest::newRow("not two fields")
        << QByteArray("COM6\nCOM7 rfc2217://a:1 rfc2217://b:2\nCOM8=rfc2217://c:3\n") << uart
        << QStringList{"line 1: expected COMn and an rfc2217:// URL",
                       "line 2: expected COMn and an rfc2217:// URL",
                       "line 3: expected COMn and an rfc2217:// URL"};
    QTest::newRow("the board's own UART")
        << QByteArray("COM1 rfc2217://a:1\nCOM2 rfc2217://b:2\n")
        << uart + " COM2=rfc2217://b:2(rfc2217)"
        << QStringList{"line 1: COM1 is the board's own port /dev/ttyS0; the line is ignored"};
    // What the file holds is shown escaped: nothing reaches a terminal raw.
    QTest::newRow("escaped") << QByteArray(
                                    "COM\x1b[2J6 rfc2217://a:1\nCOM7 rfc2217://a\x1b]0;x\x07:1\n")
                             << uart
                             << QStringList{"line 1: COM\\x1b[2J6 is not a port number",
                                            "line 2: rfc2217://a\\x1b]0;x\\x07:1: "};
}

void TstRemoteFile::lines() {
    QFETCH(QByteArray, content);
    QFETCH(QString, map);
    QFETCH(QStringList, said);
    Machine m;
    QVERIFY(m.ok());
    QVERIFY(m.write(content));
    PortRegistry registry = m.registry();
    StderrCapture capture;
    QCOMPARE(mapText(registry.scan()), map);
    const QStringList lines = capture.lines();
    compareSaid(lines, said);
    for (const QString& line : lines) {
        QVERIFY2(line.startsWith("qarn5rs: " + m.file + ": line "), qPrintable(line));
        QVERIFY2(!line.contains(QChar(0x1b)) && !line.contains(QChar(0x07)), qPrintable(line));
    }
}

void TstRemoteFile::refusals_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("file others may write") << "file 0666"
                                           << "not a file of ours that only we may write";
    QTest::newRow("file a group may write") << "file 0620 other group"
                                            << "not a file of ours that only we may write";
    QTest::newRow("another user's file") << "file of another"
                                         << "not a file of ours that only we may write";
    QTest::newRow("directory others may write") << "directory 0777"
                                                << "not a directory of ours that only we may write";
    QTest::newRow("symbolic link") << "symlink"
                                   << "a symbolic link";
    QTest::newRow("FIFO") << "fifo"
                          << "not a plain file";
    QTest::newRow("too large") << "large"
                               << "larger than 65536 bytes";
}

// Where someone else could have written the file, or it is not a file we
// can read at once, none of it is used, and one line says why.
void TstRemoteFile::refusals() {
    QFETCH(QString, kind);
    QFETCH(QString, why);
    if ((kind.contains("other group") || kind == "file of another") && ::geteuid() != 0)
        QSKIP("giving a file to another user or group needs root");
    Machine m;
    QVERIFY(m.ok());
    const QByteArray good = "COM6 rfc2217://127.0.0.1:4001\n";
    const QByteArray path = QFile::encodeName(m.file);
    if (kind == "symlink") {
        // A good file of ours, but another may have put the link there.
        const QString target = m.dir.filePath("elsewhere");
        QVERIFY(putOwnFile(target, good));
        QVERIFY(QFile::link(target, m.file));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (kind == "large") {
        QVERIFY(m.write(good + QByteArray(RemoteFile::kFileLimit, '#')));
    } else {
        QVERIFY(m.write(good));
    }
    if (kind == "file 0666") QCOMPARE(::chmod(path.constData(), 0666), 0);
    if (kind == "file 0620 other group") {
        QCOMPARE(::chown(path.constData(), 0, 65534), 0);
        QCOMPARE(::chmod(path.constData(), 0620), 0);
    }
    if (kind == "file of another") QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
    if (kind == "directory 0777")
        QCOMPARE(::chmod(QFile::encodeName(m.config).constData(), 0777), 0);
    PortRegistry registry = m.registry();
    StderrCapture capture;
    QCOMPARE(mapText(registry.scan()), "COM1=/dev/ttyS0");
    compareSaid(capture.lines(), {why + "; no remote ports are read from it"});
}

// Each scan reads the file again; a problem is said when it first shows,
// not again while the file stays as it is, and again once it comes back.
void TstRemoteFile::problemsSaidOnce() {
    Machine m;
    QVERIFY(m.ok());
    PortRegistry registry = m.registry();
    const auto scan = [&registry] {
        StderrCapture capture;
        registry.scan();
        return capture.lines();
    };
    QVERIFY(m.write("COM17 rfc2217://a:1\n"));
    compareSaid(scan(), {"line 1: COM17 is not a port number"});
    QVERIFY(scan().isEmpty());
    QVERIFY(scan().isEmpty());
    QVERIFY(m.write("COM17 rfc2217://a:1\nCOM6 /dev/ttyUSB0\n"));
    compareSaid(scan(), {"line 2: not an rfc2217 URL"});
    QVERIFY(m.write("COM6 rfc2217://a:1\n"));
    QVERIFY(scan().isEmpty());
    QVERIFY(m.write("COM17 rfc2217://a:1\n"));
    compareSaid(scan(), {"line 1: COM17 is not a port number"});
    QCOMPARE(::chmod(QFile::encodeName(m.file).constData(), 0666), 0);
    compareSaid(scan(), {"not a file of ours"});
    QVERIFY(scan().isEmpty());
}

void TstRemoteFile::numbers_data() {
    QTest::addColumn<QByteArray>("stateBefore");
    QTest::addColumn<QByteArray>("remote");
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("stateAfter");
    QTest::newRow("the adapter takes the next free number")
        << QByteArray() << QByteArray("COM5 rfc2217://a:1\n")
        << "COM1=/dev/ttyS0 COM5=rfc2217://a:1(rfc2217) COM6=/dev/ttyUSB0"
        << "COM6 0403:6001 A1";
    QTest::newRow("the adapter that held it moves")
        << QByteArray("COM5 1000 0403:6001 A1\n") << QByteArray("COM5 rfc2217://a:1\n")
        << "COM1=/dev/ttyS0 COM5=rfc2217://a:1(rfc2217) COM6=/dev/ttyUSB0"
        << "COM6 0403:6001 A1";
    // With COM5 to COM8 held by adapters away, the new one takes the number
    // unseen longest that is no remote port's: COM7, not COM5.
    QTest::newRow("never the number unseen longest")
        << QByteArray("COM5 100 0403:6001 OLD5\nCOM6 1006 0403:6001 OLD6\n"
                      "COM7 1003 0403:6001 OLD7\nCOM8 1008 0403:6001 OLD8\n")
        << QByteArray("COM5 rfc2217://a:1\n")
        << "COM1=/dev/ttyS0 COM5=rfc2217://a:1(rfc2217) COM7=/dev/ttyUSB0"
        << "COM5 0403:6001 OLD5\nCOM6 0403:6001 OLD6\nCOM7 0403:6001 A1\nCOM8 0403:6001 OLD8";
    QTest::newRow("a number given up goes back to its adapter")
        << QByteArray("COM5 1000 0403:6001 A1\n") << QByteArray("# COM5 rfc2217://a:1\n")
        << "COM1=/dev/ttyS0 COM5=/dev/ttyUSB0"
        << "COM5 0403:6001 A1";
}

void TstRemoteFile::numbers() {
    QFETCH(QByteArray, stateBefore);
    QFETCH(QByteArray, remote);
    QFETCH(QString, map);
    QFETCH(QString, stateAfter);
    Machine m(true);
    QVERIFY(m.ok());
    if (!stateBefore.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(m.state).path()));
        QVERIFY(putFile(m.state, stateBefore));
    }
    QVERIFY(m.write(remote));
    PortRegistry registry = m.registry();
    StderrCapture capture;
    QCOMPARE(mapText(registry.scan()), map);
    QCOMPARE(stateText(m.state), stateAfter);
    QVERIFY2(capture.lines().isEmpty(), qPrintable(capture.lines().join(u'\n')));
}

// A URL's options may name key files: what is shown ends before them.
void TstRemoteFile::shownWithoutOptions_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "rfc2217://host:4001"
                           << "rfc2217://host:4001";
    QTest::newRow("options") << "rfc2217+tls://host:4001?ca=/etc/ca.pem&cert=c&key=/home/k.pem"
                             << "rfc2217+tls://host:4001";
    QTest::newRow("escaped") << "rfc2217://h\x1b:1?key=\x1b"
                             << "rfc2217://h\\x1b:1";
    QTest::newRow("a local path keeps its ?") << "/dev/odd?name"
                                              << "/dev/odd?name";
}

void TstRemoteFile::shownWithoutOptions() {
    QFETCH(QString, path);
    QTEST(shownPortPath(path), "shown");
    PortMap map;
    map.set(6, path);
    QTEST(map.entry(6).identity, "shown");
}

// $XDG_CONFIG_HOME/qarn5rs/remote, or ~/.config where it is unset or relative.
void TstRemoteFile::defaultPath() {
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const QString home = qEnvironmentVariable("HOME");
    qputenv("XDG_CONFIG_HOME", "/elsewhere/config");
    QCOMPARE(RemoteFile::defaultPath(), "/elsewhere/config/qarn5rs/remote");
    qputenv("XDG_CONFIG_HOME", "relative");
    QCOMPARE(RemoteFile::defaultPath(), home + "/.config/qarn5rs/remote");
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(RemoteFile::defaultPath(), home + "/.config/qarn5rs/remote");
    qputenv("XDG_CONFIG_HOME", saved);
}

QTEST_GUILESS_MAIN(TstRemoteFile)
#include "tst_remotefile.moc"
