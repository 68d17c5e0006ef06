/*
 * Computes a repeating stream of framed readings from the byte's index alone, and writes a stretch
 * of it to a descriptor on a fixed timetable. The writer sleeps until each byte's deadline, asks
 * for that byte, tries until it is taken and records the time. Since no position is kept between
 * calls, a later call continues the stream when given the next index.
 */
#include "linestream.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace bench {

std::uint8_t Answers::at(std::int64_t i) {
    const int kind = int((i / kLength) % kKinds);
    const int k = int(i % kLength);
    if (k == 0) return 0x02;
    if (k == kLength - 2) return 0x03;
    if (k == kLength - 1) return 0x0D;
    // "W1:+0036.1kg" and its like: no blank, so every byte adds ink.
    const std::string reading = std::string("W") + char('1' + kind) + ":+00" +
                                char('0' + kind * 3 % 10) + char('0' + kind * 7 % 10) + "." +
                                char('0' + (kind * 9 + 1) % 10) + "kg";
    // The reading has 12 characters for k from 1 to 12: i = 17 gives kind 1, k 2, and so the '2'
    // of "W2".
    return std::uint8_t(reading[std::size_t(k - 1)]);
}

namespace {
timespec toTimespec(TimePoint t) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    return timespec{time_t(ns / 1000000000), long(ns % 1000000000)};
}
} // namespace

Written writePaced(int fd, std::int64_t first, std::int64_t count, double bytesPerSecond,
                   const std::atomic<bool>& stop) {
    Written w;
    w.at.reserve(std::size_t(count));
    const auto period = std::chrono::duration<double>(1.0 / bytesPerSecond);
    const TimePoint start = std::chrono::steady_clock::now();
    for (std::int64_t n = 0; n < count; ++n) {
        // Reckoned from start, not from the previous write, so delays do not add up: at 960 bytes
        // a second, byte 96 is due at 100 ms however late byte 95 was.
        const TimePoint deadline =
            start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(period * n);
        // steady_clock is CLOCK_MONOTONIC here.
        const timespec ts = toTimespec(deadline);
        // The deadline is absolute, so a sleep cut short by a signal resumes with the same value.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
        const std::uint8_t byte = Answers::at(first + n);
        for (const TimePoint tried = std::chrono::steady_clock::now();;) {
            if (stop) {
                w.ok = false;
                return w;
            }
            const ssize_t r = ::write(fd, &byte, 1);
            if (r == 1) break;
            const bool full = r < 0 && (errno == EAGAIN || errno == EINTR);
            const double waited =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tried)
                    .count();
            if (!full || waited > kStuckMs) {
                w.ok = false;
                return w;
            }
            // Waits for room at most 10 ms at a time, so that stop and the time limit are still
            // checked.
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
        const TimePoint now = std::chrono::steady_clock::now();
        w.at.push_back(now);
        w.lateMaxMs = std::max(w.lateMaxMs,
                               std::chrono::duration<double, std::milli>(now - deadline).count());
    }
    return w;
}

} // namespace bench
