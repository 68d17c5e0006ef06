#pragma once
// The TLS side of a remote port (rfc2217+tls://): the socket made for an
// address, with its CA, certificate and key files read and checked; why a
// handshake failed, in the operator's words; what the server's certificate
// says of itself; and whether a server that ended a plain connection at
// once speaks TLS instead.
#include "remoteaddress.h"
#include <QTcpSocket>
#include <functional>
#include <memory>

// A subject or a list of names from a certificate is cut to this many characters.
inline constexpr qsizetype kCertificateTextChars = 256;

// A QSslSocket set up for a's TLS options (the server verified against ca=
// alone, or the system's store without it; a client certificate), or a
// QTcpSocket for plain rfc2217://. nullptr with why (the operator's words,
// naming the file) when a file is refused: unreadable, not PEM, a CA file
// others may change, a key file open to group or others or not ours.
std::unique_ptr<QTcpSocket> makeRemoteSocket(const RemoteAddress& a, QString* why);
// connectToHost, or connectToHostEncrypted with the host name checked.
void connectRemoteSocket(QTcpSocket& s, const RemoteAddress& a);
// Whether s is TLS: the link then starts Telnet on encrypted(), not connected().
bool remoteSocketSecure(const QTcpSocket& s);

// Why s ended before the port was ready, when TLS is why: "certificate not
// trusted: …", "certificate expired: …", "host name does not match: …",
// "the server does not speak TLS …", "the server ended the TLS session at
// once …" (what a server that refuses the client says under TLS 1.3);
// the certificate's own texts escaped. Empty when TLS had no part in the
// end: the link's own reason then (connection refused, a second client …).
QString remoteTlsFailure(const QTcpSocket& s, const RemoteAddress& a);
// The server certificate's subject ("CN=…, O=…"), at most
// kCertificateTextChars, as the certificate has it (escape it where it is
// shown); empty for a plain socket or before the handshake.
QString remoteTlsSubject(const QTcpSocket& s);

// For a plain connection that the server ended before it sent a byte:
// whether the server speaks TLS at that address. The handshake goes only as
// far as the server's certificate, which nothing is trusted to sign, so the
// server's end never opens its device. done runs once, from the event loop,
// within msec; nothing runs when context (not null) is deleted first.
void probeRemoteTls(const RemoteAddress& a, int msec, QObject* context,
                    std::function<void(bool tls)> done);
// "the server speaks TLS: use rfc2217+tls://HOST:PORT"
QString remoteTlsExpected(const RemoteAddress& a);
