// A command pressed on a stalled line: the real window (offscreen) on COM1,
// a pty whose device side is never read and whose buffer toward it is full.
// A timer ticks every 5 ms beside it; the figures are how long the button's
// Click kept the window, the longest gap between ticks (the event loop held)
// over the stall limit and a second past it, and when the window said so.
// Then the device side reads: when the command's bytes reached it. One run
// takes the stall limit and a second; --small (the suite's run) is the same.
#include "benchutil.h"
#include "benchwindow.h"
#include "serialbackend.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace bench;

int main(int argc, char** argv) {
    useOffscreen();
    QApplication app(argc, argv);
    Pty pty;
    if (!pty.ok() || pty.realLine()) return fail("no pty");
    Window w(portMapText({{1, &pty}}));
    w.window->load();
    if (!w.show() || !w.messages.texts.isEmpty()) return fail("the window did not come up on COM1");
    auto* button = w.window->findChild<QPushButton*>(QStringLiteral("cmdread"));
    auto* status = w.window->findChild<QLabel*>(QStringLiteral("Label"));
    if (!button || !status) return fail("no READ button or status line");
    const qsizetype filled = pty.fill();
    if (filled <= 0) return fail("could not fill the pty");
    figure("filled", double(filled), "bytes");
    const QString before = status->text();

    double gap = 0, reported = -1;
    auto last = Clock::now();
    const auto start = Clock::now();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        gap = std::max(gap, msSince(last));
        last = Clock::now();
        if (reported < 0 && (status->text() != before || !w.messages.texts.isEmpty()))
            reported = msSince(start);
    });
    tick.start(5);
    last = Clock::now();
    button->click();
    figure("click", msSince(start), "ms");
    gap = std::max(gap, msSince(last));
    last = Clock::now();
    while (msSince(start) < kWriteStallMsec + 1000) QCoreApplication::processEvents();
    figure("longest_gap", gap, "ms");
    figure("reported_after", reported, "ms");
    std::fprintf(stderr, "status: %s\nmessages: %s\n", qPrintable(status->text()),
                 qPrintable(w.messages.texts.join(QStringLiteral(" | "))));

    // The device side reads what waits; the next press goes out once there is room.
    tick.stop();
    pty.drain(50);
    const auto sent = Clock::now();
    button->click();
    QByteArray got;
    while (!got.contains("/RD1/") && msSince(sent) < 2000) {
        QCoreApplication::processEvents();
        got += pty.drain(1);
    }
    figure("sent_after_drain", got.contains("/RD1/") ? msSince(sent) : -1, "ms");
    return 0;
}
