/*
 * Passes received bytes from the port through renderBlock, which also updates state, and applies
 * the result to the view.
 */
#include "receive.h"

void onComm(SerialComm& com, DeviceView& view, RecvState& state) {
    if (com.CommEvent() != SerialComm::comEvReceive) return;
    QByteArray block;
    try {
        block = com.Input();
    } catch (const CommError&) {
        return; // nothing was read, so there is nothing to show
    }
    showrecv(view, state, block);
}

void showrecv(DeviceView& view, RecvState& state, QByteArrayView block) {
    const Rendered r = renderBlock(block, state);
    // Clearing after the append would wipe the block just shown.
    if (r.clearFirst) view.clearPane();
    if (r.status) view.setStatus(*r.status);
    view.appendPane(r.text);
}
