// libFuzzer: the parser never overruns, and cutting its input into reads at
// the points the fuzzer picks changes nothing. The first byte sets the
// variant, the second how long the reads are.
#include "protocol.h"
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const Variant variant = data[0] & 1 ? Variant::Rsu : Variant::Rs;
    const std::size_t piece = std::size_t(data[1] % 7) + 1;
    std::span<const std::uint8_t> input(data + 2, size - 2);

    CommandParser whole(variant), pieces(variant);
    const Bytes expected = whole.feed(input);
    Bytes got;
    for (std::size_t at = 0; at < input.size(); at += piece)
        pieces.feed(input.subspan(at, std::min(piece, input.size() - at)), got);
    if (got != expected) std::abort();
    return 0;
}
