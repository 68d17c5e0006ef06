#pragma once
// The "baud,parity,data,stop" text of the line.
#include "fixedtexts.h"
#include <QString>
#include <QtGlobal>

// The device's line, kDeviceSettings: the serial-port object's initial
// Settings, and what the default port set-up writes.

struct LineSettings {
    enum class Stop { One, OneAndHalf, Two };
    qint32 baud = 0;
    char parity = 0;  // n, e, o, m or s
    int dataBits = 0; // 5 to 8
    Stop stop = Stop::One;

    // Throws CommError(BadSettings) on any malformed text.
    static LineSettings parse(const QString& text);
    bool operator==(const LineSettings&) const = default;
};
