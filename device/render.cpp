#include "render.h"
#include "render_kernels.h"
#include "render_table.h"
#include <cstring>

namespace render {
namespace {

constexpr qsizetype kSegment = 4096; // bytes per reservation
constexpr qsizetype kSlack = 8;      // units of a whole entry written past the end

} // namespace

qsizetype renderScalar(QString& text, qsizetype used, const quint8* begin, const quint8* end) {
    while (begin != end) {
        const quint8* stop = begin + std::min<qsizetype>(end - begin, kSegment);
        char16_t* const start = reserveUnits(text, used, (stop - begin) * kLongest + kSlack);
        char16_t* out = start;
        for (const quint8* p = begin; p != stop; ++p) {
            const Entry& e = kTable[*p];
            std::memcpy(out, &e, sizeof e); // whole entry: the tail lands in the slack
            out += e.len;
        }
        used += out - start;
        begin = stop;
    }
    return used;
}

#if defined(__x86_64__)
static bool haveAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
}
#endif

std::span<const NamedKernel> usableKernels() {
    static const NamedKernel all[] = {
        {"scalar", renderScalar},
#if defined(__x86_64__)
        {"avx2", renderAvx2},
#endif
    };
#if defined(__x86_64__)
    static const std::size_t usable = haveAvx2() ? 2 : 1;
#else
    static const std::size_t usable = 1;
#endif
    return {all, usable};
}

} // namespace render

namespace {

using render::Kind;
using render::kTable;

constexpr quint8 kAck = 0x06;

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
    static const render::Kernel kernel = render::usableKernels().back().kernel;
    Rendered r;
    r.clearFirst = state.crflag == 1;

    const auto* begin = reinterpret_cast<const quint8*>(block.data());
    const auto* end = begin + block.size();

    qsizetype used = 0;
    const quint8* rest = begin;
    if (state.ackwait == 1 && !block.isEmpty()) {
        if (const void* hit = std::memchr(begin, kAck, std::size_t(block.size()))) {
            const auto* ack = static_cast<const quint8*>(hit);
            used = kernel(r.text, used, begin, ack);
            // The first ACK confirms the search instead of showing.
            state.ackwait = 0;
            r.status = connectedText(state.searchport);
            rest = ack + 1;
        }
    }
    used = kernel(r.text, used, rest, end);
    r.text.truncate(used);

    state.crflag = crflagAfter(begin, end, state.crflag);
    return r;
}

QChar byteChar(unsigned char byte) {
    const render::Entry& e = kTable[byte];
    return e.kind == Kind::Char ? QChar(e.units[0]) : QChar(QChar::ReplacementCharacter);
}

QString connectedText(qint16 port) {
    return QStringLiteral("QARN-5RSU 연결된 포트 COM") + QString::number(port);
}
