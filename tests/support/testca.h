#pragma once
// Certificates made by a test with openssl in a temporary directory of its
// own, gone with the object: a CA, a second CA nobody trusts, server
// certificates signed by the first (for 127.0.0.1 and localhost; the same
// one long expired; one for another name), and a client certificate.
// EC P-256 keys: the whole set takes a few tens of milliseconds.
#include <QString>
#include <QTemporaryDir>

class TestCa {
public:
    TestCa();
    static QString binary(); // openssl, empty when not installed
    bool ok() const { return ok_; }
    QString error() const { return error_; }
    QString dir() const { return dir_.path(); }
    // "ca.crt", "other.crt"; "server.crt" with "server.key" (also the key
    // of "expired.crt" and "elsewhere.crt"); "client.crt" with "client.key".
    // Keys are mode 0600.
    QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }
    // name.crt for 127.0.0.1 with server.key, its subject as given
    // ("/CN=…/OU=…", any bytes but NUL), signed by the CA.
    bool makeServer(const char* name, const QByteArray& subject);

private:
    bool run(const QStringList& args);
    bool sign(const char* name, const char* csr, const char* extensions, const QString& from,
              const QString& until);

    QTemporaryDir dir_;
    bool ok_ = false;
    QString error_;
};
