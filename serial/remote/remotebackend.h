#pragma once
// The backend for a port on another machine: RFC 2217 over a TCP connection
// (remoteaddress.h names it), behind the same seam as a local tty.
//
// The seam's open and configure are synchronous (SerialComm throws from
// setPortOpen), so they wait here for the connection, the negotiation and the
// server's answers, each for a short bound; everything after them (data,
// DTR/RTS, their confirmation, a dropped connection) is asynchronous.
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
