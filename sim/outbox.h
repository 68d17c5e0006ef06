#pragma once
// The bytes waiting to go on the line: answers first, so the device still
// answers promptly in the middle of a long stream, then the stream.
#include "bytesource.h"
#include <deque>
#include <span>

class Outbox {
public:
    void addAnswer(std::span<const std::uint8_t> bytes);
    // The stream is held back until startStream().
    void setStream(std::unique_ptr<ByteSource> stream) { stream_ = std::move(stream); }
    void startStream() { streaming_ = stream_ != nullptr; }
    bool streamWaiting() const { return stream_ && !streaming_; }

    // False while an answer waits or a started stream may have bytes left.
    bool empty() const { return answers_.empty() && !streaming_; }
    // Up to `max` bytes into `out`, answers first; 0 only when empty()
    // becomes true, -1 when the stream cannot be read.
    std::ptrdiff_t take(std::uint8_t* out, std::size_t max);

private:
    std::deque<std::uint8_t> answers_;
    std::unique_ptr<ByteSource> stream_;
    bool streaming_ = false;
};
