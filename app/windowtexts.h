#pragma once
// The words of the window's messages and of its own status texts. The serial
// line and the device dialogue say which message; the words of the line's
// messages are the window's fixed texts (fixedtexts.h), the others are the
// program's own and translated.
#include "deviceview.h"
#include "lineview.h"
#include <QString>

QString messageText(LineMessage message);
QString messageText(DeviceMessage message);
QString portLostText(short port); // "Connection to port COM12 lost."
// "Write to port COM1 failed: the line has stopped taking bytes"
QString writeFailedText(short port, const QString& why);
