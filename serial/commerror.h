#pragma once
// The one error type of the serial line. Every property read or write of
// SerialComm that fails throws it, so each caller's failure path is a single
// try/catch around the steps it covers.
#include <QString>
#include <stdexcept>

class CommError : public std::runtime_error {
public:
    enum Code {
        PortIsOpen,  // CommPort written while the port is open
        PortNotOpen, // Output/Input used on a closed port
        NoDevice,    // the port number maps to no device, or the node is missing
        InUse,       // another program holds the port (lock file, flock, TIOCEXCL)
        OpenFailed,  // the device exists but would not open or configure
        BadSettings, // a malformed Settings text
        BadValue,    // a property value out of its range
        WriteFailed, // the line refused bytes
        LineFailed,  // a modem line (DTR/RTS) could not be switched
    };

    // Why a port would not open, as the operator is told it.
    enum Cause {
        NoCause,      // not a refused open
        Missing,      // no device there (or none in the port map)
        NoPermission, // the device is there but not ours to open
        Held,         // another program has it
        NotSerial,    // there, but not a serial device
        Refused,      // the device would not open or take the line settings
    };

    // what() is the code's description, then ": " and detail when given.
    CommError(Code code, const QString& detail = {});
    // A refused open, with why in the operator's words.
    CommError(Code code, const QString& detail, Cause cause, const QString& why);
    Code code() const { return code_; }
    Cause cause() const { return cause_; }
    QString why() const { return why_; }

private:
    Code code_;
    Cause cause_ = NoCause;
    QString why_;
};
