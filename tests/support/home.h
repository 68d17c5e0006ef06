#pragma once
// $HOME pointed elsewhere for as long as the object lives (the capture file
// goes to the home directory), and put back as it was afterwards.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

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
