// Latency: a byte written on the device side of a pty, to the receive pane
// of the real window (offscreen, COM1 on the pty) holding its rendering, for
// 1,000 single bytes one at a time. The clock starts just before the write
// and stops when the pane's document has grown; between bytes the window
// handles what the last one left to do (painting) and stays quiet for longer
// than a frame, so each byte starts idle and comes alone.
//   bench_latency --small    50 bytes
#include "benchutil.h"
#include "benchwindow.h"

#include <QApplication>
#include <QTextDocument>
#include <random>
#include <unistd.h>

namespace {

using namespace bench;

constexpr int kBytes = 1000, kSmallBytes = 50;
constexpr int kWarmUp = 50, kSmallWarmUp = 10;
constexpr double kGiveUpMs = 2000;
constexpr double kQuietMs = 20;

// The time one byte takes to reach the pane; negative when it never does.
double oneByte(int master, const QTextDocument& doc, quint8 byte) {
    const int before = doc.characterCount();
    const auto start = Clock::now();
    if (::write(master, &byte, 1) != 1) return -1;
    while (doc.characterCount() == before) {
        QCoreApplication::processEvents();
        if (msSince(start) > kGiveUpMs) return -1;
    }
    const double ms = msSince(start);
    // A quiet moment, longer than a frame: the next byte comes alone, not
    // in a stream the pane would show at its next frame.
    const auto quiet = Clock::now();
    while (msSince(quiet) < kQuietMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return ms;
}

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

    // Any byte but CR, which would empty the pane at the next one: every
    // byte then adds to the pane.
    std::mt19937 rng(0x1A7E);
    std::uniform_int_distribution<int> pick(0, 254);
    const auto next = [&] {
        const int b = pick(rng);
        return quint8(b >= 13 ? b + 1 : b);
    };
    for (int i = 0; i < (small ? kSmallWarmUp : kWarmUp); ++i)
        if (oneByte(pty.masterFd(), doc, next()) < 0) return fail("a byte never reached the pane");
    std::vector<double> ms;
    for (int i = 0; i < (small ? kSmallBytes : kBytes); ++i) {
        const double t = oneByte(pty.masterFd(), doc, next());
        if (t < 0) return fail("a byte never reached the pane");
        ms.push_back(t);
    }
    figure("latency_median", median(ms), "ms");
    figure("latency_p99", quantile(ms, 0.99), "ms");
    figure("latency_max", quantile(ms, 1.0), "ms");
    return 0;
}
