/*
 * Reads and writes whole files for tests, and turns a directory or a state file into a value that
 * can be compared. A failed read becomes marker text, which snapshot keeps like content and
 * stateText drops.
 */
#include "files.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

QByteArray fileContent(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool putFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool putOwnFile(const QString& path, const QByteArray& bytes) {
    const QString dir = QFileInfo(path).path();
    // The directory is closed to others before the file is written, so a new file is out of their
    // reach even before its own mode is set. For a bare file name, dir is "." and the current
    // directory's mode changes.
    const auto own = QFile::ReadOwner | QFile::WriteOwner;
    return QDir().mkpath(dir) && QFile::setPermissions(dir, own | QFile::ExeOwner) &&
           putFile(path, bytes) && QFile::setPermissions(path, own);
}

QMap<QString, QByteArray> snapshot(const QString& dir) {
    QMap<QString, QByteArray> out;
    const QDir base(dir);
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(base.relativeFilePath(path),
                   it.fileInfo().isDir() ? QByteArray("<dir>") : fileContent(path));
    }
    return out;
}

QString stateText(const QString& path) {
    QStringList lines;
    // "COM5 1700 0403:6001 A1" becomes "COM5 0403:6001 A1"; lines of another shape are left out,
    // so an unreadable file gives an empty text.
    static const QRegularExpression line(QStringLiteral("^(COM\\d+) \\d+ (.*)$"));
    for (const QString& l : QString::fromUtf8(fileContent(path)).split(u'\n'))
        if (const auto m = line.match(l); m.hasMatch())
            lines << m.captured(1) + u' ' + m.captured(2);
    return lines.join(u'\n');
}
