#include "scriptcommands.h"

#include "portlist.h"
#include "portsetup.h"
#include "refusedopen.h"
#include "remoteending.h"
#include "serialcomm.h"
#include "sessionlog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {
constexpr char kAck = 0x06;
constexpr char kCr = 0x0D;
// How long --find waits for each port's ACK: at 9600 baud it takes about a
// millisecond, a slow adapter's latency timer some more.
constexpr int kFindWaitMsec = 200;

void say(const QString& text) {
    std::fprintf(stderr, "qarn5rs: %s\n", qPrintable(text));
}

// The answer is whole at its CR, the ENQ's at its ACK: bytes up to and
// including that end, and whether it came.
struct Answer {
    QByteArray bytes;
    bool complete = false;
    bool lost = false;
};

// Writes command and collects the answer until it is whole, the port is
// lost or msec pass.
Answer exchange(SerialComm& com, Command command, int msec) {
    const char end = command == Command::Enq ? kAck : kCr;
    Answer answer;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&com, &SerialComm::OnComm, &loop, [&] {
        try {
            answer.bytes += com.Input();
        } catch (const CommError&) {
            return;
        }
        if (const qsizetype at = answer.bytes.indexOf(end); at >= 0) {
            answer.bytes.truncate(at + 1);
            answer.complete = true;
            loop.quit();
        }
    });
    QObject::connect(&com, &SerialComm::connectionLost, &loop, [&] {
        answer.lost = true;
        loop.quit();
    });
    try {
        com.setOutput(commandBytes(command));
    } catch (const CommError& e) {
        answer.lost = true;
        return answer;
    }
    timer.start(msec);
    loop.exec();
    return answer;
}

// A script may wait: the event loop turns until the ports are ready and
// body has run.
void whenReadyWait(SerialComm& com, const QList<short>& ports, const std::function<void()>& body) {
    bool ran = false;
    QEventLoop loop;
    com.whenReady(ports, [&] {
        body();
        ran = true;
        loop.quit();
    });
    if (!ran) loop.exec();
}
} // namespace

bool parseCommandName(const QString& name, Command* command) {
    const std::pair<const char*, Command> names[] = {
        {"enq", Command::Enq}, {"read", Command::Read}, {"version", Command::Version}};
    for (const auto& [text, c] : names)
        if (name == QLatin1String(text)) {
            *command = c;
            return true;
        }
    return false;
}

bool parsePortName(const QString& name, short* port) {
    QString digits = name;
    if (digits.startsWith(QLatin1String("com"), Qt::CaseInsensitive)) digits.remove(0, 3);
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (!ok || digits.isEmpty() || !digits.at(0).isDigit() || n < PortMap::kFirst ||
        n > PortMap::kLast)
        return false;
    *port = short(n);
    return true;
}

int runSend(const PortMap& map, const SendRequest& request) {
    SerialComm com(map);
    SessionLog log;
    log.attach(com);
    QObject::connect(&log, &SessionLog::ended, [](const QString& why) { say(why); });
    if (!request.logPath.isEmpty()) {
        QString error;
        if (!log.start(request.logPath, &error)) {
            say(QCoreApplication::translate("RecordAction", "the session is not recorded: %1")
                    .arg(error));
            return kNoLog;
        }
    }
    // The reason the window's tooltips give, on standard error.
    QObject::connect(&com, &SerialComm::openFailed,
                     [](short port, const QString& device, const CommError& e, bool probe) {
                         reportRefusedOpen(refusedOpen(port, device, e, probe));
                     });
    bool opened = false;
    Answer answer;
    whenReadyWait(com, {request.port}, [&] {
        try {
            openAtStart(com, request.port);
        } catch (const CommError&) {
            return;
        }
        opened = true;
        answer = exchange(com, request.command, request.timeoutMsec);
        closeQuietly(com);
    });
    // The job's connection ends before we do: the next run's finds the server free.
    finishRemoteEnds();
    if (!opened) return kNotOpened;
    const QByteArray shown =
        request.hex ? answer.bytes.toHex() : sessionlog::rendering(answer.bytes).toUtf8();
    std::fwrite(shown.constData(), 1, size_t(shown.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (answer.complete) return kAnswered;
    if (answer.lost)
        say(QCoreApplication::translate("ScriptCommands", "COM%1: the port was lost before the answer was complete")
                .arg(request.port));
    else
        say(QCoreApplication::translate("ScriptCommands", "COM%1: no complete answer within %2 ms")
                .arg(request.port)
                .arg(request.timeoutMsec));
    return kNoAnswer;
}

// A port that does not open (held by another program, no device) is
// passed over without a word: --find names only what it opened.
int runFind(const PortMap& map) {
    SerialComm com(map);
    bool any = false;
    // Every remote port's connection is made side by side, before the first is tried.
    whenReadyWait(com, map.ports(), [&] {
        for (short port : map.ports()) {
            try {
                const SerialComm::Probe probe(com);
                openAtStart(com, port);
            } catch (const CommError&) {
                continue;
            }
            const Answer answer = exchange(com, Command::Enq, kFindWaitMsec);
            closeQuietly(com);
            if (!answer.complete) continue;
            any = true;
            // Escaped as --list-ports gives it, a remote port's options left out.
            std::printf("COM%d\t%s\n", port, qPrintable(shownPortPath(map.path(port))));
            std::fflush(stdout);
        }
    });
    return any ? kAnswered : kNoAnswer;
}

PortMap describedRemotes(const PortMap& map) {
    QList<short> remote;
    for (short port : map.ports())
        if (isRemoteEntry(map.entry(port))) remote << port;
    if (remote.isEmpty()) return map;
    PortMap described = map;
    SerialComm com(map);
    QObject::connect(&com, &SerialComm::remoteDescribed,
                     [&](short port, const QString& signature, bool tls, const QString& subject) {
                         described.set(port,
                                       describedRemote(map.entry(port), signature, tls, subject));
                     });
    whenReadyWait(com, remote, [] {});
    return described;
}
