#pragma once
// What the benchmarks share: a clock, medians and percentiles, the
// process's memory, the offscreen platform, the figure lines they print
// ("name value unit"), and the small run the test suite makes of each.
#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The q-quantile (0..1) of v, nearest rank.
inline double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto rank = std::size_t(q * double(v.size() - 1) + 0.5);
    return v[std::min(rank, v.size() - 1)];
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A field of /proc/self/status in MB ("VmRSS", "VmHWM"); -1 where unknown.
inline double statusMb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) {
            bool ok = false;
            const double kb = line.mid(key.size()).trimmed().split(' ').value(0).toDouble(&ok);
            return ok ? kb / 1024 : -1;
        }
    return -1;
}

inline void figure(const char* name, double value, const char* unit) {
    std::printf("%s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// For main: says why a benchmark could not measure, and fails it.
inline int fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    return 1;
}

// What a benchmark returns when this machine cannot run it (ctest: skipped).
constexpr int kSkipped = 77;

// For a step of one: says why it failed, and is false.
inline bool failed(const char* why) {
    fail(why);
    return false;
}

// --small: a run of a few seconds, which the test suite makes so that a
// benchmark that breaks or hangs fails it; its figures only show it ran.
inline bool smallRun(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--small") return true;
    return false;
}

// The window runs offscreen unless the caller chose a platform.
inline void useOffscreen() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace bench
