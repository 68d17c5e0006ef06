// Feeds arbitrary bytes to the renderer as a run of blocks, carrying the
// state across them as the window does. Checks what may reach the pane, the
// state each block leaves, and that the block shows as its bytes do alone.
#include "render.h"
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

// The block's text is its bytes' texts, each rendered alone, joined; the
// consumed ACK (at skip) shows nothing.
void compareBytewise(const QByteArray& block, const QString& text, qsizetype skip) {
    QString joined;
    for (qsizetype i = 0; i < block.size(); ++i) {
        if (i == skip) continue;
        RecvState alone;
        joined += renderBlock(QByteArrayView(block).sliced(i, 1), alone).text;
    }
    check(joined == text);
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
    // makes long blocks from short inputs.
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
        qsizetype consumedAt = -1;
        for (qsizetype i = 0; i < block.size(); ++i) {
            const auto b = quint8(block[i]);
            if (b == 0x06 && before.ackwait == 1 && !consumed) {
                consumed = true;
                consumedAt = i;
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
        compareBytewise(block, out.text, consumedAt);
    }
    return 0;
}
