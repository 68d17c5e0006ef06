#pragma once
// The backend for a port on another machine: RFC 2217 over a TCP connection
// (remoteaddress.h names it), behind the same seam as a local tty.
//
// The seam's open is synchronous (SerialComm throws from setPortOpen) and
// must never wait on the network, so the connection is made ahead of it by
// prepare() (remotelink.h does the work, every step bounded): an open takes
// the connection prepared for its path, or fails with the reason it failed
// with, or, not prepared at all, fails at once. A close while prepared
// connections are held parks the line's connection for the next open
// (discovery's probe of a number, then portinit's open of it, use one);
// release() drops every one no open holds.
#include "serialbackend.h"
#include <memory>

// Connect and negotiation together; past it the port does not open.
inline constexpr int kRemoteConnectMsec = 3000;
// The server's answer to a setting; past it the value counts as not confirmed.
inline constexpr int kRemoteAnswerMsec = 1000;

std::unique_ptr<SerialBackend> makeRemoteBackend(int connectMsec = kRemoteConnectMsec,
                                                 int answerMsec = kRemoteAnswerMsec);
// A local tty or a remote port, whichever the open's path names.
std::unique_ptr<SerialBackend> makePortBackend(std::unique_ptr<SerialBackend> local,
                                               std::unique_ptr<SerialBackend> remote);
