#pragma once
// A byte's way from the device side of a pty to the receive pane of the
// real window: the clock starts just before the write and stops when the
// pane's document has grown; then the window handles what the byte left to
// do (painting) and stays quiet for longer than a frame, so that the next
// byte starts idle and comes alone.
#include "benchutil.h"

#include <QCoreApplication>
#include <QTextDocument>
#include <random>
#include <unistd.h>

namespace bench {

// The time one byte takes to reach the pane; negative when it never does
// within 2 s.
inline double byteToPane(int master, const QTextDocument& doc, quint8 byte) {
    constexpr double kGiveUpMs = 2000, kQuietMs = 20;
    const int before = doc.characterCount();
    const auto start = Clock::now();
    if (::write(master, &byte, 1) != 1) return -1;
    while (doc.characterCount() == before) {
        QCoreApplication::processEvents();
        if (msSince(start) > kGiveUpMs) return -1;
    }
    const double ms = msSince(start);
    const auto quiet = Clock::now();
    while (msSince(quiet) < kQuietMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return ms;
}

// Seeded bytes, any but CR, which would empty the pane at the next one:
// every byte then adds to the pane.
class PaneBytes {
public:
    quint8 next() {
        const int b = pick_(rng_);
        return quint8(b >= 13 ? b + 1 : b);
    }

private:
    std::mt19937 rng_{0x1A7E};
    std::uniform_int_distribution<int> pick_{0, 254};
};

} // namespace bench
