// The Settings text comes from callers as free text: parsing must either give
// exactly the line set-up the text spells or throw our error, never anything
// else. The grammar is checked against a regular expression written apart
// from the parser, so a parser that accepts too much or too little aborts.
#include "commerror.h"
#include "linesettings.h"
#include <QRegularExpression>
#include <cstdint>
#include <cstdlib>

namespace {
const QRegularExpression
    kGrammar(QStringLiteral("\\A([0-9]{1,7}),([neomsNEOMS]),([5-8]),(1|1\\.5|2)\\z"));

LineSettings::Stop stopOf(const QString& text) {
    if (text == u"1") return LineSettings::Stop::One;
    if (text == u"2") return LineSettings::Stop::Two;
    return LineSettings::Stop::OneAndHalf;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QRegularExpressionMatch m = kGrammar.match(text);
    const qint64 baud = m.hasMatch() ? m.captured(1).toLongLong() : 0;
    const bool valid = baud >= 1 && baud <= 4'000'000;
    try {
        const LineSettings s = LineSettings::parse(text);
        if (!valid) std::abort();
        if (s.baud != baud) std::abort();
        if (s.parity != m.captured(2).toLower().toLatin1().at(0)) std::abort();
        if (s.dataBits != m.captured(3).toInt()) std::abort();
        if (s.stop != stopOf(m.captured(4))) std::abort();
    } catch (const CommError& e) {
        if (valid || e.code() != CommError::BadSettings) std::abort();
    }
    return 0;
}
