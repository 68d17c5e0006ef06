#pragma once
// Everything the kernel holds for a tty, as one text a test compares before
// and after: the flags, the control characters and both rates, custom rates
// included.
#include <QString>

QString lineState(int fd); // "unreadable" when fd is no tty
QString lineStateAt(const QString& path); // opens the tty at path for the look
