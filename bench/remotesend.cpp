// `qarn5rs --send read` through ser2net against the same on the local pty,
// the paced simulator behind both, the runs in turn; the same for a device
// that pauses inside its answer; then through a relay that shows where the
// remote run's time goes, and pyserial's client on both for comparison.
#include "pausingdevice.h"
#include "relay.h"
#include "remoteparts.h"
#include "ser2net.h"
#include "spawn.h"

#include <QString>
#include <cstdio>
#include <unistd.h>

namespace bench {

namespace {
double between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

Timed sendRead(const std::string& port) {
    Timed t = timedRun({QARN5RS_PROGRAM, "--send", "read", "--hex"},
                       {"QARN5RS_PORTS=COM1=" + port, "QT_QPA_PLATFORM=offscreen"});
    if (t.out != kReadAnswerHex) throw Failure("--send on " + port + " answered " + t.out);
    return t;
}

// The relay's record of the connection the last run made (it notes one when
// the connection ends, a moment after the program exits).
Relayed lastRelayed(const Relay& relay, std::size_t before) {
    for (const auto start = Clock::now(); msSince(start) < 2000;) {
        const auto all = relay.connections();
        if (all.size() > before) return all.back();
        ::usleep(1000);
    }
    throw Failure("the relay saw no connection");
}
} // namespace

// A server of its own, with its own simulator: a server closes its side of
// the pty a moment after its client has gone, and would read the next
// one's answer.
struct Served {
    Served(const QStringList& options, bool tcpNoDelay)
        : server(QString::fromStdString(sim.path()), options, tcpNoDelay) {
        if (!server.ok()) throw Failure("ser2net did not start");
    }
    std::string url() const { return server.url().toStdString(); }
    Sim sim;
    Ser2net server;
    std::vector<double> ms;
};

void remoteSend(bool small) {
    const Sim sim;
    const QStringList noCharDelay{QStringLiteral("chardelay: false")};
    // As ser2net comes; without its character delay; and without it and
    // with TCP_NODELAY on its side (what is left is ours).
    Served plain({}, false), unheld(noCharDelay, false), tuned(noCharDelay, true),
        relayed({}, false);
    // A device that pauses 10 ms inside its answer: the answer's second part
    // comes while the first is not yet acknowledged (Nagle on the server's
    // side holds it, by default, until the client's delayed ACK).
    PausingDevice pausedLocal(10), pausedServed(10);
    if (!pausedLocal.ok() || !pausedServed.ok()) throw Failure("no pty");
    Ser2net pausedServer(pausedServed.path());
    if (!pausedServer.ok()) throw Failure("ser2net did not start");
    std::vector<double> paused, pausedRemote;
    Relay relay(relayed.server.port());
    if (!relay.ok()) throw Failure("no relay");
    const std::string relayUrl = "rfc2217://127.0.0.1:" + std::to_string(relay.port());
    std::vector<double> local, startToConnect, connectToCommand, commandToAnswer, answerToExit,
        pyLocal, pyRemote;
    // pyserial only for the figures, not in the small run.
    const bool havePy = !small && havePyserial();
    bool pyRemoteWorks = havePy;
    for (int i = 0, runs = small ? 2 : 40; i < runs; ++i) {
        local.push_back(sendRead(sim.path()).ms);
        for (Served* s : {&plain, &unheld, &tuned}) s->ms.push_back(sendRead(s->url()).ms);
        paused.push_back(sendRead(pausedLocal.path().toStdString()).ms);
        pausedRemote.push_back(sendRead(pausedServer.url().toStdString()).ms);
        const std::size_t before = relay.connections().size();
        const Timed t = sendRead(relayUrl);
        const Relayed r = lastRelayed(relay, before);
        if (!r.sawClientData || !r.sawServerData) throw Failure("no command or answer passed");
        relayed.ms.push_back(t.ms);
        startToConnect.push_back(between(t.start, r.accepted));
        connectToCommand.push_back(between(r.accepted, r.clientData));
        commandToAnswer.push_back(between(r.clientData, r.serverData));
        answerToExit.push_back(t.ms - between(t.start, r.serverData));
        if (!havePy) continue;
        const auto py = [](const std::string& port) {
            return timedRun({"/usr/bin/python3", "-I", "-c", kPyserialRead, port}, {});
        };
        const Timed p = py(sim.path());
        if (p.out != kReadAnswerHex) throw Failure("pyserial read " + p.out);
        pyLocal.push_back(p.ms);
        if (!pyRemoteWorks) continue;
        try {
            // Its client waits for SET-CONTROL's answer, which ser2net on a pty never sends.
            const Timed q = py(tuned.url() + "?ign_set_control");
            if (q.out != kReadAnswerHex) throw Failure("read " + q.out);
            pyRemote.push_back(q.ms);
        } catch (const Failure& e) {
            std::printf("pyserial's RFC 2217 client failed (%s): no comparison\n", e.what());
            pyRemoteWorks = false;
        }
    }
    const double l = median(local);
    figure("remote_send_local_median", l, "ms");
    figure("remote_send_local_p90", quantile(local, 0.9), "ms");
    figure("remote_send_median", median(plain.ms), "ms");
    // A tail here is the answer's last bytes held back by the server until
    // the client acknowledges the first ones (Nagle's rule on its side).
    figure("remote_send_p90", quantile(plain.ms, 0.9), "ms");
    figure("remote_send_nochardelay_median", median(unheld.ms), "ms");
    figure("remote_send_tuned_median", median(tuned.ms), "ms");
    figure("remote_send_tuned_p90", quantile(tuned.ms, 0.9), "ms");
    figure("remote_send_relay_median", median(relayed.ms), "ms");
    figure("remote_send_paused_local_median", median(paused), "ms");
    figure("remote_send_paused_median", median(pausedRemote), "ms");
    // Where a remote run's time goes: start-up until it connects, the open
    // (Telnet's negotiation, the line's settings and their answers) until
    // the command goes out, the device's answer, then the way out.
    figure("remote_send_start_to_connect", median(startToConnect), "ms");
    figure("remote_send_open_negotiation", median(connectToCommand), "ms");
    figure("remote_send_command_to_answer", median(commandToAnswer), "ms");
    figure("remote_send_answer_to_exit", median(answerToExit), "ms");
    if (!pyLocal.empty()) figure("remote_pyserial_local_median", median(pyLocal), "ms");
    if (!pyRemote.empty()) {
        figure("remote_pyserial_median", median(pyRemote), "ms");
        figure("remote_pyserial_diff", median(pyRemote) - median(pyLocal), "ms");
    }
    figure("remote_send_paused_diff", median(pausedRemote) - median(paused), "ms");
    figure("remote_send_nochardelay_diff", median(unheld.ms) - l, "ms");
    figure("remote_send_tuned_diff", median(tuned.ms) - l, "ms");
    figure("remote_send_diff", median(plain.ms) - l, "ms");
}

} // namespace bench
