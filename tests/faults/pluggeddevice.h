#pragma once
// A device that can be pulled out and plugged in again behind a link: the
// simulator (which makes the link itself) or a pty of the test's own. The
// link is the path the port map names, as /dev/ttyUSB0 would be.
#include "fakesysfs.h"
#include "pty.h"
#include "testprocess.h"
#include <QString>
#include <csignal>
#include <memory>

class PluggedDevice {
public:
    PluggedDevice(bool simulated, QString link) : simulated_(simulated), link_(std::move(link)) {}
    ~PluggedDevice() { stop(SIGKILL); }
    PluggedDevice(const PluggedDevice&) = delete;
    PluggedDevice& operator=(const PluggedDevice&) = delete;

    // Plugs a new device in behind the link; the simulator streams `stream`
    // (written to streamFile first) when given. With mode, a pty's slave
    // node gets that mode before the link is made.
    bool plug(const QByteArray& stream = {}, const QString& streamFile = {}, int mode = -1);
    // Our own stream goes out a little at a time, as a line gives it.
    void feed(const QByteArray& bytes);
    // Pulled: the master side closes (the simulator ends on sig).
    void stop(int sig);
    Pty* pty() const { return pty_.get(); }
    QString link() const { return link_; }

private:
    bool simulated_;
    QString link_;
    std::unique_ptr<Pty> pty_;
    std::unique_ptr<TestProcess> sim_;
};

// A link's name, of this process's own: the window's lock file is named
// after the link too, and a suite running beside this one must take another.
QString ownName(const char* base);

// An FTDI adapter with serial number serial in socket chain of the tree,
// its tty ttyUSB0; returns its directory below devices/.
QString plugAdapter(FakeSysfs& sys, const char* chain, const char* serial);
