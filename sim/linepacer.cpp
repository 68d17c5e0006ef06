/*
 * Converts between elapsed time and bytes on the line, in whole periods plus a remainder.
 */
#include "linepacer.h"
#include <algorithm>

namespace {
// Nanoseconds per `kBaud` bytes; splitting by it keeps every product small.
constexpr std::int64_t kPeriod = LinePacer::kBitsPerByte * 1'000'000'000;
} // namespace

void LinePacer::begin(Nanos now) {
    Nanos lineFree = started_ ? origin_ + offset(sent_) : now;
    origin_ = std::max(now, lineFree);
    sent_ = 0;
    started_ = true;
}

Nanos LinePacer::offset(std::uint64_t k) {
    // offset(1) is 1041667 ns: at 1041666 due() would still count no byte, and a wait until
    // nextDue() would end too early.
    const auto q = std::int64_t(k / kBaud);
    const auto r = std::int64_t(k % kBaud);
    return q * kPeriod + (r * kPeriod + kBaud - 1) / kBaud; // rounded up
}

std::uint64_t LinePacer::due(Nanos now) const {
    if (!started_ || now <= origin_) return 0;
    const Nanos elapsed = now - origin_;
    const auto landed =
        std::uint64_t((elapsed / kPeriod) * kBaud + (elapsed % kPeriod) * kBaud / kPeriod);
    return landed > sent_ ? landed - sent_ : 0;
}
