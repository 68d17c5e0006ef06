#pragma once
// The property names are the original serial control's; Qt-style names are ours.
//
// SerialComm: the window's serial-port object. It keeps the property model
// the rest of the program is written against: values are held while the port
// is closed and applied at open, and every read or write that fails throws
// CommError. Receive events come on the owner's thread through OnComm().
//
// Every property of the component's contract is here, read and write, also
// where the program only writes it (the RThreshold, InputMode, InputLen and
// line reads, and Output as text, serve the tests): the procedures are
// written against that contract, not against what this program happens to use.
//
// Test seam: the second constructor takes the backend that does the system
// calls (serialbackend.h). The first uses the system's for a device node and
// the remote one (remote/remotebackend.h) for an rfc2217:// entry. A test passes
// its own, usually one that wraps the system's and fails a chosen call.
#include "commerror.h"
#include "portmap.h"
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class SerialBackend;

class SerialComm : public QObject {
    Q_OBJECT
public:
    static constexpr short comEvReceive = 2;

    explicit SerialComm(PortMap map, QObject* parent = nullptr);
    SerialComm(PortMap map, std::unique_ptr<SerialBackend> backend, QObject* parent = nullptr);
    ~SerialComm() override;

    short CommPort() const;
    void setCommPort(short port); // throws PortIsOpen while open, BadValue outside 1..16

    bool PortOpen() const;
    void setPortOpen(bool open); // opening: NoDevice, InUse, OpenFailed; closing never fails
    // True while the port stays as a hang-up left it (closed because its
    // device went away); the next write of CommPort or PortOpen ends that.
    bool lost() const;
    // Opens the port a hang-up left, as setPortOpen(true) would; a refusal
    // throws as that does but leaves the port lost, so that its device's
    // next return can be tried again. Does nothing unless lost().
    void reopen();

    QString Settings() const;
    void setSettings(const QString& text); // BadSettings; applied at once while open

    short RThreshold() const;
    void setRThreshold(short count); // 0: no receive events

    int InputMode() const; // 0 text, 1 binary; held only: Input yields bytes either way
    void setInputMode(int mode);

    short InputLen() const; // 0: Input takes every waiting byte
    void setInputLen(short count);

    bool DTREnable() const;
    void setDTREnable(bool on); // held while closed; a line a pty lacks is not an error
    bool RTSEnable() const;
    void setRTSEnable(bool on);

    // Each char one byte of the same code (<= 255). Returns at once: what the
    // line does not take yet waits and goes out in order (writeFailed).
    void setOutput(const QString& text);
    void setOutput(const QByteArray& bytes);
    qsizetype outputWaiting() const; // bytes written to Output, not yet taken by the line
    QByteArray Input();      // waiting bytes, in order, removed, 32,767 at most; PortNotOpen
    short CommEvent() const; // comEvReceive during OnComm

    // A job: then runs once the ports among ports that are remote have their
    // connections made (or failed, with their reason), side by side, each
    // within its bound; an open made while then runs takes the connection
    // made for it, and a remote port not prepared so does not open. then
    // runs from the event loop, never inside whenReady; with no remote port
    // among ports and no job waiting it runs at once, before whenReady
    // returns. Jobs run one after another: one asked for while another
    // waits or runs waits behind it.
    // A job given a key that one still waiting carries is not added again:
    // a click repeated while a server is slow to answer is one job.
    void whenReady(const QList<short>& ports, std::function<void()> then,
                   const QString& key = {});
    bool preparing() const; // a job waits or runs
    // The jobs whose then has not begun never run (the window unloads):
    // what they prepared is dropped. One whose then runs ends as it would.
    void dropJobs();
    // While held() is true (a modal box is up), a prepared job's then waits.
    void setHold(std::function<bool()> held);

    const PortMap& portMap() const; // the same object for the SerialComm's life
    // Replaces the map, as after a rescan of the ports. An open port stays
    // open on the device it opened; the new map counts from its next open.
    void setPortMap(const PortMap& map);

    // Opens made while a Probe lives are port discovery's, which tells
    // nobody about a number with no device (openFailed says it was a probe).
    bool probing() const; // while a Probe lives
    class Probe {
    public:
        explicit Probe(SerialComm& com);
        ~Probe();
        Probe(const Probe&) = delete;
        Probe& operator=(const Probe&) = delete;

    private:
        SerialComm& com_;
        bool was_;
    };

signals:
    // An open of port (device: its path, empty when unmapped) was refused;
    // error.why() says why. The port is closed.
    void openFailed(short port, const QString& device, const CommError& error, bool probe);
    void opened(short port);
    void OnComm();
    // The device went away while open; the port is closed already.
    void connectionLost(short port);
    // Bytes written to Output did not reach the line, error.why() says why:
    // emitted before Output throws, and when bytes that waited fail later
    // (dropped with the rest that waited). The port stays open.
    void writeFailed(short port, const CommError& error);
    // setPortMap changed the map; before is the one it replaced.
    void portMapChanged(const PortMap& before);
    // The exchange as it happens, for a record of it: bytes handed to the
    // line by setOutput, bytes handed out by Input (one receive event's
    // block), and DTR or RTS switched on the open line.
    void wrote(const QByteArray& bytes);
    void delivered(const QByteArray& bytes);
    void linesChanged(bool dtr, bool rts);
    // A remote port's server said what it is (raw, bounded: whoever shows it
    // escapes it); secure: TLS, with the certificate's subject.
    void remoteDescribed(short port, const QString& signature, bool secure, const QString& subject);

private:
    void receive();
    bool fill();
    void write(const QByteArray& bytes);
    void closeLine();

    struct Private;
    std::unique_ptr<Private> d;
};
