// The session log's cost: the CPU of a line at its full rate (the paced
// simulator's random stream, one receive event a byte) with the log and
// without it, alternating in the same run; and the memory of the log under
// an unpaced flood. Every wait has a deadline; a failure prints why and
// exits non-zero.
#include "benchutil.h"
#include "portsetup.h"
#include "serialcomm.h"
#include "sessionlog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
QList<QProcess*> running; // the simulators, ended by fail() too

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "bench_sessionlog: %s\n", why);
    for (QProcess* p : running) {
        p->kill();
        p->waitForFinished(5000);
    }
    std::exit(1);
}

double cpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

struct Sim {
    QProcess process;
    QString path;
    explicit Sim(const QStringList& args) {
        running.append(&process);
        process.start(QStringLiteral(QARN5RS_SIM), args);
        if (!process.waitForReadyRead(5000)) fail("the simulator did not start");
        path = QString::fromLocal8Bit(process.readLine()).trimmed();
    }
    ~Sim() {
        running.removeOne(&process);
        process.terminate();
        if (!process.waitForFinished(5000)) process.kill();
    }
};

// Runs the event loop for msec, taking every block; the bytes taken.
qint64 receiveFor(SerialComm& com, int msec) {
    qint64 bytes = 0;
    QMetaObject::Connection c = QObject::connect(&com, &SerialComm::OnComm, [&] {
        bytes += com.Input().size();
    });
    QEventLoop loop;
    QTimer::singleShot(msec, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return bytes;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) fail("no temporary directory");
    // --small, as the suite runs it: short phases and a small flood.
    const bool small = argc > 1 && qstrcmp(argv[1], "--small") == 0;
    const int kPhaseMs = small ? 500 : 3000;
    if (!qEnvironmentVariableIsSet("BENCH_FLOOD_ONLY")) {
        Sim sim({QStringLiteral("--random"), QStringLiteral("100000000")});
        SerialComm com(PortMap::parse(QStringLiteral("COM1=") + sim.path));
        SessionLog log;
        log.attach(com);
        try {
            openAtStart(com, 1);
        } catch (const CommError&) {
            fail("the simulator's port did not open");
        }
        receiveFor(com, 500); // the stream under way
        double with = 0, without = 0;
        qint64 bytesWith = 0, bytesWithout = 0;
        for (int round = 0; round < 2; ++round) {
            double t = cpuMs();
            bytesWithout += receiveFor(com, kPhaseMs);
            without += cpuMs() - t;
            QString error;
            if (!log.start(dir.filePath(QStringLiteral("linerate.log")), &error)) fail("the log did not start");
            t = cpuMs();
            bytesWith += receiveFor(com, kPhaseMs);
            log.stop();
            with += cpuMs() - t;
        }
        if (bytesWith < kPhaseMs || bytesWithout < kPhaseMs) fail("the line rate was not reached");
        const double seconds = 2.0 * kPhaseMs / 1000;
        bench::figure("log_linerate_bytes_per_s", double(bytesWith) / seconds, "B/s");
        bench::figure("log_linerate_cpu_without", without / seconds / 10, "%");
        bench::figure("log_linerate_cpu_with", with / seconds / 10, "%");
        bench::figure("log_linerate_cpu_added", (with - without) / seconds / 10, "%");
    }
    {
        const qint64 kFlood = (small ? 4 : 64) * 1024 * 1024;
        Sim sim({QStringLiteral("--no-pacing"), QStringLiteral("--random"), QString::number(kFlood)});
        SerialComm com(PortMap::parse(QStringLiteral("COM1=") + sim.path));
        SessionLog log;
        log.attach(com);
        bool ended = false;
        QObject::connect(&log, &SessionLog::ended, [&] { ended = true; });
        const double before = bench::statusMb("VmRSS");
        QString error;
        const QString path = dir.filePath(QStringLiteral("flood.log"));
        if (!log.start(path, &error)) fail("the log did not start");
        try {
            openAtStart(com, 1);
        } catch (const CommError&) {
            fail("the simulator's port did not open");
        }
        qint64 got = 0, blocks = 0;
        QObject::connect(&com, &SerialComm::delivered, [&] { ++blocks; });
        const QDeadlineTimer deadline(120000);
        const auto start = bench::Clock::now();
        // What came before the open is discarded by it: the flood is over
        // when the line falls quiet.
        for (qint64 more = 1; (more > 0 || got == 0) && !deadline.hasExpired();) {
            more = receiveFor(com, 300);
            got += more;
        }
        if (got < kFlood - 64 * 1024) fail("the flood did not arrive within 120 s");
        const double ms = bench::msSince(start);
        const double peak = bench::statusMb("VmHWM");
        log.stop();
        bench::figure("log_flood_bytes", double(got), "B");
        bench::figure("log_flood_blocks", double(blocks), "");
        bench::figure("log_flood_rate", double(got) / ms / 1000, "MB/s");
        bench::figure("log_flood_rss_before", before, "MB");
        bench::figure("log_flood_rss_peak", peak, "MB");
        bench::figure("log_flood_backlog_bound", double(SessionLog::kBacklog) / (1024 * 1024), "MB");
        bench::figure("log_flood_file", double(QFileInfo(path).size()) / (1024 * 1024), "MB");
        std::printf("log_flood_stopped_at_limit %s\n", ended ? "yes" : "no");
    }
    return 0;
}
