#pragma once
// How a refused open is told: the reason the port's tooltips give, and the
// one line on standard error, which a probe of a number with nothing behind
// it does not write (discovery tries every number; that is no news).
#include "commerror.h"
#include <QString>

struct RefusedOpen {
    QString why;  // the error's reason, or its own text when it gives none
    QString line; // "COM3 /dev/ttyUSB0: held by ..." (shownPortPath()); empty: say nothing
};

// device: the port's path, empty when its number has none.
RefusedOpen refusedOpen(short port, const QString& device, const CommError& error, bool probe);

// Writes the line, when there is one, to standard error as report() does.
void reportRefusedOpen(const RefusedOpen& report);
