#pragma once
// The commands without the window, for scripts and test stations: --send
// sends one of the device's commands on a port and prints its answer,
// --find sends ENQ to every port that opens and prints those that answer.
// Both run on the probe's QCoreApplication: no display, no widgets.
#include "commands.h"
#include <QString>

class PortMap;

struct SendRequest {
    static constexpr int kDefaultTimeoutMsec = 1000;
    Command command = Command::Enq;
    short port = 1;
    int timeoutMsec = kDefaultTimeoutMsec;
    bool hex = false;
    QString logPath; // empty: no log
};

// Exit statuses of --send and --find.
enum ScriptStatus {
    kAnswered = 0,   // --find: some port answered
    kNoAnswer = 1,   // no complete answer in time (--find: no port answered)
    kNotOpened = 2,  // the port could not be opened
    kUsage = 64,     // as sysexits' EX_USAGE
    kNoLog = 73,     // the log file could not be opened (EX_CANTCREAT)
};

int runSend(const PortMap& map, const SendRequest& request);
int runFind(const PortMap& map);
// map with what each remote port's server says of itself once connected
// (its signature, TLS and the certificate's subject), for --list-ports: the
// connections are made side by side, each within its bound, and closed.
PortMap describedRemotes(const PortMap& map);

// "enq", "read", "version"; false for anything else.
bool parseCommandName(const QString& name, Command* command);
// "COM3" (any case) or "3", 1..16; false for anything else.
bool parsePortName(const QString& name, short* port);
