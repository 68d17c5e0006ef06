// Memory under a flood: the real window (offscreen, COM1 on a pty) takes a
// stream that never stops, and its resident memory is read every second.
// Two floods: random bytes without CR, so that the pane is never emptied,
// and random bytes with CR (one byte in 256), which keep emptying it; each
// at the line rate of 9600,n,8,1 (960 bytes a second) and unpaced (as fast
// as the pty takes them). Each flood runs in a process of its own, so that
// the figures are its alone: RSS at 60 s, at the end, and the most it
// reached after the first minute; the goal is flat after the first minute.
//   bench_memory                      every flood for 1 minute
//   bench_memory --minutes 10         every flood for 10 minutes
//   bench_memory --flood nocr --rate max --minutes 10 [--trace] [--remote]
//                                     --remote: COM1 through ser2net on 127.0.0.1
//   bench_memory --small              every flood for 1 s
// A run stops early when RSS passes --ceiling MB (4096), so that a pane
// without a bound cannot take the machine with it.
#include "benchutil.h"
#include "benchwindow.h"
#include "flood.h"
#include "ser2net.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <atomic>
#include <optional>
#include <thread>

namespace {

using namespace bench;

struct Flood {
    bool withCr = false;
    bool paced = false;
    int seconds = 60;
    double ceilingMb = 4096;
    bool trace = false;  // a line every 10 s
    bool remote = false; // COM1 through ser2net on 127.0.0.1, serving the pty
    QString name() const {
        return QStringLiteral("memory_%1%2_%3")
            .arg(remote ? QStringLiteral("remote_") : QString(),
                 withCr ? QStringLiteral("cr") : QStringLiteral("nocr"),
                 paced ? QStringLiteral("9600") : QStringLiteral("unpaced"));
    }
};

int runFlood(const Flood& flood) {
    Pty pty;
    if (!pty.ok()) return fail("no pty");
    std::optional<Ser2net> server;
    if (flood.remote) {
        if (Ser2net::binary().isEmpty()) return fail("ser2net is not installed");
        server.emplace(pty.slavePath());
        if (!server->ok()) return fail("ser2net did not start");
    }
    Window w(server ? "COM1=" + server->url().toLatin1() : portMapText({{1, &pty}}));
    w.window->load();
    if (!w.show() || !w.waitOpen() || !w.messages.texts.isEmpty())
        return fail("the window did not come up on COM1");

    std::atomic<bool> stop{false};
    std::atomic<qint64> written{0};
    std::thread writer([&] { writeFlood(pty, flood.withCr, flood.paced, stop, written); });
    const QString name = flood.name();
    const double startMb = statusMb("VmRSS");
    double at60 = -1, peakAfter60 = 0, last = startMb;
    bool overCeiling = false;
    QElapsedTimer clock;
    clock.start();
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        const qint64 s = clock.elapsed() / 1000;
        last = statusMb("VmRSS");
        if (s >= 60 && at60 < 0) at60 = last;
        if (s > 60) peakAfter60 = std::max(peakAfter60, last);
        if (flood.trace && s % 10 == 0)
            std::fprintf(stderr, "%s %llds RSS %.1f MB, %lld bytes, pane %lld chars\n",
                         qPrintable(name), static_cast<long long>(s), last,
                         static_cast<long long>(written.load()),
                         static_cast<long long>(w.pane()->document()->characterCount()));
        if (last > flood.ceilingMb) overCeiling = true;
        if (overCeiling || s >= flood.seconds) QCoreApplication::quit();
    });
    sample.start(1000);
    QCoreApplication::exec();
    const double seconds = double(clock.elapsed()) / 1000;
    stop = true;
    w.window->close();
    // The writer may wait for room the closed port will never make.
    pty.hangUp();
    writer.join();

    const QByteArray prefix = name.toLatin1();
    const auto say = [&prefix](const char* what, double value, const char* unit) {
        figure((prefix + what).constData(), value, unit);
    };
    say("_rss_start", startMb, "MB");
    if (at60 >= 0) say("_rss_60s", at60, "MB");
    if (peakAfter60 > 0) say("_rss_peak_after_60s", peakAfter60, "MB");
    say("_rss_end", last, "MB");
    say("_seconds", seconds, "s");
    say("_bytes", double(written.load()), "bytes");
    if (overCeiling) {
        std::fprintf(stderr, "%s: RSS passed %.0f MB after %.0f s\n", prefix.constData(),
                     flood.ceilingMb, seconds);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    useOffscreen();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption floodOption("flood", "nocr or cr; every flood when not given", "kind");
    const QCommandLineOption rateOption("rate", "9600 or max", "rate", "max");
    const QCommandLineOption minutesOption("minutes", "how long each flood runs", "n", "1");
    const QCommandLineOption ceilingOption("ceiling", "stop when RSS passes this", "MB", "4096");
    const QCommandLineOption traceOption("trace", "RSS on stderr every 10 s");
    const QCommandLineOption smallOption("small", "each flood for 1 s: only that it runs");
    const QCommandLineOption remoteOption("remote", "with --flood: COM1 through ser2net");
    parser.addOptions({floodOption, rateOption, minutesOption, ceilingOption, traceOption,
                       smallOption, remoteOption});
    parser.process(app);

    Flood flood;
    bool ok[2] = {};
    const int minutes = parser.value(minutesOption).toInt(&ok[0]);
    flood.seconds = parser.isSet(smallOption) ? 1 : minutes * 60;
    flood.ceilingMb = parser.value(ceilingOption).toDouble(&ok[1]);
    flood.trace = parser.isSet(traceOption);
    flood.remote = parser.isSet(remoteOption);
    const QString kind = parser.value(floodOption);
    const QString rate = parser.value(rateOption);
    if (!ok[0] || !ok[1] || minutes <= 0 || !(kind.isEmpty() || kind == u"nocr" || kind == u"cr") ||
        !(rate == u"9600" || rate == u"max"))
        parser.showHelp(2);
    if (!kind.isEmpty()) {
        flood.withCr = kind == u"cr";
        flood.paced = rate == u"9600";
        return runFlood(flood);
    }

    // Every flood, each in a process of its own.
    int status = 0;
    for (const char* k : {"nocr", "cr"})
        for (const char* r : {"9600", "max"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            QStringList args{QStringLiteral("--flood"),   QLatin1String(k),
                             QStringLiteral("--rate"),    QLatin1String(r),
                             QStringLiteral("--minutes"), QString::number(minutes),
                             QStringLiteral("--ceiling"), QString::number(flood.ceilingMb)};
            if (flood.trace) args << QStringLiteral("--trace");
            if (parser.isSet(smallOption)) args << QStringLiteral("--small");
            child.start(QCoreApplication::applicationFilePath(), args);
            // Its own clock ends it; a flood that outlives it by a minute hangs.
            if (!child.waitForFinished((flood.seconds + 60) * 1000)) {
                std::fprintf(stderr, "bench_memory --flood %s --rate %s: did not end; killed\n", k,
                             r);
                child.kill();
                child.waitForFinished(5000);
                status = 1;
            } else if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
                std::fprintf(stderr, "bench_memory --flood %s --rate %s: ended with status %d\n", k,
                             r, child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1);
                status = 1;
            }
        }
    return status;
}
