#pragma once
// Debian's ser2net as a test's child: it serves one device node over RFC 2217
// on 127.0.0.1 (never another address) at a free port, from a YAML file of
// the test's own, and ends with the object.
#include "testprocess.h"
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class Ser2net {
public:
    // device is served at 9600n81 until the client sets the line; options
    // are the connection's own ("kickolduser: true"), one a line; tcpNoDelay
    // sends each write of its at once (TCP_NODELAY on its side).
    explicit Ser2net(const QString& device, const QStringList& options = {},
                     bool tcpNoDelay = false);
    // TLS in front of the Telnet: the server's certificate and key; with
    // clientCa, a client must show a certificate signed by it, with
    // clientName as its common name.
    struct Tls {
        QString cert, key, clientCa, clientName;
    };
    // (First, so that a braced list of options is never taken for one.)
    Ser2net(const Tls& tls, const QString& device, const QStringList& options = {},
            bool tcpNoDelay = false);
    ~Ser2net();
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    static QString binary();        // empty when not installed
    bool ok() const { return ok_; } // listening
    quint16 port() const { return port_; }
    qint64 pid() const { return process_.processId(); } // 0 when not running
    QString url() const; // "rfc2217://127.0.0.1:PORT", "rfc2217+tls://…" with TLS
    void kill();         // SIGKILL: every connection drops at once
    bool restart();      // killed if running, then started again on the same port

private:
    void start();
    bool allowClient(const Tls& tls);

    QTemporaryDir dir_;
    bool tls_ = false;
    TestProcess process_;
    quint16 port_ = 0;
    bool ok_ = false;
};

// A port on 127.0.0.1 that nothing listens on at the moment of the call.
quint16 freeLoopbackPort();
// Whether something listens on 127.0.0.1:port (the kernel's TCP table).
bool listening(quint16 port);
