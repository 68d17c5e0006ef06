#pragma once
// What each byte renders as. Private to device/.
#include <QtGlobal>
#include <array>

namespace render {

enum class Kind : quint8 {
    Neutral, // a mnemonic that leaves crflag alone (ACK included)
    Cr,      // sets crflag
    Char,    // a byte that shows as a character: clears crflag
};

// One row a byte: its units, how many, and what it does to crflag.
struct Entry {
    char16_t units[7];
    quint8 len;
    Kind kind;
};
inline constexpr const char* kMnemonics[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// Windows-1252 for 0x80..0x9F; the five bytes it leaves undefined give
// U+FFFD so that each byte still shows as one character of its own.
inline constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

constexpr Entry mnemonic(const char* name, Kind kind) {
    Entry e{{}, 0, kind};
    e.units[e.len++] = u'[';
    for (const char* p = name; *p; ++p)
        e.units[e.len++] = char16_t(*p);
    e.units[e.len++] = u']';
    return e;
}

constexpr std::array<Entry, 256> makeTable() {
    std::array<Entry, 256> t{};
    for (int b = 0; b < 32; ++b)
        t[b] = mnemonic(kMnemonics[b], b == 0x0D ? Kind::Cr : Kind::Neutral);
    for (int b = 0x20; b < 0x7F; ++b)
        t[b] = Entry{{char16_t(b)}, 1, Kind::Char};
    t[0x7F] = mnemonic("DEL", Kind::Neutral);
    for (int b = 0x80; b < 0xA0; ++b)
        t[b] = Entry{{kCp1252High[b - 0x80]}, 1, Kind::Char};
    for (int b = 0xA0; b < 0x100; ++b)
        t[b] = Entry{{char16_t(b)}, 1, Kind::Char};
    return t;
}

inline constexpr std::array<Entry, 256> kTable = makeTable();
inline constexpr qsizetype kLongest = 5; // "[NUL]"
static_assert(sizeof(Entry::units) >= kLongest * sizeof(char16_t));

} // namespace render
