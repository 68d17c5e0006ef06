#include "render.h"
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

enum class Kind : quint8 {
    Neutral, // a mnemonic that leaves crflag alone (ACK included)
    Cr,      // sets crflag
    Char,    // a byte that shows as a character: clears crflag
};

// Every entry is copied whole (16 bytes, i.e. 8 units) and the output
// advances by len, so the inner loop has no branch per byte; what lies past
// len is overwritten by the next entry or cut off at the end.
struct Entry {
    char16_t units[7];
    quint8 len;
    Kind kind;
};
static_assert(sizeof(Entry) == 16);

constexpr const char* kMnemonics[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                        "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                        "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                        "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// Windows-1252 for 0x80..0x9F; the five bytes it leaves undefined give
// U+FFFD so that each byte still shows as one character of its own.
constexpr char16_t kCp1252High[32] = {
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

constexpr Entry character(char16_t unit) {
    return Entry{{unit}, 1, Kind::Char};
}

constexpr std::array<Entry, 256> makeTable() {
    std::array<Entry, 256> t{};
    for (int b = 0; b < 32; ++b)
        t[b] = mnemonic(kMnemonics[b], b == 0x0D ? Kind::Cr : Kind::Neutral);
    for (int b = 0x20; b < 0x7F; ++b)
        t[b] = character(char16_t(b));
    t[0x7F] = mnemonic("DEL", Kind::Neutral);
    for (int b = 0x80; b < 0xA0; ++b)
        t[b] = character(kCp1252High[b - 0x80]);
    for (int b = 0xA0; b < 0x100; ++b)
        t[b] = character(char16_t(b));
    return t;
}

constexpr std::array<Entry, 256> kTable = makeTable();
constexpr qsizetype kLongest = 5; // "[NUL]"
constexpr qsizetype kSlack = 16;  // units written past the end: a whole widened run
constexpr quint8 kAck = 0x06;

// Appends the rendering of bytes [begin, end) at out; returns the new end.
char16_t* renderBytes(const quint8* begin, const quint8* end, char16_t* out) {
    for (const quint8* p = begin; p != end; ++p) {
        const Entry& e = kTable[*p];
        std::memcpy(out, &e, sizeof e); // whole entry: the tail lands in the slack
        out += e.len;
    }
    return out;
}

#if defined(__SSE2__)
// Most bytes stand for the same code unit (ASCII, A0..FF), so 16 bytes at a
// time are widened in one go and only the others (controls, 80..9F) are
// looked up: each run of plain bytes before one of them is written as a full
// 16-unit widening, the excess overwritten by what follows.
char16_t* renderRun(const quint8* begin, const quint8* end, char16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i top3 = _mm_set1_epi8(char(0xE0));
    const __m128i c1 = _mm_set1_epi8(char(0x80));
    const __m128i del = _mm_set1_epi8(0x7F);
    const quint8* p = begin;
    // Each chunk may read up to 31 bytes ahead.
    for (; end - p >= 32; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i top = _mm_and_si128(v, top3);
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(top, zero), _mm_cmpeq_epi8(top, c1)),
                         _mm_cmpeq_epi8(v, del));
        unsigned mask = unsigned(_mm_movemask_epi8(special));
        unsigned pos = 0;
        for (; mask; mask &= mask - 1) {
            const unsigned i = unsigned(__builtin_ctz(mask));
            const __m128i run = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(run, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(run, zero));
            out += i - pos;
            const Entry& e = kTable[p[i]];
            std::memcpy(out, &e, sizeof e);
            out += e.len;
            pos = i + 1;
        }
        const __m128i run = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(run, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(run, zero));
        out += 16 - pos;
    }
    return renderBytes(p, end, out);
}
#else
char16_t* renderRun(const quint8* begin, const quint8* end, char16_t* out) {
    return renderBytes(begin, end, out);
}
#endif

// crflag after the block: decided by the last CR or character byte in it.
qint16 crflagAfter(const quint8* begin, const quint8* end, qint16 crflag) {
    for (const quint8* p = end; p != begin;) {
        switch (kTable[*--p].kind) {
        case Kind::Cr:
            return 1;
        case Kind::Char:
            return 0;
        case Kind::Neutral:
            break;
        }
    }
    return crflag;
}

} // namespace

Rendered renderBlock(QByteArrayView block, RecvState& state) {
    Rendered r;
    r.clearFirst = state.crflag == 1;

    const auto* begin = reinterpret_cast<const quint8*>(block.data());
    const auto* end = begin + block.size();

    // Room for the longest mnemonic per byte plus what the whole-entry and
    // whole-run writes spill past the end; trimmed to the real length below.
    r.text.resize(block.size() * kLongest + kSlack);
    auto* out = reinterpret_cast<char16_t*>(r.text.data());
    char16_t* const start = out;

    const quint8* rest = begin;
    if (state.ackwait == 1 && !block.isEmpty()) {
        const void* hit = std::memchr(begin, kAck, std::size_t(block.size()));
        if (hit) {
            const auto* ack = static_cast<const quint8*>(hit);
            out = renderRun(begin, ack, out);
            // The first ACK confirms the search instead of showing.
            state.ackwait = 0;
            r.status = connectedText(state.searchport);
            rest = ack + 1;
        }
    }
    out = renderRun(rest, end, out);
    r.text.truncate(out - start);

    state.crflag = crflagAfter(begin, end, state.crflag);
    return r;
}

QChar byteChar(unsigned char byte) {
    const Entry& e = kTable[byte];
    return e.kind == Kind::Char ? QChar(e.units[0]) : QChar(QChar::ReplacementCharacter);
}

QString connectedText(qint16 port) {
    return QStringLiteral("QARN-5RSU 연결된 포트 COM") + QString::number(port);
}
