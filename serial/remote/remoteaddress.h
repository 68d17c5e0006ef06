#pragma once
// A port map entry that names a port on another machine rather than a
// device node: "rfc2217://HOST:PORT", HOST a name, an IPv4 address or an
// IPv6 address in brackets. Options (after "?") and the TLS form
// ("rfc2217+tls://") are refused until they are built.
#include <QString>
#include <optional>

struct RemoteAddress {
    QString host; // without brackets
    quint16 port = 0;

    // Whether path is meant as a remote port (its scheme is rfc2217 or
    // rfc2217+something), well formed or not: such a path is never a file.
    static bool isRemote(const QString& path);
    // nullopt with why set (in the operator's words) for anything else.
    static std::optional<RemoteAddress> parse(const QString& url, QString* why = nullptr);
    QString text() const; // "HOST:PORT", an IPv6 host in brackets
};
