/*
 * Finds the user's home and directories below it: a usable environment variable wins, the password
 * database is the fallback, and an empty string means no home was found.
 */
#include "homedirectory.h"
#include <QDir>
#include <QFile>
#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

QString passwordHome(uid_t uid) {
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? size_t(hint) : 1024);
    passwd entry{};
    passwd* found = nullptr;
    int err = 0;
    // ERANGE says the entry did not fit: the buffer doubles, 1024 to 2048 and so on, up to 1 MiB.
    while ((err = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (size_t(1) << 20))
        buffer.resize(buffer.size() * 2);
    // An unknown user is no error to getpwuid_r(): it returns 0 and leaves found null.
    if (err != 0 || !found || !found->pw_dir) return {};
    return QFile::decodeName(found->pw_dir);
}

QString homeDirectory() {
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? passwordHome(::getuid()) : home;
}

QString baseDirectory(const char* variable, const QString& belowHome) {
    const QString base = qEnvironmentVariable(variable);
    if (!base.isEmpty() && QDir::isAbsolutePath(base)) return base;
    const QString home = homeDirectory();
    return home.isEmpty() ? QString() : home + u'/' + belowHome;
}
