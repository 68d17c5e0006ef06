/*
 * Runs the device side of the pty in a single thread. Each pass of run() starts the stream if its
 * delay is over, lets send() write what is due, then sleeps in ppoll until input, writability, a
 * signal or the next deadline. Input goes through receive() and the parser into the outbox, from
 * which send() refills chunk_ on a later pass.
 */
#include "simloop.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace {
std::string failure(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// A deadline already past becomes zero, since ppoll rejects a negative timeout; the wait then
// returns at once.
timespec toTimespec(Nanos n) {
    n = std::max<Nanos>(n, 0);
    return {time_t(n / 1'000'000'000), long(n % 1'000'000'000)};
}
} // namespace

Nanos monotonicNow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return Nanos(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

SimLoop::SimLoop(int master, Variant variant, bool pacing, Outbox& outbox, Nanos streamDelay,
                 const sigset_t& waitMask, const volatile std::sig_atomic_t& stop)
    : master_(master), parser_(variant), pacing_(pacing), outbox_(outbox),
      streamDelay_(streamDelay), waitMask_(waitMask), stop_(stop) {}

bool SimLoop::run(std::string& error) {
    // The stream delay counts from here, not from construction.
    const Nanos streamAt = monotonicNow() + streamDelay_;
    while (!stop_) {
        const Nanos now = monotonicNow();
        if (outbox_.streamWaiting() && now >= streamAt) outbox_.startStream();
        if (!blocked_ && !send(now, error)) return false;

        // The earlier of stream start and next due byte; left unset, ppoll waits without a
        // timeout.
        std::optional<Nanos> wake;
        if (outbox_.streamWaiting()) wake = streamAt;
        if (pacing_ && running_ && !blocked_ && hasOutput())
            wake = std::min(wake.value_or(pacer_.nextDue()), pacer_.nextDue());
        pollfd p{master_, short(POLLIN | (blocked_ ? POLLOUT : 0)), 0};
        timespec timeout{};
        if (wake) timeout = toTimespec(*wake - monotonicNow());
        // The mask is swapped in atomically with the wait, so a stop signal kept blocked until
        // here cannot slip in between the test of stop_ and the sleep.
        int r = ppoll(&p, 1, wake ? &timeout : nullptr, &waitMask_);
        if (r < 0 && errno == EINTR) continue; // a stop signal, or a stray one
        if (r < 0) {
            error = failure("ppoll");
            return false;
        }
        if (p.revents & POLLOUT) blocked_ = false;
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) && !receive(error)) return false;
    }
    return true;
}

bool SimLoop::receive(std::string& error) {
    std::uint8_t buf[4096];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n <= 0) {
        // With our own slave fd open this does not happen; if it does, the
        // pty is gone and answering is over.
        error = n == 0 ? std::string("pty closed") : failure("read pty");
        return false;
    }
    // feed() appends, so old answers must go first or they would be sent again.
    answers_.clear();
    parser_.feed(std::span(buf, std::size_t(n)), answers_);
    outbox_.addAnswer(answers_);
    return true;
}

void SimLoop::startRun(Nanos now) {
    if (running_) return;
    pacer_.begin(now);
    running_ = true;
}

bool SimLoop::send(Nanos now, std::string& error) {
    for (;;) {
        if (pos_ == len_) {
            if (outbox_.empty()) {
                running_ = false; // the next answer starts a new run
                return true;
            }
            startRun(now);
            // Take no more than is due, so that an answer can overtake a stream.
            const std::size_t room =
                pacing_ ? std::size_t(std::min<std::uint64_t>(pacer_.due(now), chunk_.size()))
                        : chunk_.size();
            if (room == 0) return true;
            const std::ptrdiff_t taken = outbox_.take(chunk_.data(), room);
            if (taken < 0) {
                error = failure("read stream");
                return false;
            }
            pos_ = 0;
            // Zero taken means the stream has ended: pos_ still equals len_, and the next pass
            // finds the outbox empty.
            len_ = std::size_t(taken);
            continue;
        }
        // Needed for bytes left in chunk_ after a block, which cleared running_ without emptying
        // the chunk.
        startRun(now);
        std::size_t count = len_ - pos_;
        if (pacing_) count = std::size_t(std::min<std::uint64_t>(pacer_.due(now), count));
        if (count == 0) return true;
        // A short write leaves the rest in chunk_, and an interrupted one moves nothing, so the
        // loop offers the same bytes again.
        const ssize_t n = ::write(master_, chunk_.data() + pos_, count);
        if (n > 0) {
            pos_ += std::size_t(n);
            pacer_.sent(std::uint64_t(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The program is not reading: wait, and do not catch up in a
            // burst afterwards, a real line would not either.
            blocked_ = true;
            running_ = false;
            return true;
        } else if (!(n < 0 && errno == EINTR)) {
            error = failure("write pty");
            return false;
        }
    }
}
