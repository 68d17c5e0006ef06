#pragma once
// A device that pauses inside its answer: on a pty of its own, it answers
// each "/RD1/" as the simulator does, but in two parts with a pause between
// them longer than a server's character delay, as a device that reads its
// value while it talks. Its thread ends with it.
#include "pty.h"

#include <atomic>
#include <thread>

namespace bench {

class PausingDevice {
public:
    explicit PausingDevice(int pauseMs);
    ~PausingDevice();
    PausingDevice(const PausingDevice&) = delete;
    PausingDevice& operator=(const PausingDevice&) = delete;

    bool ok() const { return pty_.ok(); }
    QString path() const { return pty_.slavePath(); }

private:
    void run();

    const int pauseMs_;
    Pty pty_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

} // namespace bench
