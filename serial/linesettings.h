#pragma once
// The "baud,parity,data,stop" text of the line, e.g. "9600,n,8,1".
#include <QString>
#include <QtGlobal>

struct LineSettings {
    enum class Stop { One, OneAndHalf, Two };
    qint32 baud = 9600;
    char parity = 'n'; // n, e, o, m or s
    int dataBits = 8;  // 5 to 8
    Stop stop = Stop::One;

    // Throws CommError(BadSettings) on any malformed text.
    static LineSettings parse(const QString& text);
};
