#pragma once
// The way to the session log from the window: Ctrl+L anywhere in it, and a
// checkable entry in the receive pane's context menu after the save entry,
// checked while recording. Starting asks for the file; starting and
// stopping are told on standard error, a refused file in a message too.
#include <QAction>
#include <functional>

class SessionLog;

class RecordAction : public QAction {
    Q_OBJECT
public:
    // askPath asks the operator for the log file; empty: cancelled. tell
    // shows a message and returns once it was read.
    RecordAction(QWidget* window, SessionLog& log, std::function<QString()> askPath,
                 std::function<void(const QString&)> tell);

    // Starts recording to path (--log, or the file asked for): false when
    // the file was refused, which standard error says.
    bool startAt(const QString& path, QString* why = nullptr);
    void setPathAsker(std::function<QString()> askPath) { askPath_ = std::move(askPath); }

private:
    void run();
    void sync();

    SessionLog& log_;
    std::function<QString()> askPath_;
    std::function<void(const QString&)> tell_;
};

// The menu entry's text, with its mnemonic ("&Record session…").
QString recordEntryText();
// The file dialog's way of asking: a file to append to, never confirmed as an overwrite.
QString askLogPath(QWidget* parent);
