#pragma once
// PortRegistry: which device stands behind each COM number, read from the
// kernel's list of serial ports each time scan() is called. A number
// belongs to a device, not to a device file: the numbers given to USB and
// other add-on devices are kept in a state file, so a device gets its
// number back after a replug, in another socket, after a reboot and with
// other adapters plugged in first. Ports on other machines are read from
// the operator's remote file (remotefile.h) at each scan: their numbers are
// never given to a device here, and one that a board's own UART holds is
// refused. A fixed map (QARN5RS_PORTS) replaces all of this, the remote
// file too; scan() then returns it as it is.
#include "portmap.h"
#include <QMap>
#include <QSet>
#include <QString>

class PortRegistry {
public:
    // Ports from the sysfs tree at sysfsRoot ("/sys"), device nodes in
    // devRoot ("/dev"), numbers kept in stateFile, remote ports read from
    // remoteFile (empty: none).
    PortRegistry(QString sysfsRoot, QString devRoot, QString stateFile, QString remoteFile = {});
    // A fixed map: scan() returns it unchanged and writes nothing.
    explicit PortRegistry(PortMap fixed);

    // QARN5RS_PORTS when set (problems go to stderr); else the sysfs tree
    // at QARN5RS_SYSFS (default /sys) with the numbers in defaultStateFile()
    // and the remote ports of RemoteFile::defaultPath().
    // Only main reads the environment; everything else is handed a registry.
    static PortRegistry fromEnvironment();
    // $XDG_STATE_HOME/qarn5rs/ports, XDG_STATE_HOME defaulting to
    // .local/state in homeDirectory(); empty when there is no home.
    static QString defaultStateFile();

    bool isFixed() const { return fixed_; }
    QString sysfsRoot() const { return sysfsRoot_; }
    QString devRoot() const { return devRoot_; }
    QString stateFile() const { return stateFile_; }
    QString remoteFile() const { return remoteFile_; }

    // Reads the kernel's list again, numbers any device it has not seen
    // before (saving the state file when that changed) and returns the map
    // in effect. Problems with the state file and the remote file go to
    // stderr, the remote file's once while they last; none stops it.
    PortMap scan();

    // After scan(): the numbers from COM5 up that identities hold, present
    // or not ("0403:6001 FT1234"); empty for a fixed map. Identities, here
    // and in the map, are escaped already (PortNumbers::identity()).
    QMap<short, QString> held() const { return held_; }

private:
    bool fixed_ = false;
    PortMap map_;
    // The remote ports in map that no UART of the board holds (each said
    // refused otherwise); their numbers.
    QSet<short> addRemotePorts(PortMap& map);

    QString sysfsRoot_, devRoot_, stateFile_, remoteFile_;
    QMap<short, QString> held_;
    QStringList told_; // the remote file's problems said at the last scan
};
