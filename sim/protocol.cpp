/*
 * Matches incoming bytes one at a time against the variant's table and appends the fixed answer of
 * each completed command. Unfinished input stays in pending_ between calls, so a command may
 * arrive split over several reads.
 */
#include "protocol.h"
#include <algorithm>

namespace {
struct Exchange {
    std::span<const std::uint8_t> command;
    std::span<const std::uint8_t> answer;
};

// No command is a prefix of another, so the first full match is the only one.
constexpr Exchange kRsExchanges[] = {{kEnqCommand, kAckAnswer}, {kReadCommand, kReadAnswer}};
constexpr Exchange kRsuExchanges[] = {
    {kEnqCommand, kAckAnswer}, {kReadCommand, kReadAnswer}, {kVersionCommand, kVersionAnswer}};

std::span<const Exchange> exchanges(Variant variant) {
    if (variant == Variant::Rsu) return kRsuExchanges;
    return kRsExchanges;
}

bool startsWith(std::span<const std::uint8_t> whole, const Bytes& head) {
    return head.size() <= whole.size() && std::equal(head.begin(), head.end(), whole.begin());
}
} // namespace

void CommandParser::feed(std::span<const std::uint8_t> in, Bytes& out) {
    for (std::uint8_t byte : in) {
        // Stepping after every byte means a full match is seen before the next byte can hide it.
        pending_.push_back(byte);
        step(out);
    }
}

Bytes CommandParser::feed(std::span<const std::uint8_t> in) {
    Bytes out;
    feed(in, out);
    return out;
}

void CommandParser::step(Bytes& out) {
    while (!pending_.empty()) {
        bool prefix = false;
        for (const Exchange& e : exchanges(variant_)) {
            if (!startsWith(e.command, pending_)) continue;
            if (pending_.size() == e.command.size()) {
                out.insert(out.end(), e.answer.begin(), e.answer.end());
                pending_.clear();
                return;
            }
            prefix = true;
        }
        if (prefix) return;
        // For '/', 'R', 0x05 the first two bytes are dropped in turn, then the lone 0x05 matches
        // and is answered with 0x06.
        pending_.erase(pending_.begin()); // resynchronise on the next byte
    }
}
