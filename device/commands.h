#pragma once
// The device's three fixed commands and the hidden handshake port search.
#include "deviceview.h"
#include "fixedtexts.h"
#include "render.h"
#include "serialcomm.h"

enum class Command { Enq, Read, Version };

QByteArray commandBytes(Command command); // 05 | "/RD1/" | 1B 2B 23

// Click of cmd_enq, cmdread, cmd_rsusb_version: empties the pane and writes
// the command; with no port open it sends nothing and tells the operator.
void sendCommand(SerialComm& com, DeviceView& view, Command command);

// Click of cmd_search_qarn5rsu: move to the last listed port and send ENQ.
void searchQarn5rsu(SerialComm& com, DeviceView& view, RecvState& state);
