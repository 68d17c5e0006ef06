#pragma once
// Whether a process rests while it waits: CPU time against what waiting
// costs with nothing to do. A notifier or timer left running costs most of a
// core; an idle event loop costs little, though on an emulated or loaded
// machine its own wake-ups already cost tens of milliseconds a second.
#include <QtGlobal>

// CPU time this process spends in a second of waiting in the event loop;
// negative when it cannot be read.
qint64 cpuOfWaitingASecond();
// True when `spent` (from cpuOfWaitingASecond) is a rest against `idle`.
inline bool rests(qint64 spent, qint64 idle) {
    return spent >= 0 && idle >= 0 && spent < 2 * idle + 50000;
}
