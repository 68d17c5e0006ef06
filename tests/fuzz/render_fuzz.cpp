// Feeds arbitrary bytes to the renderer as a run of blocks, carrying the
// state across them as the window does, and checks what may reach the pane.
#include "render.h"
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RecvState state;
    // The first byte seeds the handshake state; the rest is cut into blocks
    // whose lengths come from the data itself.
    if (size > 0) {
        state.ackwait = data[0] & 1;
        state.searchport = data[0] >> 4;
        ++data;
        --size;
    }
    while (size > 0) {
        size_t len = 1 + data[0] % 64;
        ++data;
        --size;
        if (len > size) len = size;
        const Rendered out =
            renderBlock(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(len)), state);
        qsizetype characters = 0;
        for (size_t i = 0; i < len; ++i)
            if ((data[i] >= 32 && data[i] != 127)) ++characters;
        for (QChar c : out.text)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) std::abort();
        if (out.text.size() < characters) std::abort();
        if (state.crflag != 0 && state.crflag != 1) std::abort();
        data += len;
        size -= len;
    }
    return 0;
}
