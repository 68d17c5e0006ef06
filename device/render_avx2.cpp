// AVX2 rendering, for processors that have it (chosen at run time, so the
// binary still runs on any x86-64).
//
// Two passes per segment. The first turns every byte into its one character
// (Windows-1252 for 80..9F) 32 at a time into a scratch copy and lists where
// the mnemonic bytes are. The second walks that list: the characters since
// the previous mnemonic go out as one wide copy, then the mnemonic's table
// entry. Branches depend on the data only where they are rare or where they
// go the same way for long stretches (runs longer than a copy, stretches
// with no mnemonic or no byte 80..9F), since a mispredicted branch costs
// more here than the work it saves.
#include "render_kernels.h"
#include "render_table.h"
#include <cstring>
#include <immintrin.h>

#define RENDER_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

namespace render {
namespace {

constexpr int kSegment = 4096;          // bytes per pass: scratch and list stay in L1
constexpr int kGroup = 32;              // bytes per vector
constexpr int kCopy = 32;               // units per run copy (two vectors)
constexpr int kLongCopy = 64;           // the same where runs are long
constexpr qsizetype kSlack = kLongCopy; // units written past the end

// Windows-1252 for 80..9F as differences from Latin-1, split into the low
// and high byte of each unit, in halves of 16 for pshufb (each copied into
// both lanes).
struct C1Tables {
    alignas(32) quint8 loA[32], loB[32], hiA[32], hiB[32];
};

constexpr C1Tables makeC1Tables() {
    C1Tables t{};
    for (int i = 0; i < 32; ++i) {
        const char16_t u = kCp1252High[i];
        const auto lo = quint8((u & 0xFF) ^ (0x80 + i));
        const auto hi = quint8(u >> 8);
        for (int lane : {0, 16}) {
            (i < 16 ? t.loA : t.loB)[lane + i % 16] = lo;
            (i < 16 ? t.hiA : t.hiB)[lane + i % 16] = hi;
        }
    }
    return t;
}

constexpr C1Tables kC1 = makeC1Tables();

// For each 8-bit mask, the positions of its set bits in order, and how many.
struct Compress {
    alignas(8) quint8 at[256][8];
    quint8 count[256];
};

constexpr Compress makeCompress() {
    Compress c{};
    for (int m = 0; m < 256; ++m) {
        int k = 0;
        for (int b = 0; b < 8; ++b)
            if (m >> b & 1) c.at[m][k++] = quint8(b);
        c.count[m] = quint8(k);
    }
    return c;
}

constexpr Compress kCompress = makeCompress();

RENDER_AVX2 inline __m256i load32(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

RENDER_AVX2 inline void store32(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// The 32 bytes at in + g, or, past n, blanks (which are no mnemonics).
RENDER_AVX2 inline __m256i loadGroup(const quint8* in, int n, int g) {
    if (n - g >= kGroup) return load32(in + g);
    alignas(32) quint8 tail[kGroup];
    std::memset(tail, ' ', kGroup);
    if (g < n) std::memcpy(tail, in + g, std::size_t(n - g));
    return load32(tail);
}

// Vector constants, set up once per pass. The empty asm hides their values
// from the compiler, which would otherwise rebuild each of them from an
// immediate at every use inside the loop.
struct Constants {
    __m256i top, top3, x70, x10, us, del, loA, loB, hiA, hiB;
};

RENDER_AVX2 inline Constants constants() {
    Constants k{_mm256_set1_epi8(char(0x80)),
                _mm256_set1_epi8(char(0xE0)),
                _mm256_set1_epi8(0x70),
                _mm256_set1_epi8(0x10),
                _mm256_set1_epi8(0x1F),
                _mm256_set1_epi8(0x7F),
                load32(kC1.loA),
                load32(kC1.loB),
                load32(kC1.hiA),
                load32(kC1.hiB)};
    for (__m256i* v : {&k.top, &k.top3, &k.x70, &k.x10, &k.us, &k.del})
        __asm__("" : "+x"(*v));
    return k;
}

// Writes the 32 characters of v at out.
RENDER_AVX2 inline void widen(const Constants& k, __m256i v, char16_t* out) {
    const __m256i c1 = _mm256_cmpeq_epi8(_mm256_and_si256(v, k.top3), k.top);
    if (!_mm256_movemask_epi8(c1)) { // no 80..9F: Latin-1
        store32(out, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
        store32(out + 16, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
        return;
    }
    // 80..9F become 00..1F; pshufb gives 0 for an index with the top bit
    // set, so each half of the table answers for its 16 bytes only.
    const __m256i x = _mm256_xor_si256(v, k.top);
    const __m256i ia = _mm256_adds_epu8(x, k.x70);
    const __m256i ib = _mm256_adds_epu8(_mm256_sub_epi8(x, k.x10), k.x70);
    __m256i lo = _mm256_xor_si256(
        v, _mm256_or_si256(_mm256_shuffle_epi8(k.loA, ia), _mm256_shuffle_epi8(k.loB, ib)));
    __m256i hi = _mm256_or_si256(_mm256_shuffle_epi8(k.hiA, ia), _mm256_shuffle_epi8(k.hiB, ib));
    // Unpacking works within lanes: order the quarters so that it yields
    // units 0..15 and 16..31.
    lo = _mm256_permute4x64_epi64(lo, 0xD8);
    hi = _mm256_permute4x64_epi64(hi, 0xD8);
    store32(out, _mm256_unpacklo_epi8(lo, hi));
    store32(out + 16, _mm256_unpackhi_epi8(lo, hi));
}

RENDER_AVX2 inline unsigned mnemonicMask(const Constants& k, __m256i v) {
    const __m256i control = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(v, k.us), v),
                                            _mm256_cmpeq_epi8(v, k.del));
    return unsigned(_mm256_movemask_epi8(control));
}

// Appends the positions g + i for the set bits i of mask to list at count;
// writes up to 8 entries past the new count. Returns the new count.
RENDER_AVX2 inline int listPositions(quint16* list, int count, int g, unsigned mask) {
    for (int j = 0; j < 4; ++j, g += 8) {
        const unsigned m = (mask >> (8 * j)) & 0xFF;
        const __m128i at = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompress.at[m]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(list + count),
                         _mm_add_epi16(_mm_cvtepu8_epi16(at), _mm_set1_epi16(short(g))));
        count += kCompress.count[m];
    }
    return count;
}

// Pass one over n <= kSegment bytes: scratch[i] is the character of in[i]
// for every i < n + kLongCopy (blanks past n), and list gets the positions of
// the mnemonic bytes; returns how many there are. list must have room for
// 8 entries past that.
RENDER_AVX2 int classify(const quint8* in, int n, char16_t* scratch, quint16* list) {
    const Constants k = constants();
    int count = 0;
    for (int g = 0; g < n + kLongCopy; g += 2 * kGroup) {
        const __m256i v0 = loadGroup(in, n, g), v1 = loadGroup(in, n, g + kGroup);
        widen(k, v0, scratch + g);
        widen(k, v1, scratch + g + kGroup);
        // Past n only blanks, which have no mnemonics.
        const unsigned m0 = mnemonicMask(k, v0), m1 = mnemonicMask(k, v1);
        quint64 mask = quint64(m1) << 32 | m0;
        if (!mask) continue;
        const int found = int(_mm_popcnt_u64(mask));
        if (found <= 4) {
            // Sparse, as in text: each position on its own (tzcnt of 0 is
            // 64, written past the count and overwritten).
            quint16* at = list + count;
            for (int i = 0; i < 4; ++i) {
                at[i] = quint16(g + int(_tzcnt_u64(mask)));
                mask = _blsr_u64(mask);
            }
            count += found;
        } else {
            count = listPositions(list, count, g, m0);
            count = listPositions(list, count, g + kGroup, m1);
        }
    }
    return count;
}

template <int Units> RENDER_AVX2 inline void copyUnits(char16_t* out, const char16_t* src) {
    for (int k = 0; k < Units; k += 16)
        store32(out + k, load32(src + k));
}

// Pass two: the rendering of the n bytes at in, from what classify found.
// Runs up to Copy units go out in one straight copy; Copy is chosen from the
// mean run so that longer ones, which cost a loop, stay rare. Writes up to
// Copy units past the returned end.
template <int Copy>
RENDER_AVX2 char16_t* expand(const quint8* in, int n, const char16_t* scratch, const quint16* list,
                             int count, char16_t* out) {
    const char16_t* src = scratch; // first character not yet copied
    for (int i = 0; i < count; ++i) {
        const unsigned at = list[i];
        const qsizetype run = scratch + at - src;
        copyUnits<Copy>(out, src);
        for (qsizetype k = Copy; k < run; k += Copy) // long runs only
            copyUnits<Copy>(out + k, src + k);
        out += run;
        const Entry& e = kTable[in[at]];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(&e)));
        out += e.len;
        src = scratch + at + 1;
    }
    const qsizetype run = scratch + n - src;
    for (qsizetype k = 0; k < run; k += kCopy)
        copyUnits<kCopy>(out + k, src + k);
    return out + run;
}

} // namespace

RENDER_AVX2 qsizetype renderAvx2(QString& text, qsizetype used, const quint8* begin,
                                 const quint8* end) {
    // classify writes whole pairs of groups, the last one starting below
    // n + kLongCopy, and up to 8 list entries past the count.
    static_assert(kLongCopy == 2 * kGroup && kSegment % kLongCopy == 0);
    alignas(32) char16_t scratch[kSegment + kLongCopy];
    quint16 list[kSegment + 8];
    while (begin != end) {
        const int n = int(std::min<qsizetype>(end - begin, kSegment));
        const int count = classify(begin, n, scratch, list);
        // Each mnemonic adds at most four units to its byte's one.
        char16_t* out = reserveUnits(text, used, n + (kLongest - 1) * count + kSlack);
        const char16_t* stop = count * kCopy < n
                                   ? expand<kLongCopy>(begin, n, scratch, list, count, out)
                                   : expand<kCopy>(begin, n, scratch, list, count, out);
        used += stop - out;
        begin += n;
    }
    return used;
}

} // namespace render
