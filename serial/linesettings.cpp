/*
 * Parses the four comma-separated fields strictly, in order, and throws CommError with the whole
 * text at the first bad one. "9600,N,8,1" gives 9600, 'n', 8 and Stop::One; blanks around a field
 * are refused.
 */
#include "linesettings.h"
#include "commerror.h"
#include <QStringList>

namespace {
constexpr qint32 kMaxBaud = 4'000'000;

qint32 parseBaud(const QString& field) {
    // Seven digits are enough for kMaxBaud and keep the sum below within qint32 (at most 9999999).
    // 0 stands for malformed, so a rate of "0" is refused too.
    if (field.isEmpty() || field.size() > 7) return 0;
    qint32 baud = 0;
    for (QChar c : field) {
        if (c < u'0' || c > u'9') return 0;
        baud = baud * 10 + (c.unicode() - u'0');
    }
    return baud <= kMaxBaud ? baud : 0;
}
} // namespace

LineSettings LineSettings::parse(const QString& text) {
    const QStringList fields = text.split(u',');
    const auto bad = [&text] { return CommError(CommError::BadSettings, text); };
    if (fields.size() != 4) throw bad();

    LineSettings s;
    s.baud = parseBaud(fields[0]);
    if (s.baud <= 0) throw bad();

    const QString parity = fields[1].toLower();
    // The length is tested first: it keeps parity[0] from being read on an empty field.
    if (parity.size() != 1 || !QStringView(u"neoms").contains(parity[0])) throw bad();
    s.parity = char(parity[0].unicode());

    const QString& data = fields[2];
    if (data.size() != 1 || data[0] < u'5' || data[0] > u'8') throw bad();
    s.dataBits = data[0].unicode() - u'0';

    const QString& stop = fields[3];
    if (stop == u"1")
        s.stop = Stop::One;
    else if (stop == u"1.5")
        s.stop = Stop::OneAndHalf;
    else if (stop == u"2")
        s.stop = Stop::Two;
    else
        throw bad();
    return s;
}
