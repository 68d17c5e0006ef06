#include "pausingdevice.h"

#include <chrono>

namespace bench {

PausingDevice::PausingDevice(int pauseMs) : pauseMs_(pauseMs) {
    if (pty_.ok()) thread_ = std::thread([this] { run(); });
}

PausingDevice::~PausingDevice() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void PausingDevice::run() {
    // What the simulator answers: STX "SAMPLE CARD 0000-TEST" ETX CR.
    const QByteArray answer = QByteArray("\x02SAMPLE CARD 0000-TEST\x03\r");
    QByteArray heard;
    while (!stop_) {
        heard += pty_.read(1, 50); // what came, at once; nothing after 50 ms
        if (!heard.contains("/RD1/")) {
            heard = heard.right(4);
            continue;
        }
        heard.clear();
        pty_.write(answer.first(12));
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs_));
        pty_.write(answer.sliced(12));
    }
}

} // namespace bench
