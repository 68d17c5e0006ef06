#pragma once
// What the device answers, as a pure function of the bytes it receives: no
// I/O here, so the rules can be tested and fuzzed on their own.
#include <cstdint>
#include <span>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

enum class Variant { Rs, Rsu }; // QARN-5RS, or the RS-USB variant QARN-5RSU

// ENQ (05) -> ACK (06).
inline constexpr std::uint8_t kEnqCommand[] = {0x05};
inline constexpr std::uint8_t kAckAnswer[] = {0x06};
// "/RD1/" -> STX "SAMPLE CARD 0000-TEST" ETX CR: plainly not a card.
inline constexpr std::uint8_t kReadCommand[] = {'/', 'R', 'D', '1', '/'};
inline constexpr std::uint8_t kReadAnswer[] = {0x02, 'S', 'A', 'M', 'P', 'L', 'E',  ' ',
                                               'C',  'A', 'R', 'D', ' ', '0', '0',  '0',
                                               '0',  '-', 'T', 'E', 'S', 'T', 0x03, 0x0D};
// ESC "+" "#" -> "QARN-5RSU SIM 1.0" CR, from the RS-USB variant only.
inline constexpr std::uint8_t kVersionCommand[] = {0x1B, '+', '#'};
inline constexpr std::uint8_t kVersionAnswer[] = {'Q', 'A', 'R', 'N', '-', '5', 'R', 'S', 'U',
                                                  ' ', 'S', 'I', 'M', ' ', '1', '.', '0', 0x0D};

// Puts commands together across reads. A byte that cannot continue any
// command is dropped and matching starts again at the next one, so noise
// before or inside a command costs only that command.
class CommandParser {
public:
    explicit CommandParser(Variant variant) : variant_(variant) {}

    // Appends the answers to the commands that `in` completes to `out`.
    void feed(std::span<const std::uint8_t> in, Bytes& out);
    Bytes feed(std::span<const std::uint8_t> in);

private:
    void step(Bytes& out);

    Variant variant_;
    Bytes pending_; // a proper prefix of some command; never longer than 4 bytes
};
