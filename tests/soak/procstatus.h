/*
 * readMemory() reads the status text once and picks both fields from that one snapshot; a field
 * stays -1 when the file does not open or lacks the line, so callers must check before they
 * subtract.
 */
#pragma once
// The process's own memory figures, in KiB, from /proc/self/status.
#include <QFile>
#include <QRegularExpression>

struct Memory {
    qint64 rssKiB = -1; // VmRSS
    qint64 hwmKiB = -1; // VmHWM, the peak of VmRSS
};

inline Memory readMemory() {
    Memory m;
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) return m;
    const QString text = QString::fromLatin1(file.readAll());
    const auto field = [&text](const char* name) {
        // The multiline option lets ^ and $ match at line ends, so a line "VmRSS:   5120 kB"
        // yields 5120.
        const QRegularExpression re(QStringLiteral("^%1:\\s+(\\d+) kB$").arg(QLatin1String(name)),
                                    QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = re.match(text);
        return match.hasMatch() ? match.captured(1).toLongLong() : qint64(-1);
    };
    m.rssKiB = field("VmRSS");
    m.hwmKiB = field("VmHWM");
    return m;
}
