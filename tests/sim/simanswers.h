#pragma once
// What qarn5rs-sim is expected to send, byte for byte.
#include <QByteArray>

inline const QByteArray kAck("\x06");
inline const QByteArray kRead("\x02SAMPLE CARD 0000-TEST\x03\r");
inline const QByteArray kVersion("QARN-5RSU SIM 1.0\r");
inline const QByteArray kReadCommand("/RD1/");
inline const QByteArray kVersionCommand("\x1b+#");

// Bytes no command begins with, so a stream of them never draws an answer.
inline QByteArray pattern(qsizetype size) {
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char('A' + i % 26);
    return out;
}
