#pragma once
// The receive pane: what the device sends, appended as it comes, and what
// the operator types. Received text is added at the end without rewriting
// what is there and without moving the operator's caret or selection.
#include <QPlainTextEdit>

class RecvPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit RecvPane(QWidget* parent = nullptr);

    void putData(const QString& text); // appends at the end; adds no line break
    void clearPane();
    QString text() const;
};
