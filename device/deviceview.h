#pragma once
// What the device dialogue needs of the window beyond the serial line's view.
#include "lineview.h"

class DeviceView : public LineView {
public:
    virtual void clearPane() = 0;
};
