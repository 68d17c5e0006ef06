#pragma once
// Shared by the serial tests: a port map onto ptys, and waiting for bytes to
// reach the slave side without running the event loop (so the line under
// test cannot take them first).
#include "portmap.h"
#include "pty.h"
#include <QElapsedTimer>
#include <QThread>

inline PortMap mapOf(std::initializer_list<std::pair<short, const Pty*>> ports) {
    PortMap map;
    for (const auto& [port, pty] : ports)
        map.set(port, pty->slavePath());
    return map;
}

// True once count bytes wait on the pty's slave side (at most 10 s).
inline bool waitPending(const Pty& pty, int count) {
    QElapsedTimer clock;
    clock.start();
    while (pty.pending() < count) {
        if (clock.elapsed() > 10000) return false;
        QThread::usleep(200);
    }
    return pty.pending() == count;
}

// Runs fn and returns the CommError code it threw; -1 when it threw nothing.
template <typename Fn> int thrownCode(Fn&& fn) {
    try {
        fn();
    } catch (const CommError& e) {
        return int(e.code());
    }
    return -1;
}
