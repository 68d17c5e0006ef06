#pragma once
// The words of the window's messages and of its own status texts. The serial
// line and the device dialogue say which message; the words are kept here.
#include "deviceview.h"
#include "lineview.h"
#include <QString>

QString messageText(LineMessage message);
QString messageText(DeviceMessage message);
QString portLostText(short port); // "COM12 포트 연결이 끊어졌습니다."
