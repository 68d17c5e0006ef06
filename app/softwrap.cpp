#include "softwrap.h"

#include <QAbstractTextDocumentLayout>
#include <QSignalBlocker>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVarLengthArray>
#include <algorithm>

namespace softwrap {
namespace {

// Where a line may break after a line start can depend on the text before
// it: ";1" may break after the ";", "6;1" may not (a number's run), nor may
// spaces after an opening bracket. Whether the text before changes a break
// in what follows, over as many characters either side as such a rule
// reaches in practice. Runs at every block the line brings: nothing here
// goes to the heap.
constexpr qsizetype kContext = 16;

// Where a line may break in text after from, up to its end (left out).
QVarLengthArray<int, kContext> breaks(QStringView text, qsizetype from) {
    uchar room[2 * kContext + 1];
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text.data(), text.size(), room,
                               sizeof room);
    finder.setPosition(from);
    QVarLengthArray<int, kContext> at;
    for (qsizetype p = finder.toNextBoundary(); p > 0 && p < text.size();
         p = finder.toNextBoundary())
        at.append(int(p - from));
    return at;
}

bool standsAlone(QStringView before, QStringView after) {
    before = before.last(std::min(before.size(), kContext));
    after = after.first(std::min(after.size(), kContext));
    if (before.isEmpty() || after.size() < 2) return true;
    QChar joined[2 * kContext];
    std::copy(before.begin(), before.end(), joined);
    std::copy(after.begin(), after.end(), joined + before.size());
    const QStringView both(joined, before.size() + after.size());
    return breaks(both, before.size()) == breaks(after, 0);
}

// Splits block at its line starts; lastStart gets where its last line began.
QTextBlock split(QTextCursor& cursor, QTextBlock block, int* lastStart) {
    QTextDocument* document = cursor.document();
    // Inside the edit block the layout has not heard of the change yet: lay
    // the block out now, the way the document will. Its size signals would
    // only make the pane measure a document that is still being changed.
    block.clearLayout();
    {
        const QSignalBlocker quiet(document->documentLayout());
        document->documentLayout()->blockBoundingRect(block);
    }
    const QTextLayout* layout = block.layout();
    const QString text = block.text();
    QVarLengthArray<int, 64> starts{0}; // of the parts
    QVarLengthArray<int, 64> lines{1};  // in each part
    for (int i = 1; i < layout->lineCount(); ++i) {
        const int start = layout->lineAt(i).textStart();
        // A block that ends in a line break would show an empty line after it.
        if (text[start - 1] == QChar::LineSeparator) {
            ++lines.back();
            continue;
        }
        starts.append(start);
        lines.append(1);
    }
    // Where a line ends can also depend on what follows it: a "/" at the end
    // of the text overhangs the width, one with blanks after it does not. A
    // line start that few characters follow yet may still move as the text
    // comes, so it stays in the last part, laid out again, until they came.
    constexpr qsizetype kLookAhead = 4;
    if (starts.size() > 1 && text.size() - starts.back() < kLookAhead) {
        lines[lines.size() - 2] += lines.back();
        starts.removeLast();
        lines.removeLast();
    }
    *lastStart = starts.back();
    const int base = block.position();
    QTextBlock last = block;
    // From the back, so the positions in front stay where they were.
    for (qsizetype i = starts.size() - 1; i > 0; --i) {
        cursor.setPosition(base + starts[i]);
        cursor.insertBlock();
        QTextBlock part = cursor.block();
        part.setLineCount(lines[i]); // as the layout will find when it gets to it
        if (i == starts.size() - 1) last = part;
    }
    block.setLineCount(lines[0]);
    return last;
}

} // namespace

QTextBlock splitLines(QTextCursor& cursor, QTextBlock block) {
    // A part that fits its line is laid out alone as one line, whatever the
    // text before it; the last one, laid out again as text comes, may have
    // to wrap, and then only where the one paragraph wraps. Where the text
    // before its start changes a break in it, it goes back to the line before
    // it, and the two are split where they wrap together.
    // The line before may have been split off where it does not stand alone
    // either, as a line that fits.
    for (QTextBlock previous = block.previous();
         previous.isValid() && !standsAlone(previous.text(), block.text());
         previous = block.previous()) {
        cursor.setPosition(block.position() - 1);
        cursor.deleteChar();
        block = previous;
    }
    int lastStart = 0;
    return split(cursor, block, &lastStart);
}

QTextBlock rewrap(QTextCursor& cursor, QTextBlock block, const QTextCursor* changedUntil) {
    if (block.previous().isValid()) block = block.previous();
    int joined = -1;        // where the line joined on last begins inside block
    bool unchanged = false; // and whether the change was all before it
    for (;;) {
        int lastStart = 0;
        const QTextBlock last = split(cursor, block, &lastStart);
        const QTextBlock next = last.next();
        if (!next.isValid()) return last;
        // An unchanged line that starts where it did before wraps as it did
        // before, and so does every line after it, unless a line break ends
        // the block and the next line has to come into it.
        const QString text = last.text();
        const bool brokenAtEnd = !text.isEmpty() && text.back() == QChar::LineSeparator;
        if (unchanged && lastStart == joined && !brokenAtEnd) return last;
        joined = last.length() - 1;
        unchanged = changedUntil && next.position() >= changedUntil->position();
        cursor.setPosition(next.position() - 1);
        cursor.deleteChar(); // the boundary: last now holds next's text too
        block = last;
    }
}

// Every block boundary is a wrap point, and the raw text has one paragraph
// separator at each: the text is the raw text without them.
QString text(const QTextDocument& document, int from, int to, const QString& lineEnd) {
    QString raw = document.toRawText();
    from = std::clamp(from, 0, int(raw.size()));
    to = std::clamp(to, from, int(raw.size()));
    if (from > 0 || to < raw.size()) raw = raw.sliced(from, to - from);
    raw.remove(QChar::ParagraphSeparator);
    if (raw.contains(QChar::LineSeparator)) raw.replace(QChar(QChar::LineSeparator), lineEnd);
    return raw;
}

int pastBoundary(const QTextDocument& document, int position, bool backward) {
    for (;;) {
        const QTextBlock b = document.findBlock(position);
        if (!b.isValid()) return position;
        if (backward) {
            if (position != b.position() || !b.previous().isValid()) return position;
            --position;
        } else {
            if (position != b.position() + b.length() - 1 || !b.next().isValid()) return position;
            ++position;
        }
    }
}

} // namespace softwrap
