#include "capturefile.h"

#include <QDir>
#include <QSaveFile>

QString capturePath() {
    return QDir(QDir::homePath()).filePath(QStringLiteral("savemsr.txt"));
}

namespace {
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
    const QByteArray bytes = text.toUtf8() + "\r\n";
    if (file.write(bytes) != bytes.size()) fail(path, file);
    // A short text is still in the buffer here, and commit() renames even
    // when the flush inside it fails (a full disk): flush first, and check.
    if (!file.flush()) fail(path, file);
    if (!file.commit()) fail(path, file);
}
