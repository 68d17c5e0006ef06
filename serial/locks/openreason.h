#pragma once
// Why a port would not open, in the words the operator reads in a tooltip
// and on standard error: who holds it, and what to do about a permission.
#include "uucplock.h"
#include <QString>

// The process with an flock on the device, as the kernel's lock list
// (/proc/locks) gives it; pid 0 when none is listed or the list is closed to us.
uucplock::Owner flockOwner(const QString& devicePath);
// "held by another program: minicom (pid 4242), lock file /var/lock/LCK..ttyUSB0",
// or what else keeps the port: a lock name with no lock file at it, a
// stale lock that we may not remove.
QString heldWhy(const uucplock::Owner& owner);
// Any text we did not write (a process's name, a USB device's strings, a
// path) as it may be shown on a terminal, in a tooltip or a file of lines:
// anything that is not printable (an escape sequence, a C1 control, a bidi
// override or isolate, another format character, a line break) and the
// backslash written as \xNN, \uNNNN or \\.
QString shownName(const QString& name);
// "the system console": why a port the kernel's console is on stays closed.
QString consoleWhy();
// "permission denied: ..." with the group that may open the device.
QString permissionWhy(const QString& devicePath);
