#pragma once
// The byte-to-text loops behind renderBlock, one per instruction set. They
// know nothing of the window state: the caller cuts the block where an ACK is
// consumed. Private to device/ and its tests.
#include <QString>
#include <algorithm>
#include <span>

namespace render {

// Appends the rendering of [begin, end) at text[used]; returns the new used
// length. text.size() serves as the capacity: it is grown as needed, keeping
// the first `used` units, and may hold slack past the returned length.
using Kernel = qsizetype (*)(QString& text, qsizetype used, const quint8* begin, const quint8* end);

qsizetype renderScalar(QString& text, qsizetype used, const quint8* begin, const quint8* end);
#if defined(__x86_64__)
qsizetype renderAvx2(QString& text, qsizetype used, const quint8* begin, const quint8* end);
#endif

struct NamedKernel {
    const char* name;
    Kernel kernel;
};

// Every kernel this processor can run, fastest last.
std::span<const NamedKernel> usableKernels();

// Room for `more` units at text[used]; returns where they start.
inline char16_t* reserveUnits(QString& text, qsizetype used, qsizetype more) {
    const qsizetype need = used + more;
    if (text.size() < need) {
        if (used == 0)
            text = QString(need, Qt::Uninitialized); // nothing to keep: no copy
        else
            text.resize(std::max(need, text.size() * 2));
    }
    return reinterpret_cast<char16_t*>(text.data()) + used;
}

} // namespace render
