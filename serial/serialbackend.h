#pragma once
// The device behind SerialComm, one open line at a time. SerialComm keeps the
// property model; the backend does the system calls. The system's backend is
// the default; tests hand SerialComm another one (often wrapping the system's)
// to reach what no pseudo-terminal can do, such as a modem line that fails
// or a write that fails part-way.
#include "linesettings.h"
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

enum class ModemLine { Dtr, Rts };

class SerialBackend {
public:
    virtual ~SerialBackend() = default;

    // Every call below throws CommError on failure.
    // Opens path for exclusive use: NoDevice, InUse or OpenFailed.
    virtual void open(const QString& path) = 0;
    virtual void close() = 0; // never fails; nothing happens when closed
    virtual void configure(const LineSettings& settings) = 0; // OpenFailed
    // LineFailed; a line the device does not have (a pty) is no error.
    virtual void setLine(ModemLine line, bool on) = 0;
    virtual void write(const QByteArray& bytes) = 0; // every byte, or WriteFailed
    virtual void discardInput() = 0;                 // drops what the line delivered so far
    // Appends every byte waiting now to into; false once the device has gone.
    virtual bool readAvailable(QByteArray& into) = 0;

    // Called on the owner's thread whenever bytes or a hang-up wait while open.
    std::function<void()> onReadable;
};

// A line that takes no byte of a write for writeStallMsec is broken, not
// slow: the write fails. Tests pass a short limit.
inline constexpr int kWriteStallMsec = 5000;
std::unique_ptr<SerialBackend> makeSystemBackend(int writeStallMsec = kWriteStallMsec);
