#include "capturefile.h"

#include <QDir>
#include <QSaveFile>

QString capturePath() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\savemsr.txt");
#else
    return QDir(QDir::homePath()).filePath(QStringLiteral("savemsr.txt"));
#endif
}

namespace {
QByteArray systemBytes(const QString& text) {
#ifdef Q_OS_WIN
    return text.toLocal8Bit(); // the ANSI code page
#else
    return text.toUtf8();
#endif
}

[[noreturn]] void fail(const QString& path, const QSaveFile& file) {
    throw CaptureError(QStringLiteral("cannot write %1: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString())
                           .toStdString());
}
} // namespace

// Written beside the target and renamed over it at commit, so a write that
// fails part-way leaves the earlier capture as it was.
void writeCapture(const QString& path, const QString& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) fail(path, file);
    const QByteArray bytes = systemBytes(text) + "\r\n";
    if (file.write(bytes) != bytes.size()) fail(path, file);
    // A short text is still in the buffer here, and commit() renames even
    // when the flush inside it fails (a full disk): flush first, and check.
    if (!file.flush()) fail(path, file);
    if (!file.commit()) fail(path, file);
}
