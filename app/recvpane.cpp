#include "recvpane.h"

#include <QTextCursor>

RecvPane::RecvPane(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab leaves the pane, as in every other field of the window.
    setTabChangesFocus(true);
    // The line can fill the pane with megabytes; an undo history of every
    // block would keep growing with it.
    setUndoRedoEnabled(false);
}

void RecvPane::putData(const QString& text) {
    if (text.isEmpty()) return;
    // Copies of the caret share its position, so keep the numbers.
    const QTextCursor before = textCursor();
    const int anchor = before.anchor();
    const int position = before.position();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    // Only a caret or selection end that sat at the very end moves with the
    // insertion; put it back where the operator left it.
    const QTextCursor moved = textCursor();
    if (moved.position() == position && moved.anchor() == anchor) return;
    QTextCursor restored(document());
    restored.setPosition(anchor);
    restored.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(restored);
}

void RecvPane::clearPane() {
    clear();
}

// toPlainText() would turn a received A0 byte (no-break space) into a blank;
// the raw text keeps every character and only the operator's own line
// breaks (paragraph and line separators inside the document) become \n.
QString RecvPane::text() const {
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, u'\n');
    raw.replace(QChar::LineSeparator, u'\n');
    return raw;
}
