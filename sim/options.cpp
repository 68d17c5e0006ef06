/*
 * Turns the words of the command line into a SimOptions, or into one line saying what is wrong
 * with them. parseOptions() walks the words by the Parser's next index, which value() also moves
 * when an option's value is the following word. The option names met on the way are collected
 * separately, because the rules between options can only be checked once the whole line is read.
 * The first error ends the parse, and no options are returned then.
 */
#include "options.h"
#include <charconv>

namespace {
constexpr std::string_view kUsage =
    "Usage: qarn5rs-sim [--variant rs|rsu] [--link PATH] [--no-pacing]\n"
    "                   [--stream FILE | --random N [--seed S]] [--stream-delay MS]\n"
    "       qarn5rs-sim --help | --version\n";

// The defaults quoted here repeat the initialisers of SimOptions, and the answers repeat the
// tables in protocol.h, so a change there needs one here. The 1.04 ms is 10 bits divided by 9600
// bits a second.
constexpr std::string_view kHelp =
    "Plays a QARN-5RS, or with --variant rsu a QARN-5RSU, on a pseudo-terminal.\n"
    "The first line on standard output is the path of its slave side: open that\n"
    "as the serial port (the device's line is 9600,n,8,1).\n"
    "\n"
    "Answers:\n"
    "  ENQ (05)                  ACK (06)\n"
    "  \"/RD1/\"                   STX \"SAMPLE CARD 0000-TEST\" ETX CR (02 ... 03 0D)\n"
    "  ESC \"+\" \"#\" (1B 2B 23)    \"QARN-5RSU SIM 1.0\" CR with --variant rsu;\n"
    "                            no answer with --variant rs\n"
    "Commands split over several writes are put together; other bytes are ignored.\n"
    "\n"
    "Options:\n"
    "  --variant rs|rsu   the device to play (default rs)\n"
    "  --link PATH        also make PATH a symbolic link to the slave, removed at\n"
    "                     exit; an existing PATH is an error unless it is a\n"
    "                     dangling link, which is replaced\n"
    "  --no-pacing        send at once instead of at the line rate (10 bit times,\n"
    "                     about 1.04 ms, a byte)\n"
    "  --stream FILE      send the bytes of FILE once, then go on answering\n"
    "  --random N         send N pseudo-random bytes instead, for soak tests\n"
    "  --seed S           seed of --random (default 1; the same seed gives the\n"
    "                     same bytes)\n"
    "  --stream-delay MS  start the stream MS milliseconds after the path is\n"
    "                     printed (default 0: at once)\n"
    "  -h, --help         show this text\n"
    "  --version          print the version\n"
    "\n"
    "Answers go out ahead of the rest of a stream. Nothing is dropped: bytes the\n"
    "program has not read wait in the pty, and when it is full the simulator waits.\n"
    "The simulator holds the slave side open itself, so the program may open and\n"
    "close the port as often as it likes (port discovery does), or never open it.\n"
    "SIGINT, SIGTERM or SIGHUP end it: it closes the pty, removes the link and\n"
    "exits 0. It makes no lock files.\n"
    "Exit status: 0 after a signal, 1 when the pty, the link or the stream fails,\n"
    "2 on a bad command line.\n";

// from_chars takes no leading blank or plus sign, nor a minus for an unsigned type. It stops at
// the first character that does not fit, so "12x" yields 12 with ptr short of end and is refused.
// A number too large for 64 bits is refused through ec.
bool toNumber(std::string_view text, std::uint64_t& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// Serves one parse only: error stays empty until the first failure, which is why error.empty() can
// stand for success below.
struct Parser {
    std::span<const std::string_view> args;
    std::size_t next = 0;
    SimOptions options;
    std::string error;

    // The value of option `name`: after "=" in `inlineValue` or the next word.
    bool value(std::string_view name, std::optional<std::string_view> inlineValue,
               std::string_view& out) {
        if (inlineValue) {
            out = *inlineValue;
        } else if (next < args.size()) {
            out = args[next++];
        } else {
            error = std::string(name) + " needs a value";
            return false;
        }
        // An empty value is refused because an empty link or streamFile means "not given" in
        // SimOptions.
        if (out.empty()) error = std::string(name) + " needs a value";
        return !out.empty();
    }

    bool number(std::string_view name, std::string_view text, std::uint64_t& out) {
        if (toNumber(text, out)) return true;
        error = std::string(name) + ": not a number: " + std::string(text);
        return false;
    }

    bool one(std::string_view word) {
        std::optional<std::string_view> inlineValue;
        std::string_view name = word;
        // Only the first "=" splits, so "--link=/tmp/a=b" has the value /tmp/a=b. A word that does
        // not begin with "--" is kept whole, so "-h=1" ends as an unknown option.
        if (auto eq = word.find('='); word.starts_with("--") && eq != std::string_view::npos) {
            name = word.substr(0, eq);
            inlineValue = word.substr(eq + 1);
        }
        // What counts is whether "=" was there, not whether text follows it: "--help=" fails too.
        auto flag = [&](bool& target) {
            if (inlineValue)
                error = std::string(name) + " takes no value";
            else
                target = true;
            return !inlineValue;
        };
        std::string_view text;
        std::uint64_t n = 0;
        if (name == "-h" || name == "--help") return flag(options.help);
        if (name == "--version") return flag(options.version);
        if (name == "--no-pacing") {
            // flag() can only set its target to true while this option clears one, so a throwaway
            // target is used for the check.
            bool off = false;
            if (!flag(off)) return false;
            options.pacing = false;
            return true;
        }
        if (name == "--variant") {
            if (!value(name, inlineValue, text)) return false;
            if (text == "rs")
                options.variant = Variant::Rs;
            else if (text == "rsu")
                options.variant = Variant::Rsu;
            else
                error = "--variant: rs or rsu, not " + std::string(text);
            return error.empty();
        }
        if (name == "--link") {
            if (!value(name, inlineValue, text)) return false;
            options.link = text;
            return true;
        }
        if (name == "--stream") {
            if (!value(name, inlineValue, text)) return false;
            options.streamFile = text;
            return true;
        }
        if (name == "--random") {
            if (!value(name, inlineValue, text) || !number(name, text, n)) return false;
            options.randomCount = n;
            return true;
        }
        if (name == "--seed") {
            // The number goes straight into the option. After "12x" seed holds 12, but that does
            // no harm as a failed parse returns no options.
            return value(name, inlineValue, text) && number(name, text, options.seed);
        }
        if (name == "--stream-delay") {
            return value(name, inlineValue, text) && number(name, text, options.streamDelayMs);
        }
        error = "unknown option: " + std::string(word);
        return false;
    }

    // Works on the names given, since the values cannot tell: "--seed 1" leaves the same
    // SimOptions as no --seed at all, yet it is an error without --random.
    bool consistent(const std::vector<std::string_view>& seen) {
        auto given = [&](std::string_view name) {
            for (std::string_view s : seen)
                if (s == name) return true;
            return false;
        };
        if (given("--stream") && given("--random"))
            error = "--stream and --random exclude each other";
        else if (given("--seed") && !given("--random"))
            error = "--seed needs --random";
        else if (given("--stream-delay") && !given("--stream") && !given("--random"))
            error = "--stream-delay needs --stream or --random";
        return error.empty();
    }
};
} // namespace

ParsedOptions parseOptions(std::span<const std::string_view> args) {
    Parser p;
    p.args = args;
    std::vector<std::string_view> seen;
    // A word taken as a value is not seen here: in "--link --seed" value() has moved next past
    // "--seed", which becomes the link's path and is not added to seen.
    while (p.next < args.size()) {
        std::string_view word = args[p.next++];
        seen.push_back(word.substr(0, word.find('=')));
        if (!p.one(word)) return {std::nullopt, p.error};
    }
    // The rules between options are skipped here, so "--help --seed 3" passes, but every word must
    // still have parsed: "--help --bogus" is an error.
    if (p.options.help || p.options.version) return {p.options, {}};
    if (!p.consistent(seen)) return {std::nullopt, p.error};
    return {p.options, {}};
}

std::string_view usageText() {
    return kUsage;
}
std::string_view helpText() {
    return kHelp;
}
