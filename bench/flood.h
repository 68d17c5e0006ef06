#pragma once
// A flood into the device side of a pty that never stops until told to:
// seeded random bytes, with CR (one in 256) or without, at the line rate of
// 9600,n,8,1 (960 bytes a second, one at a time on the line's clock) or as
// fast as the pty takes them.
#include "pty.h"

#include <QtGlobal>
#include <atomic>

namespace bench {

constexpr int kLineBytesPerSecond = 960;

void writeFlood(Pty& pty, bool withCr, bool paced, const std::atomic<bool>& stop,
                std::atomic<qint64>& written);

} // namespace bench
