#pragma once
// Where the window's messages go. The program shows them in a modal box;
// tests record them instead of blocking on a dialog.
#include "fixedtexts.h"
#include <QString>

class QWidget;

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void show(const QString& text) = 0; // returns once the operator has read it
};

// A modal box with the application title as caption, no icon and OK only.
class DialogSink : public MessageSink {
public:
    explicit DialogSink(QWidget* parent = nullptr) : parent_(parent) {}
    void show(const QString& text) override;

private:
    QWidget* parent_;
};
