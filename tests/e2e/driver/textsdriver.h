#pragma once
// The driver's second round (QT_QPA_GENERIC_PLUGINS=qarn5rsdriver:texts): it prints, one
// "KEY=value" line each on standard output (line breaks as \n), what the
// window shows while it goes through a fixed round: every message box
// (caption and text, and whether the window was up yet; then OK), then the
// window's title, size and captions, the status line and the tooltips of
// COM1 and COM4; then it selects COM2, presses "RS-USB Version", selects
// COM3, prints the status line after each (and COM3's tooltip), and closes
// the window.
#include <QObject>
#include <QTimer>

class QWidget;

class TextsDriver : public QObject {
public:
    TextsDriver();

private:
    void step();
    void stage(QWidget* window);

    QTimer tick_;
    int stage_ = 0;
    bool busy_ = false; // a stage runs; its message boxes run the event loop again
};
