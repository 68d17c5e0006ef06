/*
 * Sends requests to the host as marked lines on standard error and polls for a reply file named
 * after the request's token, so a caller blocks until that file appears or a minute has passed. An
 * empty list stands for no answer; the cut, unplug and plug calls turn it into a flag their caller
 * must check. The helpers after the namespace look at the guest itself and need no host.
 */
#include "hostlink.h"
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostlink {
QString runDir() {
    return qEnvironmentVariable("DRIVERTEST_DIR");
}

QStringList request(const QString& verb, const QStringList& args) {
    // Several test programs ask in one run, and the machine may boot twice:
    // the boot and the pid keep their tokens apart.
    static int next = 0;
    // With boot 1 and pid 812, the second request gets t1-812-2.
    const QString token = QStringLiteral("t%1-%2-%3")
                              .arg(qEnvironmentVariable("DRIVERTEST_BOOT", QStringLiteral("1")))
                              .arg(::getpid())
                              .arg(++next);
    QStringList words{QStringLiteral("@@") + token, verb};
    words += args;
    // The leading newline puts the request at the start of a line even when earlier output left
    // one unfinished.
    std::fprintf(stderr, "\n%s\n", qPrintable(words.join(u' ')));
    std::fflush(stderr);
    QFile ack(runDir() + QStringLiteral("/ack/") + token);
    QElapsedTimer clock;
    clock.start();
    while (!ack.exists()) {
        if (clock.elapsed() > 60000) return {};
        QThread::msleep(20);
    }
    if (!ack.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(ack.readAll()).split(u'\n');
    // An empty reply file still yields one empty string, so unplug() and plug() can tell it from a
    // timeout.
    return lines.isEmpty() ? QStringList{QString()} : lines;
}

Evidence cut(const QString& name, const QStringList& expect) {
    const QStringList lines = request(QStringLiteral("CUT"), QStringList{name} + expect);
    Evidence e;
    // A reply shorter than four lines counts as unanswered, which keeps the indexing below in
    // range.
    e.answered = lines.size() >= 4;
    if (!e.answered) return e;
    e.verdict = lines[0];
    e.state = lines[1];
    e.uartSteps = lines[2].section(u'=', 1);
    e.usbSteps = lines[3].section(u'=', 1);
    return e;
}

QString driverOf(short port) {
    return port == 1 ? QStringLiteral("uart") : QStringLiteral("usb");
}

QStringList modemLines(const QString& driver, bool dtr, bool rts) {
    return {QStringLiteral("%1.dtr=%2").arg(driver).arg(int(dtr)),
            QStringLiteral("%1.rts=%2").arg(driver).arg(int(rts))};
}

void addPortRows() {
    QTest::addColumn<short>("port");
    QTest::newRow("16550") << short(1);
    QTest::newRow("FTDI") << short(5);
}

bool unplug() {
    return !request(QStringLiteral("UNPLUG")).isEmpty();
}

bool plug(const QString& chardev) {
    return !request(QStringLiteral("PLUG"), {chardev}).isEmpty();
}
} // namespace hostlink

bool waitForNode(const QString& path, bool present, int msec) {
    QElapsedTimer clock;
    clock.start();
    // The path is tested before the clock, so even a zero msec gets one look.
    while (QFile::exists(path) != present) {
        if (clock.elapsed() > msec) return false;
        QThread::msleep(10);
    }
    return true;
}

bool openToAll(const QString& path) {
    return ::chmod(QFile::encodeName(path).constData(), 0666) == 0;
}

QString uartLines(int n, const QString& driver) {
    QFile file(QStringLiteral("/proc/tty/driver/") + driver);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("unreadable");
    // The colon keeps port 1 from matching the line of port 10.
    const QByteArray prefix = QByteArray::number(n) + ": ";
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith(prefix)) continue;
        QStringList lines;
        for (const char* name : {"RTS", "DTR"})
            if (line.contains(QByteArray(" ") + name) || line.contains(QByteArray("|") + name))
                lines << QLatin1String(name);
        // Empty here means the port was found with both lines off, unlike "absent" below.
        return lines.join(u'|');
    }
    return QStringLiteral("absent");
}

double cpuSeconds() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}
