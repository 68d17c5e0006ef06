#pragma once
// The receive pane: what the device sends, appended as it comes, and what
// the operator types. Received text is added at the end without rewriting
// what is there and without moving the operator's caret or selection, and a
// block costs the same in a full pane as in an empty one: the one long
// paragraph is held one block per wrapped line (softwrap.h), so that only the
// last line is laid out again. Fill it through putData and read it through
// text(); the base class's setters would put block breaks into the text.
#include <QPlainTextEdit>
#include <QTextCursor>

class RecvPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit RecvPane(QWidget* parent = nullptr);

    // Appends at the end; adds no line break (text holds none).
    void putData(const QString& text);
    void clearPane();
    // Everything put and typed, in order; a line break the operator typed
    // is CR LF, the line end of the capture file.
    QString text() const;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void insertTyped(const QString& text);
    void edited(int from, int removed, int added);
    void rewrapEdited();
    void rewrapAll();
    bool composing() const;

    bool ownChange_ = false;
    bool rewrapQueued_ = false;
    QTextCursor editedFrom_; // where the operator changed the text since the last rewrap
    QTextCursor editedTo_;
};
