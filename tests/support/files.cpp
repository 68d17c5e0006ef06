/*
 * Reads, writes and lists files through Qt. Every entry that is not a directory goes from snapshot
 * through fileContent, so an unreadable one appears as marker text instead of ending the walk.
 */
#include "files.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>

QByteArray fileContent(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool putFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// QMap keeps its keys sorted, so two snapshots compare equal whatever order the iterator delivers
// the entries in.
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
