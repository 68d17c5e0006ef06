// Rendering 4 KB blocks beside QString::fromLatin1 of the same bytes, the
// cheapest conversion that still allocates a QString per block. Both run in
// the same process, interleaved, so the ratio survives a noisy machine; every
// figure is the median over several runs. The ratio is for information: at
// the device's pace a 4 KB block comes every 4 s, and the pane, not the
// rendering, bounds unpaced input. One figure a line: name value unit.
// It takes well under a second: --small, which the suite gives every
// benchmark, changes nothing.
#include "render.h"
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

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
}

} // namespace

int main() {
    compare("random", makeBlocks(0x5EED, 0, 255));
    compare("ascii", makeBlocks(0xA5C11, 0x20, 0x7E));
    compare("text", makeTextBlocks(0x7E47));
    return gSink == -1; // never: only so the sink is read
}
