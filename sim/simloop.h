#pragma once
// The simulator's one loop: reads what the program writes on the pty,
// answers through the parser, and sends answers and stream at the line rate.
#include "linepacer.h"
#include "outbox.h"
#include "protocol.h"
#include <array>
#include <csignal>
#include <string>

class SimLoop {
public:
    // `waitMask` is the signal mask while waiting, under which the stop
    // signals are delivered; their handler sets `stop`.
    SimLoop(int master, Variant variant, bool pacing, Outbox& outbox, Nanos streamDelay,
            const sigset_t& waitMask, const volatile std::sig_atomic_t& stop);

    // Runs until `stop` is set (true) or the pty fails (false, `error` set).
    bool run(std::string& error);

private:
    bool receive(std::string& error);
    bool send(Nanos now, std::string& error);
    bool hasOutput() const { return pos_ < len_ || !outbox_.empty(); }
    void startRun(Nanos now);

    int master_;
    CommandParser parser_;
    bool pacing_;
    Outbox& outbox_;
    Nanos streamDelay_;
    const sigset_t& waitMask_;
    const volatile std::sig_atomic_t& stop_;

    LinePacer pacer_;
    bool running_ = false; // a paced run is under way
    bool blocked_ = false; // the pty took no more; wait until it is writable
    std::array<std::uint8_t, 4096> chunk_{};
    std::size_t pos_ = 0, len_ = 0; // chunk_[pos_, len_) is taken but not yet written
    Bytes answers_;
};

Nanos monotonicNow();
