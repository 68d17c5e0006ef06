#pragma once
// The end of a connection we close, and the wait of the next one to the
// same server. A server that serves one client at a time (ser2net) turns a
// new connection away as a second client when it sees it before the end of
// our previous one, and a network between us (the user-mode network of a
// virtual machine, a router) or the server's own loop can carry that end
// later than the new connection. So a connection we close ends in order:
// our side is shut for writing once its bytes are out, what the server still
// sends is read and dropped, and it has ended when the server closes its
// side, or after kRemoteEndMsec; and a new connection to that server starts
// once no connection to it is ending.
#include <QString>
#include <functional>
#include <memory>

class QObject;
class QTcpSocket;

// A server that never closes its side keeps the next connection no longer than this.
inline constexpr int kRemoteEndMsec = 1000;

// Takes the socket, connected or not, to end it; it is deleted later, never here.
void endRemoteSocket(std::unique_ptr<QTcpSocket> socket, const QString& server);
// Calls then when no connection to server ("HOST:PORT") is ending: at once
// when none is, else from the event loop, and not once context is gone.
void whenRemoteEnded(const QString& server, QObject* context, std::function<void()> then);
// Turns the event loop until no connection of ours is ending (at most
// kRemoteEndMsec): for a program about to end, never for the window, so
// that a next program's connection finds the server free.
void finishRemoteEnds();
