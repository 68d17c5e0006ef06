#include "panebound.h"

#include "render.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace panebound {
namespace {

// All that insideRendering reads either side: a mnemonic's length less one.
constexpr int kSide = 4;

// The text either side of a position, block boundaries left out; *at gets
// where the position falls in it.
QString around(const QTextDocument& document, int position, qsizetype* at) {
    QString before;
    QString after;
    for (int p = position - 1; p >= 0 && before.size() < kSide; --p)
        if (const QChar c = document.characterAt(p); c != QChar::ParagraphSeparator)
            before.prepend(c);
    const int end = document.characterCount() - 1;
    for (int p = position; p < end && after.size() < kSide; ++p)
        if (const QChar c = document.characterAt(p); c != QChar::ParagraphSeparator) after += c;
    *at = before.size();
    return before + after;
}

qsizetype inside(const QTextDocument& document, int position) {
    qsizetype at = 0;
    const QString text = around(document, position, &at);
    return insideRendering(text, at);
}

// Moves cut on by chars characters of text; a line it passes goes whole.
void moveOn(const QTextDocument& document, Cut* cut, qsizetype chars) {
    for (QTextBlock b = document.findBlock(cut->position); chars > 0 && b.isValid();) {
        const int room = b.position() + b.length() - 1 - cut->position;
        if (chars < room || !b.next().isValid()) {
            const int n = int(std::min<qsizetype>(chars, room));
            cut->position += n;
            cut->chars += n;
            return;
        }
        chars -= room;
        cut->chars += room;
        cut->lines += b.lineCount();
        b = b.next();
        cut->position = b.position();
    }
}

// The last line start that does not fall inside a mnemonic; total holds
// the whole text's characters and lines.
Cut lastLine(const QTextDocument& document, Cut total) {
    Cut at = total;
    for (QTextBlock b = document.lastBlock(); b.isValid(); b = b.previous()) {
        const int length = b.length() - 1;
        at.chars -= length;
        at.lines -= b.lineCount();
        const QString text = b.text();
        for (int i = length - 2; i >= 0; --i) {
            if (text[i] != QChar::LineSeparator) continue;
            const int lines = int(QStringView(text).first(i + 1).count(QChar::LineSeparator));
            return Cut{b.position() + i + 1, at.chars + i + 1, at.lines + lines};
        }
        if (b.blockNumber() > 0 && inside(document, b.position()) == 0)
            return Cut{b.position(), at.chars, at.lines};
    }
    return Cut{};
}

} // namespace

Cut oldestLines(const QTextDocument& document, qsizetype atLeast, qsizetype reach) {
    Cut at; // the start of each block in turn
    Cut first;
    for (QTextBlock b = document.firstBlock(); b.isValid(); b = b.next()) {
        at.position = b.position();
        if (at.chars >= atLeast && b.blockNumber() > 0) {
            if (first.position == 0) first = at;
            if (inside(document, at.position) == 0) return at;
        }
        // A line break ends a line inside the block; what follows it is no
        // part of a mnemonic.
        const int length = b.length() - 1;
        if (at.chars + length > atLeast) {
            const QString text = b.text();
            int lines = 0;
            for (int i = 0; i + 1 < length; ++i) {
                if (text[i] != QChar::LineSeparator) continue;
                ++lines;
                if (at.chars + i + 1 >= atLeast)
                    return Cut{at.position + i + 1, at.chars + i + 1, at.lines + lines};
            }
        }
        at.chars += length;
        at.lines += b.lineCount();
        if (first.position > 0 && at.chars > first.chars + reach) break;
    }
    if (first.position == 0) return lastLine(document, at);
    moveOn(document, &first, inside(document, first.position));
    return first;
}

} // namespace panebound
