// Start-up: the window's load event with 16 probes (COM1 to COM4 on ptys,
// COM5 to COM16 on device paths that do not exist), then the window shown,
// in a new window each run. Timed: load() alone, and load() with show()
// until the platform has exposed the window and it has painted; resident
// memory right after load. Medians over the runs; the first run, with
// nothing warm yet, apart.
#include "benchutil.h"
#include "benchwindow.h"

#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <array>

namespace {

using namespace bench;

constexpr int kRuns = 11;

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
    if (!w.show()) return false;
    while (seen.paints == 0)
        QCoreApplication::processEvents();
    t->loadShow = msSince(start);

    // All four ptys found and COM1 open, with no message.
    const auto* list = w.window->findChild<QListWidget*>(QStringLiteral("list_port"));
    const bool ok =
        list && list->count() == 4 && w.messages.texts.isEmpty() && w.window->comm().PortOpen();
    w.window->close();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    useOffscreen();
    QApplication app(argc, argv);
    std::array<Pty, 4> ptys;
    for (const Pty& p : ptys)
        if (!p.ok()) return fail("no pty");
    std::vector<double> construct, load, loadShow, rss;
    for (int run = 0; run < kRuns; ++run) {
        Times t;
        if (!once(ptys, &t)) return fail("the window did not find its four ports");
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
