#pragma once
// Line settings onto a tty: raw bytes both ways (no translation, no XON/XOFF,
// no hardware flow control), receiver on, modem status ignored.
#include "linesettings.h"

struct termios;

// 0 on success, else the errno of the step that failed.
int applyLineSettings(int fd, const LineSettings& settings);
// A rate termios has no constant for; 0 or an errno (ENOTSUP where the
// system has no way to set one).
int applyCustomSpeed(int fd, qint32 baud);
// Whether a driver took the line that was asked: the same framing (data
// bits, parity, stop bits) and the same rate both ways, read back after
// tcsetattr, which succeeds when any part of a request was taken. Flags
// outside the framing and the rate do not count.
bool lineTaken(const termios& asked, const termios& now);
