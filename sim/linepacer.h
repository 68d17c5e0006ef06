#pragma once
// When each byte may go out on a 9600,n,8,1 line. Times are nanoseconds of a
// monotonic clock. Byte k of a run lands when its stop bit ends, at a fixed
// offset from the start of the run, so scheduling delays do not add up.
#include <cstdint>

using Nanos = std::int64_t;

class LinePacer {
public:
    static constexpr std::int64_t kBaud = 9600;
    static constexpr std::int64_t kBitsPerByte = 10; // start, 8 data, stop

    // Starts a run at `now`, or when the last byte of the previous run ends
    // if that is later: the line never goes faster than its rate.
    void begin(Nanos now);
    // Bytes of this run due by `now` that have not been sent yet.
    std::uint64_t due(Nanos now) const;
    // When the next byte of this run is due.
    Nanos nextDue() const { return origin_ + offset(sent_ + 1); }
    void sent(std::uint64_t count) { sent_ += count; }

    // Time from the start of a run to the end of its k-th byte.
    static Nanos offset(std::uint64_t k);

private:
    Nanos origin_ = 0;
    std::uint64_t sent_ = 0;
    bool started_ = false;
};
