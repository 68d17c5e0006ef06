#pragma once
// qarn5rs --demo: two simulated devices, a QARN-5RS on COM1 and a
// QARN-5RSU on COM5, and the port map onto them. The simulator is the
// qarn5rs-sim in the program's own directory, never one found on PATH.
// The devices end with this object, or, whatever ends the program first (a
// signal, a crash), when the kernel tells them that their parent is gone.
#include "portmap.h"

#include <QString>
#include <memory>
#include <vector>

class QProcess;

class DemoDevices {
public:
    DemoDevices();
    ~DemoDevices();
    DemoDevices(const DemoDevices&) = delete;
    DemoDevices& operator=(const DemoDevices&) = delete;

    // Starts both and waits for each to name its pty; false with error set,
    // and nothing left running, when one does not.
    bool start(QString& error);
    // COM1 and COM5 onto the two ptys, each with its product's name ("simulated
    // QARN-5RS") for the tooltips; no other number has a device.
    PortMap ports() const;
    // Ends both (SIGTERM, so they tidy up; SIGKILL after a while) and reaps
    // them. Safe to call more than once.
    void stop();

    // The simulator beside the running program.
    static QString simulatorPath();

private:
    struct Device {
        short port;
        const char* variant;
        const char* product;
        std::unique_ptr<QProcess> process;
        QString pty;
    };
    std::vector<Device> devices_;
};
