// Latency: a byte written on the device side of a pty, to the receive pane
// of the real window (offscreen, COM1 on the pty) holding its rendering, for
// 1,000 single bytes one at a time, each alone (bytetopane.h).
//   bench_latency --small    50 bytes
#include "benchwindow.h"
#include "bytetopane.h"

#include <QApplication>

namespace {

using namespace bench;

constexpr int kBytes = 1000, kSmallBytes = 50;
constexpr int kWarmUp = 50, kSmallWarmUp = 10;

} // namespace

int main(int argc, char** argv) {
    useOffscreen();
    QApplication app(argc, argv);
    const bool small = smallRun(argc, argv);
    Pty pty;
    if (!pty.ok()) return fail("no pty");
    Window w(portMapText({{1, &pty}}));
    w.window->load();
    if (!w.show() || !w.messages.texts.isEmpty()) return fail("the window did not come up on COM1");
    const QTextDocument& doc = *w.pane()->document();

    PaneBytes bytes;
    for (int i = 0; i < (small ? kSmallWarmUp : kWarmUp); ++i)
        if (byteToPane(pty.masterFd(), doc, bytes.next()) < 0)
            return fail("a byte never reached the pane");
    std::vector<double> ms;
    for (int i = 0; i < (small ? kSmallBytes : kBytes); ++i) {
        const double t = byteToPane(pty.masterFd(), doc, bytes.next());
        if (t < 0) return fail("a byte never reached the pane");
        ms.push_back(t);
    }
    figure("latency_median", median(ms), "ms");
    figure("latency_p99", quantile(ms, 0.99), "ms");
    figure("latency_max", quantile(ms, 1.0), "ms");
    return 0;
}
