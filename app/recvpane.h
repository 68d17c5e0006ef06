#pragma once
// The receive pane: what the device sends, appended as it comes, and what
// the operator types. Received text is added at the end without rewriting
// what is there and without moving the operator's caret or selection, and a
// block costs the same in a full pane as in an empty one: the one long
// paragraph is held one block per wrapped line (softwrap.h), so that only the
// last line is laid out again. Fill it through putData and read it through
// text(); the base class's setters would put block breaks into the text.
//
// What the line brings comes through queueData and queueClear: applied as
// soon as the event that queued it is handled when a frame has passed since
// the pane last changed, else with the first block after that (or a moment
// after the frame when the line falls silent), so that a byte-by-byte stream
// changes the document (and is laid out and painted) at most once a frame
// instead of once a byte, without waking the program for it. Nothing pending
// is ever seen stale: text(), putData, clearPane, and every key, mouse or
// menu event the pane gets apply it first; a copy carries the selection as
// the screen shows it.
//
// The pane holds at most kMaxChars characters, what the operator types and
// pastes included: past them the oldest lines go, whole and many at a time,
// and standard error says so once.
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

class RecvPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit RecvPane(QWidget* parent = nullptr);

    // Appends at the end; adds no line break (text holds none).
    void putData(const QString& text);
    void clearPane();
    // The same, paced to the display: right after the current event when a
    // frame has passed since the last change, else later, in order.
    void queueData(const QString& text);
    void queueClear();
    // Applies what is queued now; true when something was.
    bool applyPending();
    bool hasPending() const { return pendingClear_ || !pendingText_.isEmpty(); }
    // Everything put and typed, in order; a line break the operator typed
    // is CR LF, the line end of the capture file. Applies what is queued.
    QString text();

    // Characters dropped from the front since the pane was made.
    qint64 droppedChars() const { return dropped_; }

    static constexpr int kFrameMs = 12; // under a 60 Hz frame, with room to paint
    static constexpr int kSlackMs = 2;  // two bytes at 9600 baud
    // 1 Mi characters: 12 minutes or more of a line at 9600 baud that never
    // sends CR, with no command in between; a device's answer is tens.
    static constexpr qsizetype kMaxChars = qsizetype(1) << 20;
    // What a cut leaves: a quarter of the limit goes at once.
    static constexpr qsizetype kKeepChars = kMaxChars - kMaxChars / 4;

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void insertReceived(const QString& text, bool emptyFirst = false);
    void emptyPane();
    void dropOldest(QTextCursor& cursor, int* linesDropped);
    void noteDropped(qsizetype chars);
    void schedulePending();
    void insertTyped(const QString& text);
    void edited(int from, int removed, int added);
    void rewrapEdited();
    void rewrapAll();
    bool composing() const;

    bool ownChange_ = false;
    bool rewrapQueued_ = false;
    QTextCursor editedFrom_; // where the operator changed the text since the last rewrap
    QTextCursor editedTo_;

    bool pendingClear_ = false; // empty the pane before pendingText_
    QString pendingText_;
    QTimer frame_;              // applies what is pending: after the event, or a silent line's
    QElapsedTimer lastApplied_; // when the queue last changed the document
    qint64 dropped_ = 0;
};
