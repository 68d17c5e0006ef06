#pragma once
// A long paragraph held as one text block per wrapped line. A paragraph of
// megabytes in one block is laid out again whole at every change; one block
// per line keeps each change to the lines it touches. Every block boundary
// is a soft one, where the paragraph only wraps: it adds nothing to the
// text. A line break that belongs to the text is a line separator inside a
// block, and the line after it stays in that block (a block that ended in
// one would show an empty line). The lines are the ones the document's own
// layout makes of the paragraph, and greedy wrapping starts again the same
// way at every line start, so the split document looks exactly like the one
// paragraph, provided no letter's width depends on the letter after it and
// the last line starts where no break depends on the text before it
// (splitLines sees to that). Written against Qt 6.4.2's text layout (Debian
// 12); tst_recvpane compares the lines with a plain one-block box's.
#include <QString>
#include <QTextBlock>

class QTextCursor;
class QTextDocument;

namespace softwrap {

// Splits block where the document now wraps it; returns the last part.
// Call it inside an edit block of cursor.
QTextBlock splitLines(QTextCursor& cursor, QTextBlock block);

// Wraps the lines from block on again after a change or a new width: each
// line is joined with the next and split where the two now wrap. Starts at
// the line before block, which may now take more. Stops at the first line
// that starts where it started before and after changedUntil (the rest are
// as they were); with no changedUntil it goes to the end. Returns the last
// block it wrapped. Call it inside an edit block of cursor.
QTextBlock rewrap(QTextCursor& cursor, QTextBlock block, const QTextCursor* changedUntil);

// The text between two positions of the document, without the block
// boundaries; each line separator becomes lineEnd.
QString text(const QTextDocument& document, int from, int to, const QString& lineEnd);

// The position to act on instead of one that sits at a block boundary:
// the nearest one backward or forward that is not beside a soft boundary.
int pastBoundary(const QTextDocument& document, int position, bool backward);

} // namespace softwrap
