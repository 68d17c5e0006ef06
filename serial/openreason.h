#pragma once
// Why a port would not open, in the words the operator reads in a tooltip
// and on standard error: who holds it, and what to do about a permission.
#include "uucplock.h"
#include <QString>

// The process with an flock on the device, as the kernel's lock list
// (/proc/locks) gives it; pid 0 when none is listed or the list is closed to us.
uucplock::Owner flockOwner(const QString& devicePath);
// "held by another program: minicom (pid 4242), lock file /var/lock/LCK..ttyUSB0"
QString heldWhy(const uucplock::Owner& owner);
// "permission denied: ..." with the group that may open the device.
QString permissionWhy(const QString& devicePath);
