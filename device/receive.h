#pragma once
// The receive event of mscom1: every waiting byte, as one block, rendered
// into the receive pane.
#include "deviceview.h"
#include "render.h"
#include "serialcomm.h"

// OnComm of mscom1. With event code 2 it reads Input and shows the block;
// any other code, or a read that fails, reads and shows nothing.
void onComm(SerialComm& com, DeviceView& view, RecvState& state);

// Shows one block: empties the pane first after a CR, names the port an
// awaited ACK confirmed, then appends the rendering in one write.
void showrecv(DeviceView& view, RecvState& state, QByteArrayView block);
