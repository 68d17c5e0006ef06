#pragma once
// The PEM files a TLS remote port names (ca=, cert=, key=), read as the
// checks on them demand: each a regular file opened without blocking (a FIFO
// placed there waits for no writer) and at most kPemFileBytes; a CA file
// that another user may change trusts nothing; a key file is read only when
// it is ours, no symbolic link, and closed to group and others. Refusals
// name the file (escaped), in the operator's words.
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <optional>

// Far above a system's whole CA bundle.
inline constexpr qsizetype kPemFileBytes = 4 * 1024 * 1024;

enum class PemFile { Ca, Certificate, Key };

// The file's bytes, or nullopt with why.
std::optional<QByteArray> readPemFile(const QString& path, PemFile kind, QString* why);
// The certificates a ca= or cert= file holds (at least one).
std::optional<QList<QSslCertificate>> readCertificates(const QString& path, PemFile kind,
                                                       QString* why);
// The private key a key= file holds, RSA, EC or DSA, without a passphrase.
std::optional<QSslKey> readPrivateKey(const QString& path, QString* why);
