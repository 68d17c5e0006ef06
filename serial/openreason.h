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
// name as it may be shown on a terminal or in a tooltip: anything that is
// not printable (an escape sequence, a line break) and the backslash
// written as \xNN, \uNNNN or \\.
QString shownName(const QString& name);
// "permission denied: ..." with the group that may open the device.
QString permissionWhy(const QString& devicePath);
