// The Settings text comes from callers as free text: parsing must either give
// a line set-up within range or throw our error, never anything else.
#include "commerror.h"
#include "linesettings.h"
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const LineSettings s = LineSettings::parse(text);
        if (s.baud <= 0 || s.dataBits < 5 || s.dataBits > 8) std::abort();
        if (QByteArrayView("neoms").indexOf(s.parity) < 0) std::abort();
    } catch (const CommError& e) {
        if (e.code() != CommError::BadSettings) std::abort();
    }
    return 0;
}
