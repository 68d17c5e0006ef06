/*
 * Loads a PEM file with checks that depend on its kind, then parses the bytes into certificates or
 * a private key. Both parsers go through readPemFile, which opens the path and leaves the checking
 * and reading to readOpen. Each failure ends as nullopt, with a text in why when the caller passed
 * a pointer.
 */
#include "pemfile.h"
#include "openreason.h"
#include "report.h"
#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Takes the untranslated literal; the context must stay "PemFile", as in the QT_TRANSLATE_NOOP
// marks, or the lookup finds no translation.
QString said(const char* text, const QString& path) {
    return QCoreApplication::translate("PemFile", text).arg(shownName(path));
}

// Why the file's owner and mode do not do for its kind; empty when they do.
QString modeWhy(const struct stat& st, PemFile kind, const QString& path) {
    if (kind == PemFile::Key) {
        if (st.st_uid != ::geteuid())
            return said(QT_TRANSLATE_NOOP("PemFile", "key file %1 belongs to another user"), path);
        // Mode 0640 leaves 040 under this mask, so the key is refused and the text shows 0640.
        if (st.st_mode & (S_IRWXG | S_IRWXO))
            return QCoreApplication::translate(
                       "PemFile", "key file %1 is open to group or others (mode %2): chmod 600 it")
                .arg(shownName(path))
                .arg(uint(st.st_mode & 07777), 4, 8, QChar(u'0'));
    }
    // Whoever may change the CA file chooses whom we trust.
    if (kind == PemFile::Ca &&
        ((st.st_uid != ::geteuid() && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH))))
        return said(QT_TRANSLATE_NOOP("PemFile", "CA file %1 may be changed by another user"),
                    path);
    // A Certificate gets here without a test of owner or mode.
    return {};
}

std::optional<QByteArray> readOpen(int fd, const QString& path, PemFile kind, QString* why) {
    const auto fail = [why](const QString& text) -> std::optional<QByteArray> {
        if (why) *why = text;
        return std::nullopt;
    };
    struct stat st {};
    // Asks the descriptor, not the path, so a file swapped in after the open cannot pass on
    // another's merits.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fail(said(QT_TRANSLATE_NOOP("PemFile", "%1 is not a plain file"), path));
    if (const QString w = modeWhy(st, kind, path); !w.isEmpty()) return fail(w);
    QByteArray content;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, since building the text may overwrite errno.
            const int err = errno;
            return fail(shownName(path) + QStringLiteral(": ") + errnoText(err));
        }
        // An empty file yields an empty array, not nullopt; it is the parsers that then refuse it.
        if (n == 0) return content;
        content.append(buffer, n);
        // Tested after each block, so at most one buffer is held beyond the limit; a file of
        // exactly kPemFileBytes passes.
        if (content.size() > kPemFileBytes)
            return fail(said(QT_TRANSLATE_NOOP("PemFile", "%1 is too large for a PEM file"), path));
    }
}
} // namespace

std::optional<QByteArray> readPemFile(const QString& path, PemFile kind, QString* why) {
    // A CA is often a link into the system's store; a key never needs to be.
    const int flags =
        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (kind == PemFile::Key ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        // ELOOP is how O_NOFOLLOW reports a link; for the other kinds it means links that lead in
        // circles, and the system's text is used.
        const int err = errno;
        if (why)
            *why = err == ELOOP && kind == PemFile::Key
                       ? said(QT_TRANSLATE_NOOP("PemFile", "key file %1 is a symbolic link"), path)
                       : shownName(path) + QStringLiteral(": ") + errnoText(err);
        return std::nullopt;
    }
    // The one close serves every return inside readOpen.
    auto content = readOpen(fd, path, kind, why);
    ::close(fd);
    return content;
}

std::optional<QList<QSslCertificate>> readCertificates(const QString& path, PemFile kind,
                                                       QString* why) {
    const auto content = readPemFile(path, kind, why);
    if (!content) return std::nullopt;
    QList<QSslCertificate> certificates = QSslCertificate::fromData(*content, QSsl::Pem);
    if (certificates.isEmpty()) {
        if (why) *why = said(QT_TRANSLATE_NOOP("PemFile", "%1 holds no PEM certificate"), path);
        return std::nullopt;
    }
    return certificates;
}

std::optional<QSslKey> readPrivateKey(const QString& path, QString* why) {
    const auto content = readPemFile(path, PemFile::Key, why);
    if (!content) return std::nullopt;
    // "Proc-Type: 4,ENCRYPTED" or "BEGIN ENCRYPTED PRIVATE KEY": nobody is there to ask.
    if (content->contains("ENCRYPTED")) {
        if (why) *why = said(QT_TRANSLATE_NOOP("PemFile", "key file %1 needs a passphrase"), path);
        return std::nullopt;
    }
    // QSslKey must be told the algorithm beforehand and is null when the data does not fit, so
    // each is tried in turn.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        const QSslKey key(*content, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull()) return key;
    }
    if (why) *why = said(QT_TRANSLATE_NOOP("PemFile", "%1 holds no PEM private key"), path);
    return std::nullopt;
}
