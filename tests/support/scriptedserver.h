#pragma once
// A server on 127.0.0.1 that plays one misbehaviour of a remote port's
// server, on a thread of its own (so that it answers whatever the test's
// thread does). It serves one client (InTurn: one after another) and ends
// with the object.
#include <QByteArray>
#include <atomic>
#include <thread>

class ScriptedServer {
public:
    enum Script {
        CloseAtOnce,
        NoPortControl,
        EndlessSubnegotiation,
        OtherBaudRate,
        NoAnswers,
        ResetAfterOffer, // offers an option and resets before the client's reply
        // Serves clients one at a time and sees each one's end kLateEndMsec
        // late (as through a virtual machine's user-mode network), turning a
        // newcomer away meanwhile as ser2net does ("Port already in use").
        InTurn,
    };
    static constexpr int kLateEndMsec = 300;
    explicit ScriptedServer(Script script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;
    quint16 port() const { return port_; } // 0: not listening

private:
    bool readable(int fd);
    void serve();
    void serveInTurn();
    void answer(int fd, QByteArray& got);

    const Script script_;
    int listen_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};
