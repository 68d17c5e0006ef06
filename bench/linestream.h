#pragma once
// What the line-rate benchmark plays as the device: answers like the
// device's, STX, a reading, ETX and CR, a few different ones in turn, and a
// writer that puts them into the pty one byte at a time on a fixed
// schedule, at 9600 baud's 960 bytes a second.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

using TimePoint = std::chrono::steady_clock::time_point;

// The endless stream of answers; byte i of it, and where i falls in the turn.
class Answers {
public:
    static constexpr int kKinds = 6;   // answers before they repeat
    static constexpr int kLength = 15; // bytes an answer
    static constexpr int kCycle = kKinds * kLength;
    static std::uint8_t at(std::int64_t i); // byte i of the stream
};

// Writes bytes [first, first + count) of the stream to fd, byte by byte, at
// absolute deadlines from start; returns when each was written (after the
// write returned), and the worst lateness against the schedule in ms. It
// gives up (not ok) when told to stop, or when the pty has taken no byte
// for kStuckMs: at the line rate that means nobody reads it any more.
struct Written {
    std::vector<TimePoint> at;
    double lateMaxMs = 0;
    bool ok = true;
};
constexpr double kStuckMs = 2000;
Written writePaced(int fd, std::int64_t first, std::int64_t count, double bytesPerSecond,
                   const std::atomic<bool>& stop);

} // namespace bench
