#pragma once
// Bringing the line up and down, finding ports, moving between them and
// switching DTR/RTS. Each procedure that changes the port has one failure
// path: the first CommError skips the rest, closes the port and falls back.
#include "lineview.h"
#include "serialcomm.h"

QString portOnText(short port); // "COM12 PORT ON"

bool portcheck(SerialComm& com, short port);
void portDiscovery(SerialComm& com, LineView& view); // Click of "포트검색", and at load
void portinit(SerialComm& com, LineView& view);
// The line as portinit brings it up, on port and without a window: the
// device's settings, a receive event per block, DTR and RTS on. Throws at
// the first failure, with the port closed.
void openAtStart(SerialComm& com, short port);
void selectPort(SerialComm& com, LineView& view, short port);       // Click of Optcom1..8
// Whether selectPort(port) would change the port (and so may open one).
bool selectionMoves(const SerialComm& com, short port);
void lineClick(SerialComm& com, const LineView& view, LineBox box); // Click of chkdtr/chkrts
void loadLine(SerialComm& com, LineView& view); // window load: discovery, then portinit
void unloadLine(SerialComm& com);               // window unload
// The close of a failure path: close if open.
void closeQuietly(SerialComm& com);
// The move shared by port selection and the handshake search: close, set
// the number, write "COMn PORT ON", open. Throws at the first failure.
void changePort(SerialComm& com, LineView& view, short port);
