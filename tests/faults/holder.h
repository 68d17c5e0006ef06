#pragma once
// Another program that takes a serial port away from us: a terminal program
// (picocom by flock, minicom by lock file), a process announced by a UUCP
// lock file, or a second qarn5rs. Each starts, takes the port, and lets it
// go in its own way.
#include "minicom.h"
#include "pty.h"
#include "testprocess.h"
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <memory>

class Holder {
public:
    enum Kind { Picocom, Minicom, LockFile, SecondInstance };
    enum Release {
        Terminate,      // SIGTERM: the program's own way out
        HangUp,         // SIGHUP: its session or terminal went
        Kill,           // SIGKILL: no clean-up at all
        RemoveLockFile, // the lock's owner removes it, then ends
        StaleLockFile,  // the lock's owner ends and leaves the file behind
    };
    Holder(Kind kind, const Pty& device)
        : kind_(kind), device_(device.slavePath()), slave_(device.slaveFd()) {}
    ~Holder(); // ends the process and removes a lock file it still has

    // Empty when taken, else what went wrong.
    QString take();
    qint64 pid() const { return pid_; }
    // What our tooltip and standard error should name: "picocom (pid 42)".
    QString who() const;
    // True once the port is free again; the lock file goes or stays as the
    // way of release says.
    bool release(Release how);
    bool running() const { return process().state() == QProcess::Running; }
    QString lockFile() const; // /var/lock/LCK..<name>

private:
    Kind kind_;
    QString device_;
    int slave_; // the Pty's own descriptor of the slave
    const TestProcess& process() const { return minicom_ ? minicom_->process() : process_; }
    TestProcess& process() { return minicom_ ? minicom_->process() : process_; }
    TestProcess process_;
    std::unique_ptr<::Minicom> minicom_;
    qint64 pid_ = 0;
    bool wroteLock_ = false;
};

// True while some process holds an flock on the tty (as picocom and we do).
bool flockHeld(const QString& device);
