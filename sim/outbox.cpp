/*
 * Serves queued answers first and tops up the same buffer from a started stream, so one call can
 * return both.
 */
#include "outbox.h"
#include <algorithm>

void Outbox::addAnswer(std::span<const std::uint8_t> bytes) {
    answers_.insert(answers_.end(), bytes.begin(), bytes.end());
}

std::ptrdiff_t Outbox::take(std::uint8_t* out, std::size_t max) {
    const std::size_t fromAnswers = std::min(max, answers_.size());
    std::copy_n(answers_.begin(), fromAnswers, out);
    answers_.erase(answers_.begin(), answers_.begin() + std::ptrdiff_t(fromAnswers));
    // With max 10 and 4 answer bytes queued, the stream is asked for at most 6.
    if (fromAnswers == max || !streaming_) return std::ptrdiff_t(fromAnswers);

    const std::ptrdiff_t fromStream = stream_->read(out + fromAnswers, max - fromAnswers);
    if (fromStream < 0) return -1;
    if (fromStream == 0) { // the stream is over: only answers from now on
        streaming_ = false;
        stream_.reset();
    }
    return std::ptrdiff_t(fromAnswers) + fromStream;
}
