// Rendering 4 KB blocks beside QString::fromLatin1 of the same bytes, the
// cheapest conversion that still allocates a QString per block. Both run in
// the same process, interleaved, so the ratio survives a noisy machine; every
// figure is the median over several runs. One figure a line: name value unit.
//
// Beside them, on x86-64 with AVX2, a floor: the stores that a rendering
// which widens every byte and drops in each mnemonic cannot avoid, timed the
// same way. It allocates the output, widens every byte into it and makes one
// 16-byte store for each mnemonic at a place worked out before the clock
// starts; it finds nothing, looks nothing up and copies no run. What a ratio
// of 3 leaves above this floor, per mnemonic, is the time a rendering would
// have for everything else a mnemonic costs.
#include "render.h"
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr int kBlockSize = 4096;
constexpr int kBlocks = 64; // 256 KB in all: cache-warm, as a live stream is
constexpr int kRounds = 16; // passes over the blocks per timed run
constexpr int kRuns = 15;

using Clock = std::chrono::steady_clock;

// Keeps the results alive so that no conversion can be optimised away.
volatile qsizetype gSink = 0;

std::vector<QByteArray> makeBlocks(std::uint32_t seed, int low, int high) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(low, high);
    std::vector<QByteArray> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        QByteArray block(kBlockSize, Qt::Uninitialized);
        for (char& c : block)
            c = char(quint8(byte(rng)));
        blocks.push_back(block);
    }
    return blocks;
}

// What a device more likely sends: lines of 20 to 79 printable characters,
// each ended by CR LF.
std::vector<QByteArray> makeTextBlocks(std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> line(20, 79), byte(0x20, 0x7E);
    std::vector<QByteArray> blocks;
    QByteArray stream;
    while (stream.size() < kBlocks * kBlockSize) {
        for (int n = line(rng); n > 0; --n)
            stream.append(char(byte(rng)));
        stream.append("\r\n");
    }
    for (int i = 0; i < kBlocks; ++i)
        blocks.push_back(stream.mid(qsizetype(i) * kBlockSize, kBlockSize));
    return blocks;
}

// Nanoseconds per block for one run.
template <typename Convert> double timeRun(const std::vector<QByteArray>& blocks, Convert convert) {
    qsizetype sink = 0;
    const auto start = Clock::now();
    for (int round = 0; round < kRounds; ++round)
        for (const QByteArray& block : blocks) {
            const QString text = convert(block);
            sink += text.size() + text.back().unicode();
        }
    const auto stop = Clock::now();
    gSink = gSink + sink;
    return std::chrono::duration<double, std::nano>(stop - start).count() /
           double(kRounds * kBlocks);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString latin1(const QByteArray& block) {
    return QString::fromLatin1(block);
}

// Times for convert and fromLatin1 over the same blocks, one pair a run.
struct Timings {
    std::vector<double> own, latin1;
};

template <typename Convert>
Timings sideBySide(const std::vector<QByteArray>& blocks, Convert convert) {
    timeRun(blocks, convert); // warm caches and the allocator
    timeRun(blocks, latin1);
    Timings t;
    for (int run = 0; run < kRuns; ++run) {
        // Alternate which goes first so neither always inherits a warm state.
        if (run % 2) {
            t.own.push_back(timeRun(blocks, convert));
            t.latin1.push_back(timeRun(blocks, latin1));
        } else {
            t.latin1.push_back(timeRun(blocks, latin1));
            t.own.push_back(timeRun(blocks, convert));
        }
    }
    return t;
}

#if defined(__x86_64__)
// Where each mnemonic of a block starts in its rendering, and that
// rendering's length.
struct Places {
    std::vector<quint32> at;
    qsizetype length = 0;
};

std::vector<Places> placesOf(const std::vector<QByteArray>& blocks) {
    qsizetype length[256];
    for (int b = 0; b < 256; ++b) {
        const char c = char(b);
        RecvState state;
        length[b] = renderBlock(QByteArrayView(&c, 1), state).text.size();
    }
    std::vector<Places> all;
    for (const QByteArray& block : blocks) {
        Places p;
        for (const char c : block) {
            const qsizetype n = length[quint8(c)];
            if (n > 1) p.at.push_back(quint32(p.length));
            p.length += n;
        }
        all.push_back(std::move(p));
    }
    return all;
}

// The same instructions as the rendering's AVX2 path uses to widen.
__attribute__((target("avx2"))) QString storesOnly(const QByteArray& block, const Places& places) {
    constexpr qsizetype kSlack = 8; // a whole store past the last mnemonic
    QString text(places.length + kSlack, Qt::Uninitialized);
    char16_t* const out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const quint8*>(block.data());
    const qsizetype size = block.size();
    for (qsizetype i = 0; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_cvtepu8_epi16(v));
    }
    const __m128i mnemonic = _mm_set1_epi16(short('['));
    const quint32* at = places.at.data();
    const std::size_t count = places.at.size();
    for (std::size_t i = 0; i < count; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at[i]), mnemonic);
    text.truncate(places.length);
    return text;
}

// The floor beside fromLatin1, and what a ratio of 3 leaves per mnemonic.
void compareFloor(const char* name, const std::vector<QByteArray>& blocks) {
    const std::vector<Places> places = placesOf(blocks);
    std::size_t mnemonics = 0;
    for (const Places& p : places)
        mnemonics += p.at.size();
    const double perBlock = double(mnemonics) / double(places.size());
    const auto floor = [&](const QByteArray& b) {
        return storesOnly(b, places[std::size_t(&b - blocks.data())]);
    };
    const Timings t = sideBySide(blocks, floor);
    std::vector<double> ratio, left;
    for (int run = 0; run < kRuns; ++run) {
        ratio.push_back(t.own[run] / t.latin1[run]);
        left.push_back((3 * t.latin1[run] - t.own[run]) / perBlock);
    }
    std::printf("mnemonics_4k_%s %.0f mnemonics\n", name, perBlock);
    std::printf("store_floor_4k_%s %.0f ns\n", name, median(t.own));
    std::printf("store_floor_ratio_%s %.2f x\n", name, median(ratio));
    if (mnemonics > 0) std::printf("left_at_ratio_3_%s %.2f ns/mnemonic\n", name, median(left));
}
#endif

void compare(const char* name, const std::vector<QByteArray>& blocks) {
    RecvState state; // carried across blocks, as the window does
    const auto render = [&state](const QByteArray& b) { return renderBlock(b, state).text; };
    const Timings t = sideBySide(blocks, render);
    std::vector<double> ratio;
    for (int run = 0; run < kRuns; ++run)
        ratio.push_back(t.own[run] / t.latin1[run]);
    std::printf("render_4k_%s %.0f ns\n", name, median(t.own));
    std::printf("fromlatin1_4k_%s %.0f ns\n", name, median(t.latin1));
    std::printf("render_ratio_%s %.2f x\n", name, median(ratio));
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) compareFloor(name, blocks);
#endif
}

} // namespace

int main() {
    compare("random", makeBlocks(0x5EED, 0, 255));
    compare("ascii", makeBlocks(0xA5C11, 0x20, 0x7E));
    compare("text", makeTextBlocks(0x7E47));
    return gSink == -1; // never: only so the sink is read
}
