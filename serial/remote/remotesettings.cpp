/*
 * Turns line settings into the four RFC 2217 commands that ask a server for them, and compares its
 * answers with what was asked. settingsCommands clears the codec's old answers and builds the
 * bytes to send. Once settingsAnswered finds all four answers, or the caller stops waiting,
 * checkSettings sorts out what was refused or left unconfirmed.
 */
#include "remotesettings.h"

namespace {
// kNames and the cases of value() go by this same index, so a change of order must be made in all
// three.
constexpr ComCommand kCommands[] = {ComCommand::SetBaudRate, ComCommand::SetDataSize,
                                    ComCommand::SetParity, ComCommand::SetStopSize};
constexpr const char* kNames[] = {"SET-BAUDRATE", "SET-DATASIZE", "SET-PARITY", "SET-STOPSIZE"};

quint8 parityValue(char parity) {
    switch (parity) {
    case 'o':
        return comvalue::kParityOdd;
    case 'e':
        return comvalue::kParityEven;
    case 'm':
        return comvalue::kParityMark;
    case 's':
        return comvalue::kParitySpace;
    default:
        return comvalue::kParityNone;
    }
}

quint8 stopValue(LineSettings::Stop stop) {
    switch (stop) {
    case LineSettings::Stop::Two:
        return comvalue::kStop2;
    case LineSettings::Stop::OneAndHalf:
        return comvalue::kStop15;
    default:
        return comvalue::kStop1;
    }
}

QByteArray value(int i, const LineSettings& s) {
    switch (i) {
    case 0:
        return TelnetCodec::baudValue(quint32(s.baud));
    case 1:
        return QByteArray(1, char(quint8(s.dataBits)));
    case 2:
        return QByteArray(1, char(parityValue(s.parity)));
    default:
        return QByteArray(1, char(stopValue(s.stop)));
    }
}

QString shown(ComCommand c, const QByteArray& value) {
    if (c == ComCommand::SetBaudRate) return QString::number(TelnetCodec::baudOf(value));
    return value.size() == 1 ? QString::number(quint8(value[0])) : QStringLiteral("?");
}
} // namespace

QByteArray settingsCommands(TelnetCodec& codec, const LineSettings& s) {
    QByteArray out;
    for (int i = 0; i < 4; ++i) {
        // An answer left from earlier settings would otherwise pass for the answer to these.
        codec.forget(kCommands[i]);
        out += TelnetCodec::command(kCommands[i], value(i, s));
    }
    return out;
}

bool settingsAnswered(const TelnetCodec& codec) {
    // An answer with a different value counts too; checkSettings tells a refusal from a
    // confirmation.
    for (ComCommand c : kCommands)
        if (!codec.answer(c)) return false;
    return true;
}

SettingsCheck checkSettings(const TelnetCodec& codec, const LineSettings& asked) {
    SettingsCheck check;
    for (int i = 0; i < 4; ++i) {
        const auto answer = codec.answer(kCommands[i]);
        const QByteArray wanted = value(i, asked);
        if (!answer) {
            check.unconfirmed << QLatin1String(kNames[i]);
        } else if (*answer != wanted && check.refused.isEmpty()) {
            // Only the first mismatch is kept, in protocol values: 8 data bits asked and 7
            // answered gives "SET-DATASIZE 8, server 7".
            check.refused = QStringLiteral("%1 %2, server %3")
                                .arg(QLatin1String(kNames[i]), shown(kCommands[i], wanted),
                                     shown(kCommands[i], *answer));
        }
    }
    return check;
}
