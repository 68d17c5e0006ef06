#pragma once
// $HOME pointed elsewhere for as long as the object lives (the capture file
// goes to the home directory), and put back as it was afterwards.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

class HomeOverride {
public:
    HomeOverride() : saved_(qgetenv("HOME")), wasSet_(qEnvironmentVariableIsSet("HOME")) {}
    ~HomeOverride() {
        if (wasSet_) qputenv("HOME", saved_);
        else qunsetenv("HOME");
    }
    HomeOverride(const HomeOverride&) = delete;
    HomeOverride& operator=(const HomeOverride&) = delete;

    bool point(const QString& path) { return qputenv("HOME", QFile::encodeName(path)); }
    bool unset() { return qunsetenv("HOME"); }

private:
    QByteArray saved_;
    bool wasSet_;
};

// A fresh, empty home of its own, removed afterwards.
class TempHome : public HomeOverride {
public:
    TempHome() { ok_ = dir_.isValid() && point(dir_.path()); }
    bool ok() const { return ok_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    bool ok_ = false;
};

// While it lives, the process runs as a user that the password database does
// not know (root only: the saved user id stays 0, so it can come back).
// ok() is false where that cannot be done.
class UnknownUser {
public:
    UnknownUser() {
        if (::geteuid() != 0) return;
        for (uid_t uid = 4000000; uid < 4001000 && !ok_; ++uid)
            if (!::getpwuid(uid)) ok_ = ::setresuid(uid, uid, 0) == 0;
    }
    ~UnknownUser() {
        if (ok_ && ::setresuid(0, 0, 0) != 0) std::abort(); // the rest would run as nobody
    }
    UnknownUser(const UnknownUser&) = delete;
    UnknownUser& operator=(const UnknownUser&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};
