#pragma once
// Port maps onto ptys: the PortMap that a test hands to SerialComm or the
// window, and the QARN5RS_PORTS text for a child process.
#include "portmap.h"
#include "pty.h"
#include <QByteArray>
#include <initializer_list>
#include <utility>

using PtyPorts = std::initializer_list<std::pair<short, const Pty*>>;

PortMap mapOnto(PtyPorts ports);
QByteArray portMapText(PtyPorts ports); // "COM1=/dev/pts/3,COM3=/dev/pts/4"
