#pragma once
// The user's home, for the files we keep there (the port numbers, the
// remote ports, the capture): the toolkit's QDir::homePath() is "/" when HOME is unset, as it
// is for a service or under `env -i`, and our files went there.
#include <QString>
#include <sys/types.h>

// The home directory of user uid in the password database; empty when it names none.
QString passwordHome(uid_t uid);
// $HOME, or when that is unset or empty, our user's home in the password
// database; empty when neither names one.
QString homeDirectory();
// A base directory of the user's: the variable's value (XDG_STATE_HOME),
// or where it is unset or relative (to be ignored, as the base directory
// rules say) belowHome in homeDirectory() (".local/state"); empty when
// there is no home.
QString baseDirectory(const char* variable, const QString& belowHome);
