/*
 * Listens on a loopback port and plays the chosen script on one background thread, which owns the
 * client sockets. The constructor finishes the listening socket and port_ before it starts that
 * thread; the destructor raises stop_, which the waits look at between short polls, and joins.
 * InTurn has a loop of its own, while the other scripts share serve() and take a single client.
 */
#include "scriptedserver.h"
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
void put(int fd, const QByteArray& bytes) {
    // MSG_NOSIGNAL turns a send to a client that has gone into an ignored error; otherwise SIGPIPE
    // could end the whole test process.
    [[maybe_unused]] const ssize_t n =
        ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
}
} // namespace

ScriptedServer::ScriptedServer(Script script) : script_(script) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address has port 0, so the kernel picks a free one and getsockname reads it back. On
    // failure port_ stays 0 and no thread starts.
    socklen_t len = sizeof a;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_, 4) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer() {
    stop_ = true;
    // Joined before listen_ is closed, since the thread may still be polling that descriptor.
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) ::close(listen_);
}

// Waits for bytes (or the end) for at most 100 ms at a time, until stopped.
bool ScriptedServer::readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (!stop_)
        if (::poll(&p, 1, 100) > 0) return true;
    return false;
}

void ScriptedServer::serve() {
    if (script_ == InTurn) return serveInTurn();
    if (!readable(listen_)) return;
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (script_ == NoPortControl) put(fd, QByteArray("\xff\xfe\x2c", 3));
    // The client's negotiation is left unread, so the close resets: the
    // client's reply to the offer meets a connection that is gone.
    if (script_ == ResetAfterOffer) {
        if (readable(fd)) put(fd, QByteArray("\xff\xfd\x63", 3));
        ::close(fd);
        return;
    }
    // The closing ff f0 is never sent, so the client gets 256 KiB of a block without an end, on a
    // connection that stays open until it leaves or the server stops.
    if (script_ == EndlessSubnegotiation)
        put(fd, QByteArray("\xff\xfa\x2c\x64", 4) + QByteArray(256 * 1024, 'j'));
    QByteArray got;
    char buf[4096];
    while (script_ != CloseAtOnce && readable(fd)) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, n);
        if (script_ == OtherBaudRate || script_ == NoAnswers) answer(fd, got);
    }
    ::close(fd);
}

// Takes com-port control, and answers each command with what was asked
// but the baud rate, which it keeps at 4800; or answers none of them.
void ScriptedServer::answer(int fd, QByteArray& got) {
    if (got.contains(QByteArray("\xff\xfb\x2c", 3))) {
        put(fd, QByteArray("\xff\xfd\x2c", 3));
        got.replace(QByteArray("\xff\xfb\x2c", 3), "");
    }
    if (script_ == NoAnswers) return;
    // A block still lacking its ff f0 stays in got until a later read completes it. Asked for
    // 9600, ff fa 2c 01 00 00 25 80 ff f0, OtherBaudRate replies ff fa 2c 65 00 00 12 c0 ff f0:
    // command 1 + 100 = 0x65, and 0x12c0 = 4800. InTurn echoes the value asked for.
    for (qsizetype at; (at = got.indexOf(QByteArray("\xff\xfa\x2c", 3))) >= 0;) {
        const qsizetype end = got.indexOf(QByteArray("\xff\xf0", 2), at);
        if (end < 0) return;
        const quint8 command = quint8(got[at + 3]);
        QByteArray value = got.mid(at + 4, end - at - 4);
        if (command == 1 && script_ == OtherBaudRate) value = QByteArray("\0\0\x12\xc0", 4);
        put(fd, QByteArray("\xff\xfa\x2c", 3) + char(command + 100) + value +
                    QByteArray("\xff\xf0", 2));
        got.remove(0, end + 2);
    }
}

void ScriptedServer::serveInTurn() {
    int client = -1;
    QByteArray got;
    QElapsedTimer ended; // since the client's end was read, when it was
    while (!stop_) {
        pollfd p[2] = {{listen_, POLLIN, 0}, {client, POLLIN, 0}};
        // Once its end has been read, the client is no longer polled: it would stay readable and
        // make the loop spin. The 20 ms limit lets the closing time and stop_ be noticed without
        // traffic.
        const int n = ::poll(p, client >= 0 && !ended.isValid() ? 2 : 1, 20);
        // Comes before the accept below: a newcomer 250 ms after the end is turned away, one at
        // 320 ms finds the place free.
        if (ended.isValid() && ended.elapsed() >= kLateEndMsec) {
            ::close(client);
            client = -1;
            ended.invalidate();
        }
        if (n <= 0) continue;
        if (p[0].revents & POLLIN) {
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0 && client >= 0) {
                put(fd, QByteArray("\xff\xfd\x2cPort already in use\r\n"));
                ::close(fd);
            } else if (fd >= 0) {
                client = fd;
                // An unfinished command of the previous client must not run into this one's bytes.
                got.clear();
            }
        }
        if (client >= 0 && !ended.isValid() && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[4096];
            const ssize_t r = ::read(client, buf, sizeof buf);
            if (r <= 0) {
                ended.start();
            } else {
                got.append(buf, r);
                answer(client, got);
            }
        }
    }
    if (client >= 0) ::close(client);
}
