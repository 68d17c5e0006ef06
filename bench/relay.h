#pragma once
// A TCP relay on 127.0.0.1 in front of a Telnet server, one connection at a
// time, that notes when each connection came and when the first data byte
// (outside Telnet's commands) passed each way: the client's first byte of
// data is the first it sends once its port is open, so the time before it
// is what opening the port over the network cost. Its thread ends with it.
#include "benchutil.h"

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

// Finds the data in a Telnet stream: everything but IAC's commands and
// subnegotiations, with IAC IAC one data byte. Keeps its place across reads.
class TelnetData {
public:
    // Whether bytes hold a byte of data.
    bool feed(const std::uint8_t* bytes, std::size_t n);

private:
    enum class State { Data, Iac, Option, Sub, SubIac } state_ = State::Data;
};

struct Relayed {
    Clock::time_point accepted, clientData, serverData; // clientData/serverData: first ones
    bool sawClientData = false, sawServerData = false;
};

class Relay {
public:
    explicit Relay(std::uint16_t target); // the server's port on 127.0.0.1
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    bool ok() const { return listen_ >= 0; }
    std::uint16_t port() const { return port_; }
    // The connections so far, the newest last.
    std::vector<Relayed> connections() const;

private:
    void run();
    void serve(int client);

    std::uint16_t target_, port_ = 0;
    int listen_ = -1;
    int wake_[2] = {-1, -1}; // written to end the thread
    mutable std::mutex lock_;
    std::vector<Relayed> connections_;
    std::thread thread_;
};

} // namespace bench
