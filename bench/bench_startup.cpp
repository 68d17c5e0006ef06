// Start-up: the window's load event with 16 probes (COM1 to COM4 on ptys,
// COM5 to COM16 on device paths that do not exist), then the window shown,
// in a new window each run. Timed: load() alone, and load() with show()
// until the platform has exposed the window and it has painted; resident
// memory right after load. Medians over the runs; the first run, with
// nothing warm yet, apart.
//
// The port map in front of it: the fixed table the program had before,
// against the registry's scan of a PC's sysfs tree (32 ttyS of which one has
// a UART, 64 consoles, two USB adapters, the state file read and kept) and
// of this machine's own /sys (no node opened, its state in a scratch
// directory).
//   bench_startup --small    3 window runs and 5 scans a map
#include "benchutil.h"
#include "benchwindow.h"
#include "fakesysfs.h"
#include "portregistry.h"

#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QTemporaryDir>
#include <array>

namespace {

using namespace bench;

constexpr double kGiveUpMs = 10000;

// Counts the paint events a widget receives.
class PaintSeen : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct Times {
    double construct = 0, load = 0, loadShow = 0, rss = 0;
};

// False after saying what went wrong.
bool once(const std::array<Pty, 4>& ptys, Times* t) {
    QByteArray ports = portMapText({{1, &ptys[0]}, {2, &ptys[1]}, {3, &ptys[2]}, {4, &ptys[3]}});
    for (int n = 5; n <= 16; ++n)
        ports += QByteArray(",COM") + QByteArray::number(n) + "=/nonexistent/qarn5rs-bench/tty" +
                 QByteArray::number(n);
    auto start = Clock::now();
    Window w(ports);
    t->construct = msSince(start);
    PaintSeen seen;
    w.window->installEventFilter(&seen);

    start = Clock::now();
    w.window->load();
    t->load = msSince(start);
    t->rss = statusMb("VmRSS");
    if (!w.show()) return failed("the window was never exposed");
    while (seen.paints == 0) {
        if (msSince(start) > kGiveUpMs) return failed("the window never painted");
        QCoreApplication::processEvents();
    }
    t->loadShow = msSince(start);

    // All four ptys found and COM1 open, with no message.
    const auto* list = w.window->findChild<QListWidget*>(QStringLiteral("list_port"));
    const bool ok =
        list && list->count() == 4 && w.messages.texts.isEmpty() && w.window->comm().PortOpen();
    w.window->close();
    return ok || failed("the window did not find its four ports");
}

void pcTree(FakeSysfs& sys) {
    sys.addUart(QStringLiteral("ttyS0"), QStringLiteral("pnp0/00:00"), QStringLiteral("pnp"),
                QStringLiteral("serial"), 4, true);
    for (int i = 1; i < 32; ++i)
        sys.addUart(QStringLiteral("ttyS%1").arg(i), QStringLiteral("platform/serial8250"),
                    QStringLiteral("platform"), QStringLiteral("serial8250"), 0);
    for (int i = 0; i < 64; ++i)
        sys.addVirtual(QStringLiteral("tty%1").arg(i));
    const QString hc = QStringLiteral("pci0000:00/0000:00:14.0");
    sys.addUsbSerialPort(sys.addUsbDevice(hc, QStringLiteral("1-1"),
                                          {"0403", "6001", "A1", "FTDI", "FT232R USB UART"}),
                         0, QStringLiteral("ttyUSB0"), QStringLiteral("ftdi_sio"));
    sys.addUsbSerialPort(
        sys.addUsbDevice(hc, QStringLiteral("1-2"), {"067b", "2303", "", "Prolific", ""}), 0,
        QStringLiteral("ttyUSB1"), QStringLiteral("pl2303"));
}

template <class F> double medianMs(int scans, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < scans; ++i) {
        const auto start = Clock::now();
        f();
        times.push_back(msSince(start));
    }
    return median(times);
}

// False after saying what went wrong.
bool portMapFigures(int scans) {
    QTemporaryDir dir;
    if (!dir.isValid()) return failed("no scratch directory");
    int found = 0;
    figure("startup_map_fixed_table",
           medianMs(scans, [&] { found += PortMap::defaults().ports().size(); }), "ms");
    FakeSysfs sys(dir.filePath(QStringLiteral("sys")));
    pcTree(sys);
    PortRegistry fake(sys.root(), dir.filePath(QStringLiteral("dev")),
                      dir.filePath(QStringLiteral("state/qarn5rs/ports")));
    if (fake.scan().ports().size() != 3)
        return failed("the registry did not find the PC's three ports");
    figure("startup_map_sysfs_pc", medianMs(scans, [&] { found += fake.scan().ports().size(); }),
           "ms");
    PortRegistry real(QStringLiteral("/sys"), dir.filePath(QStringLiteral("dev")),
                      dir.filePath(QStringLiteral("state2/qarn5rs/ports")));
    figure("startup_map_sysfs_this_machine",
           medianMs(scans, [&] { found += real.scan().ports().size(); }), "ms");
    return found > 0 || failed("no port map found a port");
}

} // namespace

int main(int argc, char** argv) {
    useOffscreen();
    QApplication app(argc, argv);
    const bool small = smallRun(argc, argv);
    if (!portMapFigures(small ? 5 : 51)) return 1;
    std::array<Pty, 4> ptys;
    for (const Pty& p : ptys)
        if (!p.ok()) return fail("no pty");
    std::vector<double> construct, load, loadShow, rss;
    for (int run = 0, runs = small ? 3 : 11; run < runs; ++run) {
        Times t;
        if (!once(ptys, &t)) return 1;
        if (run == 0) {
            figure("startup_first_load", t.load, "ms");
            figure("startup_first_load_show", t.loadShow, "ms");
            continue;
        }
        construct.push_back(t.construct);
        load.push_back(t.load);
        loadShow.push_back(t.loadShow);
        rss.push_back(t.rss);
    }
    figure("startup_construct", median(construct), "ms");
    figure("startup_load", median(load), "ms");
    figure("startup_load_show", median(loadShow), "ms");
    figure("startup_rss_after_load", median(rss), "MB");
    return 0;
}
