#pragma once
// Keeps the window's messages instead of showing a modal box.
#include "messagesink.h"
#include <QStringList>

class RecordingSink : public MessageSink {
public:
    void show(const QString& text) override { messages << text; }
    QStringList messages;
};
