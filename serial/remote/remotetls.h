#pragma once
// How the remote line makes and connects its socket: the one place where a
// secure connection differs from a plain one. The link (remotelink.h)
// starts its Telnet negotiation once the socket is connected, or, when
// remoteSocketSecure() says so, once it is encrypted.
#include "remoteaddress.h"
#include <QTcpSocket>
#include <memory>

// nullptr with why set (in the operator's words) when no socket can be made for a.
std::unique_ptr<QTcpSocket> makeRemoteSocket(const RemoteAddress& a, QString* why);
// Starts the connection; never waits.
void connectRemoteSocket(QTcpSocket& s, const RemoteAddress& a);
bool remoteSocketSecure(const QTcpSocket& s);
