// Feeds arbitrary bytes to the renderer as a run of blocks, carrying the
// state across them as the window does. Checks what may reach the pane, the
// state each block leaves, and that every rendering loop this processor can
// run gives the same text.
#include "render.h"
#include "render_kernels.h"
#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Units a byte renders as: one character, or its bracketed mnemonic.
qsizetype unitsOf(quint8 b) {
    static const quint8 twoLetters[] = {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                        0x0F, 0x19, 0x1C, 0x1D, 0x1E, 0x1F};
    if (b >= 0x20 && b != 0x7F) return 1;
    return std::memchr(twoLetters, b, sizeof twoLetters) ? 4 : 5;
}

void check(bool ok) {
    if (!ok) std::abort();
}

// Every kernel renders the bytes alike.
void compareKernels(const QByteArray& block) {
    const auto* begin = reinterpret_cast<const quint8*>(block.constData());
    const auto* end = begin + block.size();
    QString first;
    const qsizetype length = render::renderScalar(first, 0, begin, end);
    for (const render::NamedKernel& k : render::usableKernels()) {
        QString text;
        const qsizetype used = k.kernel(text, 0, begin, end);
        check(used == length &&
              std::memcmp(text.constData(), first.constData(), std::size_t(used) * 2) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RecvState state;
    // The first byte seeds the handshake state; the rest is cut into blocks.
    if (size > 0) {
        state.ackwait = data[0] & 1;
        state.searchport = data[0] >> 4;
        ++data;
        --size;
    }
    // Each block: a length byte, a repeat byte, then the bytes; the repeat
    // reaches the vector loops' segment edges from short inputs.
    while (size >= 2) {
        const size_t len = std::min<size_t>(1 + data[0] % 128, size - 2);
        const int repeat = data[1] < 240 ? 1 : 1 + (data[1] - 240) * 8;
        const QByteArray piece(reinterpret_cast<const char*>(data + 2), qsizetype(len));
        data += 2 + len;
        size -= 2 + len;
        const QByteArray block = piece.repeated(repeat);

        const RecvState before = state;
        const Rendered out = renderBlock(block, state);

        qsizetype units = 0;
        qint16 crflag = before.crflag;
        bool consumed = false;
        for (char c : block) {
            const auto b = quint8(c);
            if (b == 0x06 && before.ackwait == 1 && !consumed) {
                consumed = true;
                continue;
            }
            units += unitsOf(b);
            if (b == 0x0D) crflag = 1;
            if (unitsOf(b) == 1) crflag = 0;
        }
        for (QChar c : out.text)
            check(c.unicode() >= 0x20 && c.unicode() != 0x7F);
        check(out.text.size() == units);
        check(out.clearFirst == (before.crflag == 1));
        check(state.crflag == crflag);
        check(bool(out.status) == consumed);
        check(state.ackwait == (consumed ? 0 : before.ackwait));
        compareKernels(block);
    }
    return 0;
}
