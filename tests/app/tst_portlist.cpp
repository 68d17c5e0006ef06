// The ports as the real binary reads them from a sysfs tree of the test's:
// --list-ports lists each number with its device and opens none, --help
// gives the map with the identities, and a start on a PC whose ttyS1 to
// ttyS31 have no UART probes none of them, so discovery says nothing of them.
#include "fakesysfs.h"
#include "files.h"
#include "testprocess.h"
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/inotify.h>
#include <unistd.h>

namespace {
// Opens of files in a directory, as the kernel reports them.
class OpenWatch {
public:
    explicit OpenWatch(const QString& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0 || ::inotify_add_watch(fd_, QFile::encodeName(dir).constData(), IN_OPEN) < 0)
            qFatal("OpenWatch: no inotify");
    }
    ~OpenWatch() { ::close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    // The names opened since the last call.
    QStringList opened() {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0)
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                names << (e->len ? QString::fromLocal8Bit(e->name) : QStringLiteral("."));
                p += sizeof(inotify_event) + e->len;
            }
        return names;
    }

private:
    int fd_;
};
} // namespace

class TstPortList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void listPorts();
    void helpGivesIdentities();
    void startProbesOnlyPorts();
    void versionLeavesTheStateAlone();
    void remotePortsListed();
    void fixedMapLeavesTheFileOut();

private:
    ProgramRun run(const QStringList& args) const;
    QProcessEnvironment environment() const;

    QTemporaryDir dir_;
    QString dev_;
};

// A PC with one UART (ttyS0) of 32, an FTDI adapter and a PL2303 without
// serial number; their nodes are plain files in a directory of the test's.
void TstPortList::initTestCase() {
    QVERIFY(dir_.isValid());
    FakeSysfs sys(dir_.filePath("sys"));
    sys.addUart("ttyS0", "pnp0/00:00", "pnp", "serial", 4, true);
    for (int i = 1; i < 32; ++i)
        sys.addUart(QStringLiteral("ttyS%1").arg(i), "platform/serial8250", "platform", "serial8250", 0);
    for (const char* v : {"console", "ptmx", "tty0", "tty1"})
        sys.addVirtual(v);
    const QString hc = "pci0000:00/0000:00:14.0";
    sys.addUsbSerialPort(sys.addUsbDevice(hc, "1-1", {"0403", "6001", "A1", "FTDI", "FT232R USB UART"}),
                         0, "ttyUSB90", "ftdi_sio");
    sys.addUsbSerialPort(sys.addUsbDevice(hc, "1-2", {"067b", "2303", "", "Prolific", ""}), 0,
                         "ttyUSB91", "pl2303");
    dev_ = dir_.filePath("dev");
    QVERIFY(QDir().mkpath(dev_));
    for (int i = 0; i < 32; ++i)
        QVERIFY(putFile(dev_ + QStringLiteral("/ttyS%1").arg(i), {}));
    QVERIFY(putFile(dev_ + "/ttyUSB90", {}));
    QVERIFY(putFile(dev_ + "/ttyUSB91", {}));
    QVERIFY(QDir().mkpath(dir_.filePath("state/qarn5rs")));
    QVERIFY(putFile(dir_.filePath("state/qarn5rs/ports"), "COM5 1000 10c4:ea60 GONE\n"));
}

QProcessEnvironment TstPortList::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QARN5RS_PORTS");
    env.insert("QARN5RS_SYSFS", dir_.filePath("sys"));
    env.insert("QARN5RS_DEV", dev_);
    env.insert("XDG_STATE_HOME", dir_.filePath("state"));
    return env;
}

ProgramRun TstPortList::run(const QStringList& args) const {
    return runToEnd(QStringLiteral(QARN5RS_BINARY), args, environment());
}

// The adapter's node is held by another program with an flock; the list
// names it and opens no node.
void TstPortList::listPorts() {
    TestProcess holder;
    holder.start("flock", {dev_ + "/ttyUSB90", "sleep", "60"});
    QVERIFY(holder.waitForStarted());
    const QByteArray pid = ' ' + QByteArray::number(holder.processId()) + ' ';
    QTRY_VERIFY_WITH_TIMEOUT(fileContent("/proc/locks").contains(pid), 10000);
    OpenWatch watch(dev_);
    const ProgramRun r = run({"--list-ports"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    const QStringList expected{
        "# number\tdevice\tdriver\tidentity\tproduct\theld by",
        "COM1\t" + dev_ + "/ttyS0\tserial\tpnp0/00:00 ttyS0\t-\t-",
        "COM5\t-\t-\t10c4:ea60 GONE\t-\tkept for a device not plugged in",
        "COM6\t" + dev_ + "/ttyUSB90\tftdi_sio\t0403:6001 A1\tFT232R USB UART\theld by another "
                          "program: flock (pid " +
            QString::number(holder.processId()) + ")",
        "COM7\t" + dev_ + "/ttyUSB91\tpl2303\t067b:2303 usb-0000:00:14.0-2:1.0\tProlific\t-",
    };
    QCOMPARE(lines, expected);
    QCOMPARE(watch.opened(), QStringList());
    holder.killGroup();
}

void TstPortList::helpGivesIdentities() {
    const ProgramRun r = run({"--help"});
    QCOMPARE(r.exitCode, 0);
    for (const QString& s :
         {"COM1=" + dev_ + "/ttyS0  pnp0/00:00 ttyS0", "COM6=" + dev_ + "/ttyUSB90  0403:6001 A1 (FT232R USB UART)",
          "COM7=" + dev_ + "/ttyUSB91  067b:2303 usb-0000:00:14.0-2:1.0 (Prolific)",
          dir_.filePath("state/qarn5rs/ports"), QString("--list-ports")})
        QVERIFY2(r.out.contains(s), qPrintable(s + " not in:\n" + r.out));
    QVERIFY2(!r.out.contains("ttyS1"), qPrintable(r.out));
}

// The window starts. Every node is a plain file, so each open is refused
// and said; ttyS1 to ttyS31 are never opened and never mentioned.
void TstPortList::startProbesOnlyPorts() {
    TestProcess p;
    QProcessEnvironment env = environment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QARN5RS_BINARY), {});
    QVERIFY(p.waitForStarted());
    QString err;
    QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(p.readAllStandardError()), err.contains("COM1")),
                             20000);
    QTest::qWait(300);
    err += QString::fromUtf8(p.readAllStandardError());
    p.killGroup();
    QStringList ours;
    for (const QString& line : err.split(u'\n'))
        if (line.startsWith("qarn5rs: ")) ours << line;
    // Discovery's probes of the three ports, then COM1's open at start.
    const auto refused = [this](const char* port, const char* node) {
        return QStringLiteral("qarn5rs: %1 %2/%3: not a serial device").arg(port, dev_, node);
    };
    QCOMPARE(ours, (QStringList{refused("COM1", "ttyS0"), refused("COM6", "ttyUSB90"),
                                refused("COM7", "ttyUSB91"), refused("COM1", "ttyS0")}));
}

// --version answers without the ports: no state file is made for the
// adapters in the tree, while --list-ports makes one.
void TstPortList::versionLeavesTheStateAlone() {
    QTemporaryDir state;
    QVERIFY(state.isValid());
    QProcessEnvironment env = environment();
    env.insert("XDG_STATE_HOME", state.path());
    const ProgramRun version = runToEnd(QStringLiteral(QARN5RS_BINARY), {"--version"}, env);
    QCOMPARE(version.exitCode, 0);
    QVERIFY(!QFileInfo::exists(state.filePath("qarn5rs")));
    const ProgramRun list = runToEnd(QStringLiteral(QARN5RS_BINARY), {"--list-ports"}, env);
    QCOMPARE(list.exitCode, 0);
    QVERIFY(QFileInfo::exists(state.filePath("qarn5rs/ports")));
}

// The remote file beside the tree's devices: its ports are listed and in
// --help's map, the adapters numbered around them, a line asking for the
// UART's COM1 refused on standard error.
void TstPortList::remotePortsListed() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString file = home.filePath("config/qarn5rs/remote");
    QVERIFY(putOwnFile(file, "# the lab's server\nCOM1 rfc2217://127.0.0.1:4000\n"
                             "COM5 rfc2217://127.0.0.1:4001\nCOM12 rfc2217://[::1]:4012\n"));
    QProcessEnvironment env = environment();
    env.insert("XDG_STATE_HOME", home.filePath("state"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    const ProgramRun r = runToEnd(QStringLiteral(QARN5RS_BINARY), {"--list-ports"}, env);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, "qarn5rs: " + file + ": line 2: COM1 is the board's own port " + dev_ +
                        "/ttyS0; the line is ignored\n");
    QCOMPARE(
        r.out.split(u'\n', Qt::SkipEmptyParts),
        (QStringList{
            "# number\tdevice\tdriver\tidentity\tproduct\theld by",
            "COM1\t" + dev_ + "/ttyS0\tserial\tpnp0/00:00 ttyS0\t-\t-",
            "COM5\trfc2217://127.0.0.1:4001\trfc2217\trfc2217://127.0.0.1:4001\t-\t-",
            "COM6\t" + dev_ + "/ttyUSB90\tftdi_sio\t0403:6001 A1\tFT232R USB UART\t-",
            "COM7\t" + dev_ + "/ttyUSB91\tpl2303\t067b:2303 usb-0000:00:14.0-2:1.0\tProlific\t-",
            "COM12\trfc2217://[::1]:4012\trfc2217\trfc2217://[::1]:4012\t-\t-",
        }));
    const ProgramRun help = runToEnd(QStringLiteral(QARN5RS_BINARY), {"--help"}, env);
    QCOMPARE(help.exitCode, 0);
    for (const QString& s : {QString("COM5=rfc2217://127.0.0.1:4001\n"),
                             QString("COM12=rfc2217://[::1]:4012"), "  " + file + "\n"})
        QVERIFY2(help.out.contains(s), qPrintable(s + " not in:\n" + help.out));
}

// QARN5RS_PORTS is the whole map: the remote file is neither read nor said.
void TstPortList::fixedMapLeavesTheFileOut() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(putOwnFile(home.filePath("config/qarn5rs/remote"),
                       "COM5 rfc2217://127.0.0.1:4001\nCOM17 x\n"));
    QProcessEnvironment env = environment();
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("QARN5RS_PORTS", "COM2=rfc2217://127.0.0.1:4002");
    const ProgramRun r = runToEnd(QStringLiteral(QARN5RS_BINARY), {"--list-ports"}, env);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QCOMPARE(
        r.out.split(u'\n', Qt::SkipEmptyParts),
        (QStringList{"# number\tdevice\tdriver\tidentity\tproduct\theld by",
                     "COM2\trfc2217://127.0.0.1:4002\trfc2217\trfc2217://127.0.0.1:4002\t-\t-"}));
}

QTEST_GUILESS_MAIN(TstPortList)
#include "tst_portlist.moc"
