#pragma once
// A line's settings as the four com-port commands that set them, and what
// the server's answers say of them: taken, refused (it keeps another
// value) or not confirmed (no answer yet).
#include "linesettings.h"
#include "telnetcodec.h"
#include <QStringList>

// The four commands, each answer forgotten first so that only a new one counts.
QByteArray settingsCommands(TelnetCodec& codec, const LineSettings& s);
bool settingsAnswered(const TelnetCodec& codec);

struct SettingsCheck {
    QStringList unconfirmed; // the commands with no answer, by name
    QString refused;         // "SET-BAUDRATE 9600, server 4800"; empty: none refused
};
SettingsCheck checkSettings(const TelnetCodec& codec, const LineSettings& asked);
