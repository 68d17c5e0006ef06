#pragma once
// Files as tests look at them: whole contents, and a directory's snapshot
// to show that a failed write changed nothing and left nothing behind.
#include <QByteArray>
#include <QMap>
#include <QString>

// The file's bytes; "<unreadable>" when it cannot be read.
QByteArray fileContent(const QString& path);
// Creates or replaces path with bytes; false when that failed.
bool putFile(const QString& path, const QByteArray& bytes);
// The same for a file that only we may write, whatever the umask: its
// directory made and set to 0700, the file to 0600, as the remote ports'
// file must be.
bool putOwnFile(const QString& path, const QByteArray& bytes);
// Everything under dir, hidden entries too: path relative to dir -> bytes,
// "<dir>" for a directory.
QMap<QString, QByteArray> snapshot(const QString& dir);
// The port numbers' state file's lines without their times, one a line:
// "COM5 0403:6001 A1".
QString stateText(const QString& path);
