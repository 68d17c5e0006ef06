#include "recvpane.h"

#include "panebound.h"
#include "render.h"
#include "softwrap.h"
#include "report.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <utility>

namespace {
// Received text goes in this much at a time: a line with nowhere to break
// costs the layout time in the square of its length, so no piece is long.
constexpr qsizetype kPiece = 2048;

const QString kLineSeparator = QString(QChar(QChar::LineSeparator));

// Before the pane has its width nothing wraps, and the last line would grow
// without end; it is cut all the same. The width, when it comes, wraps
// everything anew.
void cutUnwrapped(QTextCursor& cursor, const QTextBlock& last) {
    if (last.length() <= 2 * kPiece) return;
    const QString text = last.text();
    qsizetype cut = text.size() - kPiece;
    if (text[cut - 1].isHighSurrogate()) --cut;
    cursor.setPosition(last.position() + int(cut));
    cursor.insertBlock();
}

// The plain text layout finds the last block a change touched from where it
// began plus the characters removed and added together, a place past the end
// of the text once more is removed than added. It then lays out every block
// after it and repaints the whole pane; emptying a pane that holds one short
// line, as every answer does, would redraw all of it. Told only the span the
// change left in the text, it lays out and repaints just the blocks there; a
// change that adds or removes blocks still repaints the whole pane.
// This leans on how QPlainTextDocumentLayout reads its arguments, as read
// and tried in Qt 6.4.2 (Debian 12's qt6-base-dev 6.4.2+dfsg-10); after a
// Qt upgrade, tst_recvpane says whether it still holds: the line breaks
// beside a plain one-block box (wrapsAsOneParagraphAtWidths and the other
// comparisons) and what the screen shows after an emptying
// (emptyingRepaintsWhatChanged).
class PaneLayout : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

protected:
    void documentChanged(int from, int removed, int added) override {
        // One removed character stands for the block where a removal closed.
        QPlainTextDocumentLayout::documentChanged(from, added > 0 ? 0 : std::min(removed, 1),
                                                  added);
    }
};
} // namespace

RecvPane::RecvPane(QWidget* parent) : QPlainTextEdit(parent) {
    auto* doc = new QTextDocument(this);
    doc->setDocumentLayout(new PaneLayout(doc));
    setDocument(doc);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab leaves the pane, as in every other field of the window.
    setTabChangesFocus(true);
    // The line can fill the pane with megabytes; an undo history of every
    // block would keep growing with it.
    setUndoRedoEnabled(false);
    // Drawn letter by letter, as a plain text box draws: kerned, the last
    // letter of a line would stand by the first of the next, and where a line
    // ends would depend on a letter its block does not hold.
    QFont plain = font();
    plain.setKerning(false);
    plain.setStyleStrategy(QFont::PreferNoShaping);
    setFont(plain);
    connect(document(), &QTextDocument::contentsChange, this, &RecvPane::edited);
    frame_.setSingleShot(true);
    frame_.setTimerType(Qt::PreciseTimer);
    connect(&frame_, &QTimer::timeout, this, &RecvPane::applyPending);
}

void RecvPane::putData(const QString& text) {
    applyPending();
    insertReceived(text);
}

void RecvPane::clearPane() {
    applyPending();
    emptyPane();
}

void RecvPane::queueData(const QString& text) {
    if (text.isEmpty()) return;
    pendingText_ += text;
    // More than the pane holds goes in at once: kept waiting it would only
    // take memory, however long the frame is held up.
    if (pendingText_.size() > kMaxChars) {
        applyPending();
        return;
    }
    schedulePending();
}

// Emptying drops what was queued before it: that text would be gone at once.
void RecvPane::queueClear() {
    pendingClear_ = true;
    pendingText_.clear();
    schedulePending();
}

void RecvPane::schedulePending() {
    const qint64 sinceNs = lastApplied_.isValid() ? lastApplied_.nsecsElapsed() : -1;
    const qint64 frameNs = qint64(kFrameMs) * 1000000;
    // Quiet, or a frame has passed: as soon as the handler that queued it
    // returns, so that a lone answer is not held back and its emptying and
    // text go in together; in a stream the change rides on the wake-up the
    // byte brought instead of waking the program once more.
    if (sinceNs < 0 || sinceNs >= frameNs) {
        if (!frame_.isActive() || frame_.remainingTime() > 0) frame_.start(0);
        return;
    }
    // Not yet: the first block after the frame applies it; the timer is for
    // a line that falls silent before then.
    if (!frame_.isActive()) frame_.start(int((frameNs - sinceNs + 999999) / 1000000) + kSlackMs);
}

bool RecvPane::applyPending() {
    frame_.stop();
    if (!hasPending()) return false;
    lastApplied_.start();
    const bool clearFirst = std::exchange(pendingClear_, false);
    const QString text = std::exchange(pendingText_, QString());
    insertReceived(text, clearFirst);
    return true;
}

// With emptyFirst the pane is emptied in the same edit, so that the two are
// laid out and drawn once.
void RecvPane::insertReceived(const QString& text, bool emptyFirst) {
    if (text.isEmpty()) {
        if (emptyFirst) emptyPane();
        return;
    }
    QTextDocument* doc = document();
    const QScopedValueRollback own(ownChange_, true);
    QTextCursor at(doc);
    at.beginEditBlock();
    if (emptyFirst) emptyPane();
    const int end = doc->characterCount() - 1;
    const QTextCursor caret = textCursor();
    const bool anchorAtEnd = caret.anchor() == end;
    const bool positionAtEnd = caret.position() == end;
    // Stays before the new text and moves with the splits in front of it.
    QTextCursor oldEnd(doc);
    oldEnd.setPosition(end);
    oldEnd.setKeepPositionOnInsert(true);
    // A composition in progress is drawn in its block; leave that block whole.
    const bool split = !composing() || caret.block() != doc->lastBlock();

    const int top = verticalScrollBar()->value();
    int linesDropped = 0;
    for (qsizetype done = 0; done < text.size();) {
        qsizetype n = std::min(kPiece, text.size() - done);
        if (done + n < text.size() && text[done + n - 1].isHighSurrogate()) ++n;
        at.movePosition(QTextCursor::End);
        at.insertText(text.sliced(done, n));
        if (split) cutUnwrapped(at, softwrap::splitLines(at, doc->lastBlock()));
        dropOldest(at, &linesDropped);
        done += n;
    }
    at.endEditBlock();
    // The lines on show stay on show; the view goes to the top when they went.
    if (linesDropped > 0) verticalScrollBar()->setValue(std::max(0, top - linesDropped));

    // Only a caret or selection end that sat at the very end moves with the
    // insertion; put it back where the operator left it.
    if (!anchorAtEnd && !positionAtEnd) return;
    const QTextCursor moved = textCursor();
    QTextCursor restored(doc);
    restored.setPosition(anchorAtEnd ? oldEnd.position() : moved.anchor());
    restored.setPosition(positionAtEnd ? oldEnd.position() : moved.position(),
                         QTextCursor::KeepAnchor);
    setTextCursor(restored);
}

// Past the limit the oldest lines go until kKeepChars are left: whole
// lines, so that the rest wraps as it did, never ending inside a mnemonic
// (panebound.h), and a quarter of the limit at a time, so that a stream
// pays for the cut once in a long while. The last line stays, whatever its
// length.
void RecvPane::dropOldest(QTextCursor& cursor, int* linesDropped) {
    QTextDocument* doc = document();
    const qsizetype chars = doc->characterCount() - doc->blockCount(); // without the boundaries
    if (chars <= kMaxChars) return;
    const panebound::Cut cut = panebound::oldestLines(*doc, chars - kKeepChars, kMaxChars / 16);
    if (cut.position == 0) return;
    *linesDropped += cut.lines;
    cursor.setPosition(0);
    cursor.setPosition(cut.position, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // The document frees what it removed only when an edit ends, and then
    // only when its text buffer is nearly full: an edit that went on through
    // megabytes of a flood would let the buffer grow to many times the pane.
    cursor.endEditBlock();
    cursor.beginEditBlock();
    noteDropped(cut.chars);
}

// The first characters dropped are said on standard error, once.
void RecvPane::noteDropped(qsizetype chars) {
    if (dropped_ == 0) {
        const QString why = tr("the receive pane passed %1 characters; from now on its oldest "
                               "lines are dropped as more comes, and a capture holds what the "
                               "pane holds")
                                .arg(kMaxChars);
        report(why);
    }
    dropped_ += chars;
}

// Removes the text rather than resetting the document, which would build it
// and its layout anew and repaint the whole pane; caret and selection go to
// the start either way.
void RecvPane::emptyPane() {
    const QScopedValueRollback own(ownChange_, true);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.removeSelectedText();
    editedFrom_ = editedTo_ = QTextCursor();
}

// The raw text: toPlainText() would turn a received A0 byte (no-break space)
// into a blank. What is queued belongs to it already.
QString RecvPane::text() {
    applyPending();
    return softwrap::text(*document(), 0, document()->characterCount() - 1, QStringLiteral("\r\n"));
}

// Copy and drag carry the text as the operator sees it, the wrap points left
// out, line breaks as the clipboard has them. What is queued is left queued:
// it goes in after a selection that ends at the end, so it can only take
// from the text selected (emptying the pane, or the bound's cut), and the
// text on the screen is the text that was selected.
QMimeData* RecvPane::createMimeDataFromSelection() const {
    const QTextCursor c = textCursor();
    auto* data = new QMimeData;
    data->setText(
        softwrap::text(*document(), c.selectionStart(), c.selectionEnd(), QStringLiteral("\n")));
    return data;
}

void RecvPane::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly() || !source || !source->hasText()) return;
    QString text = source->text();
    // Of more than the pane holds only the end could stay; the rest would
    // only be laid out to be dropped.
    if (text.size() > kMaxChars) {
        qsizetype cut = text.size() - kMaxChars;
        if (text[cut].isLowSurrogate()) ++cut;
        cut += insideRendering(text, cut);
        text.remove(0, cut);
        noteDropped(cut);
    }
    text.replace(QStringLiteral("\r\n"), kLineSeparator);
    for (QChar lineEnd : {QChar(u'\r'), QChar(u'\n'), QChar(QChar::ParagraphSeparator)})
        text.replace(lineEnd, kLineSeparator);
    insertTyped(text);
}

namespace {
// What the operator does to the pane, or asks of it: it acts on the pane
// with nothing pending.
bool operatorEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::InputMethodQuery:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        return true;
    default:
        return false;
    }
}
} // namespace

bool RecvPane::event(QEvent* event) {
    if (operatorEvent(event->type())) applyPending();
    return QPlainTextEdit::event(event);
}

bool RecvPane::viewportEvent(QEvent* event) {
    if (operatorEvent(event->type())) applyPending();
    return QPlainTextEdit::viewportEvent(event);
}

void RecvPane::keyPressEvent(QKeyEvent* event) {
    if (!isReadOnly()) {
        // A block boundary is only a wrap point, so the operator's line break
        // is a character of its own.
        if (event->matches(QKeySequence::InsertParagraphSeparator)) {
            insertTyped(kLineSeparator);
            event->accept();
            return;
        }
        // Between a wrapped line and the next there is no character: the
        // key acts on the one beyond, as in the one paragraph.
        const bool backspace =
            event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier);
        QTextCursor c = textCursor();
        if ((backspace || event->matches(QKeySequence::Delete)) && !c.hasSelection()) {
            const int p = softwrap::pastBoundary(*document(), c.position(), backspace);
            if (p != c.position()) {
                c.setPosition(p);
                setTextCursor(c);
            }
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Wrapped and bounded at once rather than after the event: pastes in a row
// would pile up first.
void RecvPane::insertTyped(const QString& text) {
    QTextCursor c = textCursor();
    c.insertText(text);
    setTextCursor(c);
    rewrapEdited();
    ensureCursorVisible();
}

// A new width or font wraps the paragraph at other points.
void RecvPane::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    if (event->oldSize().width() != event->size().width()) rewrapAll();
}

void RecvPane::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) rewrapAll();
}

// The operator's changes leave lines that no longer end where the
// paragraph wraps; they are put right once the change is over.
void RecvPane::edited(int from, int, int added) {
    if (ownChange_) return;
    QTextDocument* doc = document();
    const int last = doc->characterCount() - 1;
    const int to = std::min(from + added, last);
    from = std::min(from, last);
    if (editedFrom_.isNull()) {
        editedFrom_ = QTextCursor(doc);
        editedFrom_.setPosition(from);
        editedTo_ = QTextCursor(doc);
        editedTo_.setPosition(to);
    } else {
        if (from < editedFrom_.position()) editedFrom_.setPosition(from);
        if (to > editedTo_.position()) editedTo_.setPosition(to);
    }
    if (rewrapQueued_) return;
    rewrapQueued_ = true;
    QMetaObject::invokeMethod(this, &RecvPane::rewrapEdited, Qt::QueuedConnection);
}

void RecvPane::rewrapEdited() {
    rewrapQueued_ = false;
    // The commit that ends a composition is a change of its own.
    if (editedFrom_.isNull() || composing()) return;
    const QScopedValueRollback own(ownChange_, true);
    QTextDocument* doc = document();
    const int top = verticalScrollBar()->value();
    int linesDropped = 0;
    QTextCursor c(doc);
    c.beginEditBlock();
    softwrap::rewrap(c, doc->findBlock(editedFrom_.position()), &editedTo_);
    // What the operator adds is bounded as what the line brings.
    dropOldest(c, &linesDropped);
    c.endEditBlock();
    editedFrom_ = editedTo_ = QTextCursor();
    if (linesDropped > 0) verticalScrollBar()->setValue(std::max(0, top - linesDropped));
}

void RecvPane::rewrapAll() {
    QTextDocument* doc = document();
    if (doc->isEmpty()) return;
    const QScopedValueRollback own(ownChange_, true);
    QTextCursor c(doc);
    c.beginEditBlock();
    softwrap::rewrap(c, doc->firstBlock(), nullptr);
    c.endEditBlock();
}

bool RecvPane::composing() const {
    const QTextLayout* layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}
