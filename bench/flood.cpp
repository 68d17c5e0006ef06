/*
 * Writes seeded random bytes to a pty until the stop flag is set, in whole blocks or singly on a
 * clock, and counts them in an atomic.
 */
#include "flood.h"
#include "benchutil.h"

#include <random>
#include <thread>

namespace bench {

namespace {

constexpr qsizetype kChunk = 4096;

// Seeded random bytes, CR left out of the no-CR flood.
class Stream {
public:
    explicit Stream(bool withCr) : withCr_(withCr), pick_(0, withCr ? 255 : 254) {}
    QByteArray next(qsizetype n) {
        QByteArray bytes(n, Qt::Uninitialized);
        for (char& c : bytes) {
            const int b = pick_(rng_);
            // Draws of 13 and up move one higher: 12 stays, 13 becomes 14, 254 becomes 255.
            c = char(quint8(!withCr_ && b >= 13 ? b + 1 : b));
        }
        return bytes;
    }

private:
    bool withCr_;
    std::mt19937 rng_{0x4D45};
    std::uniform_int_distribution<int> pick_;
};

} // namespace

void writeFlood(Pty& pty, bool withCr, bool paced, const std::atomic<bool>& stop,
                std::atomic<qint64>& written) {
    Stream stream(withCr);
    const auto start = Clock::now();
    while (!stop.load()) {
        if (!paced) {
            pty.write(stream.next(kChunk));
            written += kChunk;
            continue;
        }
        // Counted from the start, 480 bytes at 500 ms, so a long sleep is made up without drift.
        const auto due = qint64(msSince(start) * kLineBytesPerSecond / 1000);
        if (due > written.load()) {
            pty.write(stream.next(1));
            ++written;
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
}

} // namespace bench
