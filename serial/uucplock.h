#pragma once
// UUCP lock files: a program that holds a serial port may announce it with
// /var/lock/LCK..<node name> holding its pid, as "%10d\n" text (our own lock
// files' first line too) or as a binary int. A lock whose process is alive
// means the port is taken; we never remove one.
#include <QByteArray>
#include <QString>

namespace uucplock {
// The pid the content names; 0 when it names none.
qint64 pidOf(const QByteArray& content);
// The lock file that would guard devicePath.
QString lockPath(const QString& devicePath, const QString& lockDir = QStringLiteral("/var/lock"));
// True when a lock file for devicePath names a live process.
bool heldByOther(const QString& devicePath, const QString& lockDir = QStringLiteral("/var/lock"));
} // namespace uucplock
