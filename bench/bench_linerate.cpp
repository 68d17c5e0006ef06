// Line rate: device-like answers (STX, a reading, ETX, CR; each empties the
// pane for the next by the CR rule) written into a pty byte by byte at 9600
// baud's 960 bytes a second, from absolute deadlines, into the real program
// in a real window (xcb platform, on a virtual X server started for the run),
// and then into a floor program built beside it: a bare plain text box that
// appends each read at once. For each: CPU of the program and of the X server
// over 20 s of the stream (from /proc, every thread), and how long a byte
// takes to reach the X server's pixels, read back from a client of our own:
// a lone byte after a quiet moment, and every byte of 10 s of the stream.
// Each screen state of the pane is learnt from the lone bytes (each answer
// one byte at a time, the pane let settle after each); during the stream a
// byte is on screen from the first read-back that shows it or a later one.
// No window has the keyboard focus, so no caret blinks in the pixels.
//   bench_linerate --small    1 s of stream a figure, the lone bytes of one answer
#include "benchutil.h"
#include "child.h"
#include "linestream.h"
#include "pty.h"
#include "uucplock.h"
#include "xscreen.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

namespace {

using namespace bench;
using std::chrono::steady_clock;

constexpr double kRate = 960; // bytes a second at 9600,n,8,1

struct Size {
    int cpuSeconds;     // of stream, for the CPU figures
    int latencySeconds; // of stream, read back as it goes
    int lonePasses;     // over the lone bytes
    int loneBytes;      // a pass; a turn of answers makes every look there is
    double idleSeconds;
    double leadSeconds; // of stream before the lone bytes
};
constexpr Size kFull{20, 10, 2, Answers::kCycle, 2, 1};
constexpr Size kSmall{1, 1, 1, Answers::kLength, 0.5, 0.5};

constexpr double kSettleMs = 40; // unchanged this long: the byte is drawn
constexpr double kQuietMs = 100; // of nothing before a lone byte
constexpr double kGiveUpMs = 3000;
constexpr auto kPollPause = std::chrono::microseconds(200);

double msBetween(TimePoint a, TimePoint b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Subject {
    std::string name;
    std::vector<std::string> argv;
    std::vector<std::string> env;
    Rect pane; // inside its window; an empty one for the whole window
};

struct Result {
    double cpu = -1, xcpu = -1, idleCpu = -1;
    std::vector<double> lone, stream;
    std::vector<double> known; // bytes whose first showing was a look learnt
    double unseen = 0, unknown = 0, lateMaxMs = 0;
};

// One subject on the screen, fed from the pty; the stream goes on from one
// phase to the next, so the pane always shows whole answers in turn.
class Run {
public:
    Run(Screen& screen, Pty& pty, Child& child) : screen_(screen), pty_(pty), child_(child) {}

    const char* error = nullptr;

    bool waitForWindow(const Rect& pane) {
        const auto start = steady_clock::now();
        std::optional<Rect> window;
        while (!(window = screen_.windowOf(child_.pid()))) {
            if (!child_.running() || msSince(start) > 15000) return failed("no window came up");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        screen_.dropFocus();
        Rect r = *window;
        if (pane.width > 0) r = Rect{r.x + pane.x, r.y + pane.y, pane.width, pane.height};
        screen_.watch(r);
        return settle(500);
    }

    // Until the watched pixels have not changed for ms.
    bool settle(double ms) {
        std::uint64_t shown = screen_.grab();
        const auto start = steady_clock::now();
        auto last = start;
        while (msSince(last) < ms) {
            std::this_thread::sleep_for(kPollPause);
            const std::uint64_t h = screen_.grab();
            if (h != shown) {
                shown = h;
                last = steady_clock::now();
            }
            if (msSince(start) > ms + kGiveUpMs) return failed("the pane never stops changing");
        }
        shown_ = shown;
        return true;
    }

    double idleCpu(double seconds) {
        const double before = cpuSeconds(child_.pid());
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        return (cpuSeconds(child_.pid()) - before) / seconds * 100;
    }

    // From any thread; the stream's reader may stop it.
    bool paced(std::int64_t count, Written* out = nullptr) {
        Written w = writePaced(pty_.masterFd(), next_, count, kRate, stop_);
        next_ += count;
        lateMaxMs_ = std::max(lateMaxMs_, w.lateMaxMs);
        if (!w.ok) return failed("the pty took no more bytes");
        if (out) *out = std::move(w);
        return true;
    }

    bool alive() { return child_.running() || failed("the program ended"); }

    // One byte after a quiet moment: the time until the pixels it leaves are
    // first on screen. Learns those pixels as the look of its place in the turn.
    bool loneByte(std::vector<double>* latencies) {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(kQuietMs));
        const std::uint8_t byte = Answers::at(next_);
        std::vector<std::pair<TimePoint, std::uint64_t>> seen;
        const TimePoint written = steady_clock::now();
        if (::write(pty_.masterFd(), &byte, 1) != 1) return failed("the pty took no byte");
        std::uint64_t shown = shown_;
        TimePoint last = written;
        for (;;) {
            const std::uint64_t h = screen_.grab();
            const TimePoint now = steady_clock::now();
            if (h != shown) {
                shown = h;
                last = now;
                seen.emplace_back(now, h);
            }
            if (!seen.empty() && msBetween(last, now) >= kSettleMs) break;
            if (msBetween(written, now) > kGiveUpMs) return failed("a lone byte never showed");
            std::this_thread::sleep_for(kPollPause);
        }
        const auto first = std::find_if(seen.begin(), seen.end(),
                                        [shown](const auto& s) { return s.second == shown; });
        latencies->push_back(msBetween(written, first->first));
        std::vector<int>& places = looks_[shown];
        const int place = int(next_ % Answers::kCycle);
        if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
        shown_ = shown;
        ++next_;
        return true;
    }

    // count bytes at line rate while the pixels are read back; each byte's
    // time from its write to the first read-back that shows it or a later
    // byte. Bytes never shown and looks never learnt are counted.
    bool stream(std::int64_t count, Result* r) {
        const std::int64_t first = next_;
        Written w;
        std::atomic<bool> ok = true;
        std::atomic<bool> done = false;
        std::thread writer([&] {
            ok = paced(count, &w);
            done = true;
        });
        std::vector<std::pair<TimePoint, std::uint64_t>> changes;
        std::uint64_t shown = shown_;
        TimePoint end{};
        const TimePoint start = steady_clock::now();
        const double giveUpMs = double(count) / kRate * 1000 + kStuckMs + kGiveUpMs;
        const char* why = nullptr;
        for (;;) {
            const std::uint64_t h = screen_.grab();
            const TimePoint now = steady_clock::now();
            if (h != shown) {
                shown = h;
                changes.emplace_back(now, h);
            }
            if (done && end == TimePoint{}) end = now;
            if (end != TimePoint{} && msBetween(end, now) > 300) break;
            if (!child_.running())
                why = "the program ended";
            else if (msBetween(start, now) > giveUpMs)
                why = "the stream did not end in time";
            if (why) break;
            std::this_thread::sleep_for(kPollPause);
        }
        if (why) stop_ = true;
        writer.join();
        if (why) return failed(why);
        if (!ok) return false;
        shown_ = shown;
        std::int64_t lastShown = -1;
        std::vector<double> ms(std::size_t(count), -1);
        std::vector<bool> guessed(std::size_t(count), false);
        bool unknownSince = false; // a look not learnt came since the last one learnt
        for (const auto& [t, h] : changes) {
            const auto look = looks_.find(h);
            if (look == looks_.end()) {
                ++r->unknown;
                unknownSince = true;
                continue;
            }
            // The newest byte written by then whose place shows this way.
            const auto n = std::upper_bound(w.at.begin(), w.at.end(), t) - w.at.begin();
            std::int64_t found = -1;
            for (std::int64_t i = n - 1; i > lastShown && i >= n - Answers::kCycle; --i) {
                const int place = int((first + i) % Answers::kCycle);
                if (std::find(look->second.begin(), look->second.end(), place) !=
                    look->second.end()) {
                    found = i;
                    break;
                }
            }
            for (std::int64_t i = lastShown + 1; i <= found; ++i) {
                ms[std::size_t(i)] = msBetween(w.at[std::size_t(i)], t);
                guessed[std::size_t(i)] = unknownSince;
            }
            if (found > lastShown) unknownSince = false;
            lastShown = std::max(lastShown, found);
        }
        for (std::size_t i = 0; i < ms.size(); ++i) {
            if (ms[i] < 0) {
                ++r->unseen;
                continue;
            }
            r->stream.push_back(ms[i]);
            if (!guessed[i]) r->known.push_back(ms[i]);
        }
        return true;
    }

    double lateMaxMs() const { return lateMaxMs_; }

private:
    bool failed(const char* why) {
        error = why;
        return false;
    }

    Screen& screen_;
    Pty& pty_;
    Child& child_;
    std::atomic<bool> stop_ = false;
    std::int64_t next_ = 0;
    std::uint64_t shown_ = 0;
    double lateMaxMs_ = 0;
    std::map<std::uint64_t, std::vector<int>> looks_; // pixels -> places in the turn
};

// Whether a lock file of device still names pid.
bool lockNames(const QString& device, pid_t pid) {
    for (const QString& dir : uucplock::lockDirs()) {
        QFile file(uucplock::lockPath(device, dir));
        if (file.open(QIODevice::ReadOnly) && uucplock::pidOf(file.read(1024)) == pid) return true;
    }
    return false;
}

bool measureOn(Pty& pty, const XServer& x, Screen& screen, const Subject& s, const Size& size,
               Result* r, pid_t* started) {
    const auto failed = [&s](const char* why) {
        std::fprintf(stderr, "%s: %s\n", s.name.c_str(), why ? why : "failed");
        return false;
    };
    std::vector<std::string> argv = s.argv;
    for (std::string& a : argv)
        if (a == "@DEVICE") a = pty.slavePath().toStdString();
    std::vector<std::string> env = s.env;
    env.push_back("DISPLAY=" + x.display());
    env.push_back("QT_QPA_PLATFORM=xcb");
    for (std::string& e : env)
        if (e.ends_with("@DEVICE")) e.replace(e.size() - 7, 7, pty.slavePath().toStdString());
    Child child(argv, env);
    if (!child.ok()) return failed("the program did not start");
    *started = child.pid();
    Run run(screen, pty, child);
    if (!run.waitForWindow(s.pane)) return failed(run.error);
    r->idleCpu = run.idleCpu(size.idleSeconds);
    // Some stream first: the pane in its running state.
    const auto answers = std::int64_t(kRate * size.leadSeconds) / Answers::kLength;
    if (!run.paced(answers * Answers::kLength) || !run.alive() || !run.settle(200))
        return failed(run.error);
    for (int pass = 0; pass < size.lonePasses; ++pass)
        for (int i = 0; i < size.loneBytes; ++i)
            if (!run.loneByte(&r->lone)) return failed(run.error);

    const std::int64_t cpuBytes = std::int64_t(kRate) * size.cpuSeconds;
    // For whoever wants to watch (a profiler attached to these processes).
    std::fprintf(stderr, "linerate: %s (pid %d, X server pid %d): %d s of stream from now\n",
                 s.name.c_str(), int(child.pid()), int(x.pid()), size.cpuSeconds);
    const double cpu0 = cpuSeconds(child.pid()), x0 = cpuSeconds(x.pid());
    const auto start = steady_clock::now();
    if (!run.paced(cpuBytes) || !run.alive()) return failed(run.error);
    const double seconds = msSince(start) / 1000;
    r->cpu = (cpuSeconds(child.pid()) - cpu0) / seconds * 100;
    r->xcpu = (cpuSeconds(x.pid()) - x0) / seconds * 100;
    if (!run.settle(200)) return failed(run.error);

    if (!run.stream(std::int64_t(kRate) * size.latencySeconds, r)) return failed(run.error);
    r->lateMaxMs = run.lateMaxMs();
    return true;
}

bool measure(const XServer& x, Screen& screen, const Subject& s, const Size& size, Result* r) {
    Pty pty;
    if (!pty.ok()) {
        std::fprintf(stderr, "%s: no pty\n", s.name.c_str());
        return false;
    }
    pid_t pid = -1;
    const bool ok = measureOn(pty, x, screen, s, size, r, &pid);
    // Ended by SIGTERM, a program must have closed its port: a lock left
    // behind is a stale one for every later run, and every peer, to judge.
    if (pid > 0 && lockNames(pty.slavePath(), pid)) {
        std::fprintf(stderr, "%s: left its lock file on %s\n", s.name.c_str(),
                     qPrintable(pty.slavePath()));
        return false;
    }
    return ok;
}

// The machine's 1-minute load average, as other work on it sways CPU figures.
double loadAverage() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

void print(const std::string& who, const Result& r) {
    const auto f = [&who](const char* what, double value, const char* unit) {
        figure(("linerate_" + who + "_" + what).c_str(), value, unit);
    };
    f("cpu", r.cpu, "%");
    f("xserver_cpu", r.xcpu, "%");
    f("total_cpu", r.cpu + r.xcpu, "%");
    f("idle_cpu", r.idleCpu, "%");
    f("lone_median", median(r.lone), "ms");
    f("lone_p90", quantile(r.lone, 0.9), "ms");
    f("lone_p99", quantile(r.lone, 0.99), "ms");
    f("stream_median", median(r.stream), "ms");
    f("stream_p90", quantile(r.stream, 0.9), "ms");
    f("stream_p99", quantile(r.stream, 0.99), "ms");
    f("stream_max", quantile(r.stream, 1.0), "ms");
    f("stream_unseen", r.unseen, "bytes");
    // Where blocks split decides what the pane shows (a CR read together with
    // what follows it empties nothing), so a busy moment gives looks the lone
    // bytes never made; the bytes behind such a look count from the next look
    // learnt, an upper bound. The same figures for the other bytes alone:
    f("stream_learnt_p99", quantile(r.known, 0.99), "ms");
    f("stream_learnt_bytes", double(r.known.size()), "bytes");
    f("stream_unknown_looks", r.unknown, "frames");
    f("writer_late_max", r.lateMaxMs, "ms");
    f("load_after", loadAverage(), "load");
}

} // namespace

int main(int argc, char** argv) {
    const Size& size = smallRun(argc, argv) ? kSmall : kFull;
    figure("linerate_cores", double(std::thread::hardware_concurrency()), "cores");
    figure("linerate_load_before", loadAverage(), "load");
    XServer x;
    if (!x.ok()) {
        std::printf("linerate skipped: cannot start an X server: %s\n", x.why().c_str());
        return kSkipped;
    }
    Screen screen(x.display());
    if (!screen.ok()) {
        std::printf("linerate skipped: cannot connect to the X server on %s\n",
                    x.display().c_str());
        return kSkipped;
    }
    const Subject program{"program",
                          {QARN5RS_PROGRAM},
                          {"QARN5RS_PORTS=COM1=@DEVICE"},
                          {24, 48, 697, 145}}; // where the window puts its receive pane
    const Subject floor{"floor", {QARN5RS_FLOOR, "@DEVICE"}, {}, {}};
    Result p, f;
    if (!measure(x, screen, program, size, &p)) return 1;
    print("program", p);
    if (!measure(x, screen, floor, size, &f)) return 1;
    print("floor", f);
    figure("linerate_cpu_vs_floor", p.cpu / f.cpu, "x");
    figure("linerate_xserver_vs_floor", p.xcpu / f.xcpu, "x");
    figure("linerate_total_vs_floor", (p.cpu + p.xcpu) / (f.cpu + f.xcpu), "x");
    figure("linerate_shared_memory", screen.sharedMemory() ? 1 : 0, "bool");
    return 0;
}
