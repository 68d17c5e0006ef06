// A port on another machine against the same device on a local pty, in the
// same run: COM1 = rfc2217://127.0.0.1:PORT, served by Debian's ser2net
// from a pty on this machine, as it comes and "tuned": its character delay
// off and TCP_NODELAY on its side, which leaves what is ours (as it comes,
// it holds the device's bytes for two characters' time before it sends
// them, and without that delay, each byte waits for the last one's ACK).
//   latency  a byte from the device side to the receive pane of the real
//            window (offscreen), one alone at a time, the windows in turn
//   send     `qarn5rs --send read` from start to exit, with the remote open's
//            cost through a relay that notes when the connection came and
//            when the command went out, beside pyserial's own client
//   cpu      the real program's CPU (and ser2net's) under the paced
//            simulator's stream of answers at 9600 baud, from the port open
//   memory   RSS under an unpaced flood without CR for 2 minutes (bench_memory
//            --remote): flat after the first minute, and near the local one
// Every part measures from the port being open, not from the start.
//   bench_remote [--small] [latency|send|cpu|memory ...]
//   --small  a few seconds in all, as the test suite runs it
#include "benchwindow.h"
#include "bytetopane.h"
#include "remoteparts.h"
#include "ser2net.h"
#include "spawn.h"

#include <QApplication>
#include <QProcess>
#include <map>

namespace bench {

namespace {
std::unique_ptr<Window> openWindow(const QByteArray& ports) {
    auto w = std::make_unique<Window>(ports);
    w->window->load();
    if (!w->show() || !w->waitOpen() || !w->messages.texts.isEmpty())
        throw Failure("the window did not come up on " + ports.toStdString() + ": " +
                      w->messages.texts.join(u' ').toStdString());
    return w;
}

void printSide(const std::string& name, const std::vector<double>& ms) {
    figure((name + "_median").c_str(), median(ms), "ms");
    figure((name + "_p99").c_str(), quantile(ms, 0.99), "ms");
}
} // namespace

void remoteLatency(bool small) {
    Pty local, served, servedTuned;
    if (!local.ok() || !served.ok() || !servedTuned.ok()) throw Failure("no pty");
    Ser2net server(served.slavePath());
    Ser2net tuned(servedTuned.slavePath(), {QStringLiteral("chardelay: false")}, true);
    if (!server.ok() || !tuned.ok()) throw Failure("ser2net did not start");
    struct Side {
        Pty* pty;
        std::unique_ptr<Window> w;
        std::vector<double> ms;
    } sides[] = {{&local, openWindow(portMapText({{1, &local}})), {}},
                 {&served, openWindow("COM1=" + server.url().toLatin1()), {}},
                 {&servedTuned, openWindow("COM1=" + tuned.url().toLatin1()), {}}};
    PaneBytes bytes;
    const int warmUp = small ? 5 : 50, count = small ? 20 : 1000;
    for (int i = 0; i < warmUp + count; ++i)
        for (Side& s : sides) {
            const double t = byteToPane(s.pty->masterFd(), *s.w->pane()->document(), bytes.next());
            if (t < 0) throw Failure("a byte never reached the pane");
            if (i >= warmUp) s.ms.push_back(t);
        }
    printSide("remote_latency_local", sides[0].ms);
    printSide("remote_latency", sides[1].ms);
    printSide("remote_latency_tuned", sides[2].ms);
    const double l = median(sides[0].ms);
    figure("remote_latency_ratio", median(sides[1].ms) / l, "x");
    figure("remote_latency_tuned_diff", median(sides[2].ms) - l, "ms");
    figure("remote_latency_diff", median(sides[1].ms) - l, "ms");
}

void remoteMemory(bool small) {
    std::map<std::string, double> got;
    for (const bool remote : {false, true}) {
        QStringList args{QStringLiteral("--flood"), QStringLiteral("nocr"), QStringLiteral("--rate"),
                         QStringLiteral("max")};
        args << (small ? QStringLiteral("--small") : QStringLiteral("--minutes=2"));
        if (remote) args << QStringLiteral("--remote");
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(QARN5RS_BENCH_MEMORY), args);
        // Its own clock ends it after two minutes (a second when small).
        const bool ended = child.waitForFinished((small ? 1 : 120) * 1000 + 60000);
        if (!ended) {
            child.kill();
            child.waitForFinished(5000);
            throw Failure("bench_memory did not end");
        }
        const QByteArray out = child.readAllStandardOutput();
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            throw Failure("bench_memory failed: " + out.toStdString());
        for (const QByteArray& line : out.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 3) continue;
            // memory_nocr_unpaced_X and memory_remote_nocr_unpaced_X
            const QByteArray what = f[0].mid(f[0].lastIndexOf("unpaced_") + 8);
            const std::string name = (remote ? "remote_memory_" : "remote_memory_local_") +
                                     what.toStdString();
            got[name] = f[1].toDouble();
            figure(name.c_str(), got[name], f[2].constData());
        }
    }
    // Flat after the first minute: the most it reached after it, against
    // the local one's (the pane's cuts make both swing by some MB).
    if (got.count("remote_memory_rss_peak_after_60s"))
        figure("remote_memory_diff_peak_after_60s",
               got["remote_memory_rss_peak_after_60s"] -
                   got["remote_memory_local_rss_peak_after_60s"],
               "MB");
    figure("remote_memory_diff_end", got["remote_memory_rss_end"] - got["remote_memory_local_rss_end"],
           "MB");
}

} // namespace bench

int main(int argc, char** argv) {
    bench::useOffscreen();
    QApplication app(argc, argv);
    if (Ser2net::binary().isEmpty()) {
        std::printf("remote skipped: ser2net is not installed\n");
        return bench::kSkipped;
    }
    const bool small = bench::smallRun(argc, argv);
    QStringList parts = app.arguments().mid(1);
    parts.removeAll(QStringLiteral("--small"));
    const std::pair<QString, void (*)(bool)> all[] = {{QStringLiteral("latency"), bench::remoteLatency},
                                                      {QStringLiteral("send"), bench::remoteSend},
                                                      {QStringLiteral("cpu"), bench::remoteCpu},
                                                      {QStringLiteral("memory"), bench::remoteMemory}};
    for (const QString& p : parts)
        if (std::none_of(std::begin(all), std::end(all), [&p](const auto& a) { return a.first == p; }))
            return bench::fail("usage: bench_remote [--small] [latency|send|cpu|memory ...]");
    try {
        for (const auto& [name, run] : all)
            if (parts.isEmpty() || parts.contains(name)) run(small);
    } catch (const bench::Failure& e) {
        return bench::fail((std::string("bench_remote: ") + e.what()).c_str());
    }
    return 0;
}
