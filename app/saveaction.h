#pragma once
// The way to savedata: Ctrl+S anywhere in the window, and an entry in the
// receive pane's own context menu, after its Copy and Select All. A message
// then says where the capture went, or which path refused it and why.
#include <QAction>
#include <functional>

class CaptureError;
class QPlainTextEdit;

class SaveAction : public QAction {
    Q_OBJECT
public:
    // save writes the capture (throwing CaptureError), tell shows a message
    // and returns once it was read.
    SaveAction(QWidget* window, QPlainTextEdit* pane, std::function<void()> save,
               std::function<void(const QString&)> tell);
    // Another entry of the pane's menu, shown after this one.
    void addMenuEntry(QAction* action) { more_.append(action); }

private:
    void run();
    void showMenu(QPlainTextEdit* pane, const QPoint& pos);

    std::function<void()> save_;
    std::function<void(const QString&)> tell_;
    QList<QAction*> more_;
};

// The menu entry's text, with its mnemonic ("&Save to savemsr.txt").
QString saveEntryText();
QString savedText(const QString& path);
QString saveFailedText(const CaptureError& error);
