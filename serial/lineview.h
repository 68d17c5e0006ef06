#pragma once
// What the serial line's procedures need of the window, so that they stay
// free of widgets. The window implements it; option n and the boxes raise
// their Click handlers nested inside select/set, as an operator's click does.
#include <QString>

enum class LineBox { Dtr, Rts };

// The line's modal messages; the window holds their words.
enum class LineMessage {
    NoCom1,     // the default port would not open
    NoSuchPort, // the chosen port would not open
};

class LineView {
public:
    virtual ~LineView() = default;
    virtual void setStatus(const QString& text) = 0;
    virtual void selectOption(short port) = 0;   // raises its Click when it was not selected
    virtual void clearOption(short port) = 0;    // raises nothing
    virtual int boxState(LineBox box) const = 0; // 0 clear, 1 checked, 2 grayed
    virtual void setBoxState(LineBox box, int state) = 0; // raises its Click when it changes
    virtual void clearPorts() = 0;
    virtual void addPort(const QString& text) = 0;
    virtual int portCount() const = 0;
    virtual QString portAt(int index) const = 0;
    virtual void message(LineMessage message) = 0; // modal, OK only; returns once read
};
