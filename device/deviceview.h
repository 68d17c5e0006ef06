#pragma once
// What the device dialogue needs of the window beyond the serial line's view.
#include "lineview.h"

// The dialogue's modal messages; the window holds their words.
enum class DeviceMessage {
    PortNotOpen, // a command found no open port
};

class DeviceView : public LineView {
public:
    using LineView::message;
    virtual void message(DeviceMessage message) = 0;
    virtual void clearPane() = 0;
    virtual void appendPane(const QString& text) = 0; // at the end, no line break added
};
