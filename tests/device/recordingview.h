/*
 * Stands in for the window in the device tests. Calls that change the pane, the status line, the
 * options or the boxes become one text entry each in a shared log, so a test can compare their
 * order and arguments in one go. The port list calls and the read of a box state work on plain
 * members and leave no entry. Tests clear the log once set-up is done, then compare it whole or
 * through the filter for status texts and messages.
 */
#pragma once
// The window as the device dialogue sees it, recording every call in order.
#include "deviceview.h"
#include "portmaps.h"
#include <QStringList>

class RecordingView : public DeviceView {
public:
    QStringList log;   // every call, "name:argument"
    QStringList ports; // the port list
    // Indexed by the numeric value of a LineBox, which must therefore be 0 or 1.
    int boxes[2] = {0, 0};

    void clearPane() override { log << QStringLiteral("clearPane"); }
    void appendPane(const QString& text) override { log << QStringLiteral("append:") + text; }
    void setStatus(const QString& text) override { log << QStringLiteral("status:") + text; }
    void message(LineMessage m) override { log << QStringLiteral("message:") + name(m); }
    void message(DeviceMessage m) override { log << QStringLiteral("message:") + name(m); }
    void selectOption(short port) override { log << QStringLiteral("selectOption:%1").arg(port); }
    void clearOption(short port) override { log << QStringLiteral("clearOption:%1").arg(port); }
    int boxState(LineBox box) const override { return boxes[int(box)]; }
    // Logged even when the state does not change: setting box 1 to 0 twice gives "box1:0" twice.
    void setBoxState(LineBox box, int state) override {
        boxes[int(box)] = state;
        log << QStringLiteral("box%1:%2").arg(int(box)).arg(state);
    }
    void clearPorts() override { ports.clear(); }
    void addPort(const QString& text) override { ports << text; }
    int portCount() const override { return int(ports.size()); }
    // The index must lie between 0 and portCount() - 1, as QStringList::at asserts on it.
    QString portAt(int index) const override { return ports.at(index); }

    // What the operator sees: the status texts and messages, in order.
    QStringList shown() const {
        QStringList out;
        for (const QString& entry : log)
            if (entry.startsWith(QLatin1String("status:")) ||
                entry.startsWith(QLatin1String("message:")))
                out << entry;
        return out;
    }

    static QString name(LineMessage m) {
        switch (m) {
        case LineMessage::NoCom1:
            return QStringLiteral("NoCom1");
        case LineMessage::NoSuchPort:
            return QStringLiteral("NoSuchPort");
        }
        // Reached only by a value without a case above, which then shows in the log as
        // "message:?".
        return QStringLiteral("?");
    }
    static QString name(DeviceMessage m) {
        switch (m) {
        case DeviceMessage::PortNotOpen:
            return QStringLiteral("PortNotOpen");
        }
        return QStringLiteral("?");
    }
};
