#include "capturefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <unistd.h>

CaptureError::CaptureError(const QString& path, int code, const QString& detail)
    : std::runtime_error(QStringLiteral("cannot write %1: %2")
                             .arg(QDir::toNativeSeparators(path), detail)
                             .toStdString()),
      path_(path), code_(code), detail_(detail) {}

QString capturePath() {
    const QString home = homeDirectory();
    return home.isEmpty() ? QString() : QDir(home).filePath(QStringLiteral("savemsr.txt"));
}

namespace {
// errno is cleared before each call, so what is left in it after a
// refusal is the system's reason; 0 when the toolkit refused on its own.
[[noreturn]] void fail(const QString& path, const QSaveFile& file) {
    const int code = errno;
    throw CaptureError(path, code, file.errorString());
}

template <class Call> void check(const QString& path, QSaveFile& file, Call call) {
    errno = 0;
    if (!call()) fail(path, file);
}
} // namespace

// Written beside the target and renamed over it at commit, so a write that
// fails part-way leaves the earlier capture as it was.
void writeCapture(const QString& path, const QString& text) {
    if (path.isEmpty())
        throw CaptureError(path, 0,
                           QCoreApplication::translate(
                               "CaptureFile", "HOME is not set and the password database has no "
                                              "home directory for user %1")
                               .arg(::getuid()));
    QSaveFile file(path);
    check(path, file, [&] { return file.open(QIODevice::WriteOnly); });
    const QByteArray bytes = text.toUtf8() + "\r\n";
    check(path, file, [&] { return file.write(bytes) == bytes.size(); });
    // A short text is still in the buffer here, and commit() renames even
    // when the flush inside it fails (a full disk): flush first, and check.
    check(path, file, [&] { return file.flush(); });
    check(path, file, [&] { return file.commit(); });
}
