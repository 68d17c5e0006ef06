#pragma once
// The device behind SerialComm, one open line at a time. SerialComm keeps the
// property model; the backend does the system calls. The system's backend is
// the default; tests hand SerialComm another one (often wrapping the system's)
// to reach what no pseudo-terminal can do, such as a modem line that fails
// or a write that fails part-way.
#include "commerror.h"
#include "linesettings.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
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
    // Never waits for the line: what it does not take at once is queued and
    // sent, in order, as it takes more (each write's bytes in one system call
    // where there is room for them). WriteFailed now when the line refuses
    // them or the queue has no room; a queued write that fails later comes
    // through onWriteFailed, and what was queued is dropped with it.
    virtual void write(const QByteArray& bytes) = 0;
    virtual qsizetype queuedBytes() const = 0; // written, not yet taken by the line
    virtual void discardInput() = 0;           // drops what the line delivered so far
    // Appends what is waiting now to into, at most max bytes; false once the
    // device has gone.
    virtual bool readAvailable(QByteArray& into, qsizetype max) = 0;

    // Makes, side by side and without waiting, what the opens of paths
    // will need (a remote port's connection, its line set to settings),
    // and calls done once each has been made or has failed: at once when
    // there is nothing to make. Until release(), an open of one of them
    // takes what was made, and a close keeps it for the next open.
    virtual void prepare(const QStringList& paths, const LineSettings& settings,
                         std::function<void()> done) {
        (void)paths;
        (void)settings;
        done();
    }
    // Drops whatever prepare made that no open holds now.
    virtual void release() {}

    // Called on the owner's thread whenever bytes or a hang-up wait while open.
    std::function<void()> onReadable;
    // Called on the owner's thread when queued bytes could not be sent.
    std::function<void(const CommError&)> onWriteFailed;
    // A prepared path's server said what it is (its raw words, bounded), and
    // whether the connection is secure and to whom (the certificate's subject).
    std::function<void(const QString& path, const QString& signature, bool secure,
                       const QString& subject)>
        onDescribed;
};

// A line that takes no byte of what waits for it for writeStallMsec is
// broken, not slow: the write fails. Tests pass a short limit.
inline constexpr int kWriteStallMsec = 5000;
// Far more than the window's commands ever leave waiting; a writer that
// outruns a stalled line is refused past it instead of growing without end.
inline constexpr qsizetype kWriteQueueBytes = 1 << 20;
std::unique_ptr<SerialBackend> makeSystemBackend(int writeStallMsec = kWriteStallMsec);
