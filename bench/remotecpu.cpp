// CPU of the real program (offscreen) at 9600 baud: the paced simulator
// streams device-like answers (STX, a reading, ETX, CR) into its pty, which
// the program opens itself or reaches through ser2net. Measured from the
// port being open and a moment's settling, for the program and for ser2net
// (as it comes, it sends what the device sent in a burst a batch).
#include "child.h"
#include "linestream.h"
#include "remoteparts.h"
#include "ser2net.h"
#include "spawn.h"

#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <thread>

namespace bench {

namespace {

constexpr double kLineBytesPerSecond = 960; // 9600,n,8,1

struct Span {
    double seconds, settleSeconds;
};

// What pid has read so far (every read call, /proc/PID/io); -1 unknown.
double bytesRead(pid_t pid) {
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toDouble();
    return -1;
}

struct Cpu {
    double program = -1, server = -1, readPerSecond = -1;
};

// The local pty; ser2net as it comes; ser2net without its character delay
// and with TCP_NODELAY, which sends each byte on its own, as the pty does.
enum class Way { Local, Served, Tuned };

Cpu measure(const QString& stream, Way way, const Span& span) {
    const Sim sim({"--stream", stream.toStdString()});
    const bool remote = way != Way::Local;
    std::optional<Ser2net> server;
    if (remote) {
        const QStringList tuned{QStringLiteral("chardelay: false")};
        server.emplace(QString::fromStdString(sim.path()), way == Way::Tuned ? tuned : QStringList(),
                       way == Way::Tuned);
        if (!server->ok()) throw Failure("ser2net did not start");
    }
    const std::string port = remote ? server->url().toStdString() : sim.path();
    Child program({QARN5RS_PROGRAM}, {"QARN5RS_PORTS=COM1=" + port, "QT_QPA_PLATFORM=offscreen"});
    if (!program.ok()) throw Failure("the program did not start");
    const auto start = Clock::now();
    while (!(remote ? connectedTo(program.pid(), server->port())
                    : holdsFile(program.pid(), sim.path()))) {
        if (!program.running() || msSince(start) > 10000)
            throw Failure("the program did not open " + port);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(span.settleSeconds));
    const pid_t serverPid = remote ? pid_t(server->pid()) : 0;
    const double cpu0 = cpuSeconds(program.pid()), read0 = bytesRead(program.pid());
    const double server0 = remote ? cpuSeconds(serverPid) : 0;
    const auto from = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(span.seconds));
    const double seconds = msSince(from) / 1000;
    Cpu c;
    c.program = (cpuSeconds(program.pid()) - cpu0) / seconds * 100;
    c.readPerSecond = (bytesRead(program.pid()) - read0) / seconds;
    if (remote) c.server = (cpuSeconds(serverPid) - server0) / seconds * 100;
    if (!program.running()) throw Failure("the program ended");
    // Less than most of the line rate: the stream did not reach it.
    if (c.readPerSecond < 0.8 * kLineBytesPerSecond)
        throw Failure("the program on " + port + " read only " +
                      std::to_string(int(c.readPerSecond)) + " bytes a second");
    return c;
}

} // namespace

void remoteCpu(bool small) {
    const Span span = small ? Span{0.5, 0.2} : Span{20, 1};
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("answers")));
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly)) throw Failure("no stream file");
    // Enough for the start-up (the pty holds what comes before the open) and the span.
    const auto count = qsizetype(kLineBytesPerSecond * (span.seconds + span.settleSeconds + 30));
    QByteArray bytes(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i) bytes[i] = char(Answers::at(i));
    if (file.write(bytes) != bytes.size() || !file.flush()) throw Failure("no stream file");
    const Cpu local = measure(file.fileName(), Way::Local, span);
    const Cpu remote = measure(file.fileName(), Way::Served, span);
    const Cpu tuned = measure(file.fileName(), Way::Tuned, span);
    // What the program read, every read call counted: the stream's bytes,
    // and what else it reads as it wakes.
    figure("remote_cpu_local_read", local.readPerSecond, "bytes/s");
    figure("remote_cpu_read", remote.readPerSecond, "bytes/s");
    figure("remote_cpu_tuned_read", tuned.readPerSecond, "bytes/s");
    figure("remote_cpu_ser2net", remote.server, "%");
    figure("remote_cpu_tuned_ser2net", tuned.server, "%");
    figure("remote_cpu_local", local.program, "%");
    figure("remote_cpu_tuned", tuned.program, "%");
    figure("remote_cpu_tuned_ratio", tuned.program / local.program, "x");
    figure("remote_cpu", remote.program, "%");
    figure("remote_cpu_ratio", remote.program / local.program, "x");
}

} // namespace bench
