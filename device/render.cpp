#include "render.h"
#include "fixedtexts.h"
#include "render_table.h"
#include <cstring>

namespace {

using render::Kind;
using render::kTable;

constexpr quint8 kAck = 0x06;

// Appends the rendering of [begin, end) to text, one table entry a byte.
// Each entry is copied at its longest and the cursor moved by its length:
// with room for the longest per byte, no copy can pass the end of the room,
// and what it writes past an entry the next one overwrites or the truncate
// drops.
void appendRendering(QString& text, const quint8* begin, const quint8* end) {
    const qsizetype used = text.size();
    text.resize(used + (end - begin) * render::kLongest);
    char16_t* const start = reinterpret_cast<char16_t*>(text.data()) + used;
    char16_t* out = start;
    for (const quint8* p = begin; p != end; ++p) {
        const render::Entry& e = kTable[*p];
        std::memcpy(out, e.units, render::kLongest * sizeof(char16_t));
        out += e.len;
    }
    text.truncate(used + (out - start));
}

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

    const quint8* rest = begin;
    if (state.ackwait == 1 && !block.isEmpty()) {
        if (const void* hit = std::memchr(begin, kAck, std::size_t(block.size()))) {
            const auto* ack = static_cast<const quint8*>(hit);
            appendRendering(r.text, begin, ack);
            // The first ACK confirms the search instead of showing.
            state.ackwait = 0;
            r.status = connectedText(state.searchport);
            rest = ack + 1;
        }
    }
    appendRendering(r.text, rest, end);

    state.crflag = crflagAfter(begin, end, state.crflag);
    return r;
}

QChar byteChar(unsigned char byte) {
    const render::Entry& e = kTable[byte];
    return e.kind == Kind::Char ? QChar(e.units[0]) : QChar(QChar::ReplacementCharacter);
}

qsizetype insideRendering(QStringView text, qsizetype at) {
    for (qsizetype start = at - 1; start >= 0 && start > at - render::kLongest; --start) {
        if (text[start] != u'[') continue;
        for (int b = 0; b < 0x80; ++b) {
            const render::Entry& e = kTable[b];
            if (e.kind == Kind::Char || start + e.len <= at) continue;
            const QStringView units(e.units, e.len);
            if (text.sliced(start).startsWith(units)) return start + e.len - at;
        }
    }
    return 0;
}

QString connectedText(qint16 port) {
    return QString::fromUtf8(kConnectedPrefix) + QString::number(port);
}
