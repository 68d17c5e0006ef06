#pragma once
// A port map entry that names a port on another machine rather than a
// device node: "rfc2217://HOST:PORT" for plain Telnet, or
// "rfc2217+tls://HOST:PORT?ca=FILE&cert=FILE&key=FILE" over TLS (every
// option may be left out, but cert and key go together). HOST is a name,
// an IPv4 address or an IPv6 address in brackets; the files' paths are
// absolute and percent-decoded as a URL's query is.
#include <QString>
#include <optional>

struct RemoteAddress {
    QString host; // without brackets
    quint16 port = 0;
    bool tls = false;
    QString ca;   // the CA (or certificate) the server's chain must end in; empty: the system's
    QString cert; // a client certificate, and its private key
    QString key;

    // Whether path is meant as a remote port (its scheme is rfc2217 or
    // rfc2217+something), well formed or not: such a path is never a file.
    static bool isRemote(const QString& path);
    // nullopt with why set (in the operator's words) for anything else.
    static std::optional<RemoteAddress> parse(const QString& url, QString* why = nullptr);
    // path as a listing shows it: the scheme, host and port, without the
    // options (where the key file is), also for a path parse() refuses.
    static QString shownPath(const QString& path);

    QString text() const;  // "HOST:PORT", an IPv6 host in brackets
    QString shown() const; // "rfc2217+tls://HOST:PORT": the URL without its options
};
