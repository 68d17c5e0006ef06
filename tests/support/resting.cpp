/*
 * Measures the CPU time of the whole process, all threads included, as the difference between two
 * readings around a second of event loop.
 */
#include "resting.h"
#include <QTest>
#include <sys/resource.h>

namespace {
qint64 cpuMicros() {
    rusage use{};
    if (getrusage(RUSAGE_SELF, &use) != 0) return -1;
    // User plus system time: 1 s + 2 s and 300000 + 400000 µs give 3700000.
    return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000000LL + use.ru_utime.tv_usec +
           use.ru_stime.tv_usec;
}
} // namespace

qint64 cpuOfWaitingASecond() {
    const qint64 before = cpuMicros();
    QTest::qWait(1000);
    const qint64 after = cpuMicros();
    return before < 0 || after < 0 ? -1 : after - before;
}
