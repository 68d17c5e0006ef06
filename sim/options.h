#pragma once
// The command line of qarn5rs-sim.
#include "protocol.h"
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct SimOptions {
    Variant variant = Variant::Rs;
    std::string link;       // empty: no symbolic link
    bool pacing = true;     // at the line rate of 9600,n,8,1
    std::string streamFile; // empty: no file stream
    std::optional<std::uint64_t> randomCount;
    std::uint64_t seed = 1;
    std::uint64_t streamDelayMs = 0;
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    std::optional<SimOptions> options; // empty when the line is bad
    std::string error;                 // why, in one line
};

// `args` without the program name; accepts "--opt VALUE" and "--opt=VALUE".
ParsedOptions parseOptions(std::span<const std::string_view> args);

std::string_view usageText(); // the synopsis, for errors
std::string_view helpText();  // everything --help says
