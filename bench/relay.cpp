/*
 * Forwards TCP connections on a loopback port to a target port on the same machine, and notes when
 * each was accepted and when each side first sent real data, not just Telnet negotiation. A thread
 * of its own accepts clients and serves them one after another, passing bytes on unchanged while a
 * parser per direction looks for data. A connection's record is added under the lock when it ends;
 * a pipe wakes the thread to stop it.
 */
#include "relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

namespace {
constexpr std::uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251;

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// Without this, small pieces could be held back to be joined with later ones, which would distort
// the times measured.
void noDelay(int fd) {
    const int one = 1;
    [[maybe_unused]] const int r = ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// All of n bytes to fd, or false.
bool writeAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0) return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}
} // namespace

// The state outlives the call, so a command split between two reads is still recognised. 255 251 1
// is a negotiation and holds no data; 255 255 is one data byte of value 255.
bool TelnetData::feed(const std::uint8_t* bytes, std::size_t n) {
    bool data = false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = bytes[i];
        switch (state_) {
        case State::Data:
            if (b == kIac) state_ = State::Iac;
            else data = true;
            break;
        case State::Iac:
            if (b == kIac) data = true;
            // 251 to 254 are followed by an option byte; other commands end here.
            state_ = b == kSb ? State::Sub : b >= kWill && b != kIac ? State::Option : State::Data;
            break;
        case State::Option:
            state_ = State::Data;
            break;
        case State::Sub:
            if (b == kIac) state_ = State::SubIac;
            break;
        case State::SubIac:
            // Only 255 240 ends a subnegotiation; a doubled 255 inside it goes back to Sub.
            state_ = b == kSe ? State::Data : State::Sub;
            break;
        }
    }
    return data;
}

// Binding to port 0 lets the system pick a free port, which getsockname then reads back. The
// thread starts only once everything is set up.
Relay::Relay(std::uint16_t target) : target_(target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        if (fd >= 0) ::close(fd);
        return;
    }
    listen_ = fd;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
}

Relay::~Relay() {
    if (thread_.joinable()) {
        const char c = 0;
        // Nobody reads this byte, so the pipe stays readable: it ends the loop in serve and then
        // the one in run.
        [[maybe_unused]] const ssize_t r = ::write(wake_[1], &c, 1);
        thread_.join();
    }
    for (int fd : {listen_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

std::vector<Relayed> Relay::connections() const {
    const std::lock_guard hold(lock_);
    return connections_;
}

void Relay::run() {
    for (;;) {
        pollfd p[2] = {{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) continue;
        if (p[0].revents) return;
        const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        serve(client);
        ::close(client);
    }
}

void Relay::serve(int client) {
    Relayed r;
    r.accepted = Clock::now();
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(target_);
    if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        if (server >= 0) ::close(server);
        return;
    }
    noDelay(client);
    noDelay(server);
    TelnetData fromClient, fromServer;
    std::uint8_t buf[65536];
    for (bool open = true; open;) {
        pollfd p[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 3, -1) < 0) continue;
        if (p[2].revents) break;
        for (int side = 0; side < 2 && open; ++side) {
            if (!p[side].revents) continue;
            const ssize_t n = ::read(p[side].fd, buf, sizeof buf);
            const auto now = Clock::now();
            // End of stream or an error on either side ends both directions. The time was taken
            // before forwarding, so a slow receiver does not add to it.
            if (n <= 0 || !writeAll(p[1 - side].fd, buf, std::size_t(n))) {
                open = false;
                break;
            }
            bool& saw = side == 0 ? r.sawClientData : r.sawServerData;
            if ((side == 0 ? fromClient : fromServer).feed(buf, std::size_t(n)) && !saw) {
                saw = true;
                (side == 0 ? r.clientData : r.serverData) = now;
            }
        }
    }
    ::close(server);
    const std::lock_guard hold(lock_);
    connections_.push_back(r);
}

} // namespace bench
