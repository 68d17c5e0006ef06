/*
 * Turns message codes and port numbers into the strings the window shows: fixed constants for the
 * line's messages, translated templates for the rest.
 */
#include "windowtexts.h"
#include "fixedtexts.h"
#include "portmap.h"

#include <QCoreApplication>

QString messageText(LineMessage message) {
    switch (message) {
    case LineMessage::NoCom1:
        return QString::fromUtf8(kNoCom1Message);
    case LineMessage::NoSuchPort:
        return QString::fromUtf8(kNoSuchPortMessage);
    }
    // A value that matches no case gives an empty string.
    return {};
}

// The program's own, not the window's: in the operator's language.
QString messageText(DeviceMessage message) {
    switch (message) {
    case DeviceMessage::PortNotOpen:
        return QCoreApplication::translate("WindowTexts", "The port is not open.");
    }
    return {};
}

QString writeFailedText(short port, const QString& why) {
    // One arg call fills both places, so a %1 inside why stays as it came.
    return QCoreApplication::translate("WindowTexts", "Write to port %1 failed: %2")
        .arg(portText(port), why);
}

QString portLostText(short port) {
    return QCoreApplication::translate("WindowTexts", "Connection to port %1 lost.")
        .arg(portText(port));
}
