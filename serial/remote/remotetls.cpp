// TLS for a remote port through QSslSocket (Qt's OpenSSL backend). No
// error is ever ignored: a handshake that finds one ends, and the port
// with it, never falling back to plain Telnet.
#include "remotetls.h"
#include "openreason.h"
#include "pemfile.h"
#include <QCoreApplication>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <memory>

namespace {
QString said(const char* text) {
    return QCoreApplication::translate("RemoteTls", text);
}

QString cut(const QString& text) {
    return text.size() <= kCertificateTextChars ? text
                                                : text.first(kCertificateTextChars - 1) + u'…';
}

// "CN=…, O=…" in the certificate's own order, for the issuer or the subject.
QString distinguishedName(const QSslCertificate& c, bool issuer) {
    QStringList parts;
    const QList<QByteArray> attributes =
        issuer ? c.issuerInfoAttributes() : c.subjectInfoAttributes();
    for (const QByteArray& attribute : attributes) {
        // Qt gives an attribute's values last first.
        const QStringList values = issuer ? c.issuerInfo(attribute) : c.subjectInfo(attribute);
        for (auto v = values.crbegin(); v != values.crend(); ++v)
            parts << QString::fromLatin1(attribute) + u'=' + *v;
    }
    return cut(parts.join(QStringLiteral(", ")));
}

// The names a certificate is for: its alternative names, else its common name.
QString namesOf(const QSslCertificate& c) {
    QStringList names;
    const auto alternatives = c.subjectAlternativeNames();
    for (auto it = alternatives.cbegin(); it != alternatives.cend(); ++it)
        if (it.key() == QSsl::DnsEntry || it.key() == QSsl::IpAddressEntry) names << it.value();
    if (names.isEmpty()) names = c.subjectInfo(QSslCertificate::CommonName);
    return shownName(cut(names.join(QStringLiteral(", "))));
}

QString when(const QDateTime& t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

enum class Kind { Untrusted, Expired, NotYetValid, HostName, Other };

Kind kindOf(QSslError::SslError e) {
    switch (e) {
    case QSslError::CertificateExpired:
        return Kind::Expired;
    case QSslError::CertificateNotYetValid:
        return Kind::NotYetValid;
    case QSslError::HostNameMismatch:
        return Kind::HostName;
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToDecryptCertificateSignature:
    case QSslError::UnableToDecodeIssuerPublicKey:
    case QSslError::CertificateSignatureFailed:
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::InvalidCaCertificate:
    case QSslError::PathLengthExceeded:
    case QSslError::CertificateUntrusted:
    case QSslError::CertificateRejected:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::NoPeerCertificate:
        return Kind::Untrusted;
    default:
        return Kind::Other;
    }
}

// The one error the operator is told: a chain nobody vouches for first (what
// else it claims means nothing), then its dates, then the name.
QString certificateFailure(const QList<QSslError>& errors, const RemoteAddress& a) {
    for (const Kind k :
         {Kind::Untrusted, Kind::Expired, Kind::NotYetValid, Kind::HostName, Kind::Other})
        for (const QSslError& e : errors) {
            if (kindOf(e.error()) != k) continue;
            const QSslCertificate& c = e.certificate();
            const QString subject = shownName(distinguishedName(c, false));
            switch (k) {
            case Kind::Untrusted:
                return said(QT_TRANSLATE_NOOP("RemoteTls",
                                              "certificate not trusted: %1, issued by %2"))
                    .arg(subject, shownName(distinguishedName(c, true)));
            case Kind::Expired:
                return said(QT_TRANSLATE_NOOP("RemoteTls",
                                              "certificate expired: %1, valid until %2"))
                    .arg(subject, when(c.expiryDate()));
            case Kind::NotYetValid:
                return said(QT_TRANSLATE_NOOP("RemoteTls",
                                              "certificate not valid yet: %1, valid from %2"))
                    .arg(subject, when(c.effectiveDate()));
            case Kind::HostName:
                return said(QT_TRANSLATE_NOOP(
                                "RemoteTls",
                                "host name does not match: %1, the certificate is for %2"))
                    .arg(shownName(a.host), namesOf(c));
            case Kind::Other:
                return said(QT_TRANSLATE_NOOP("RemoteTls", "certificate refused: %1"))
                    .arg(e.errorString());
            }
        }
    return {};
}
} // namespace

std::unique_ptr<QTcpSocket> makeRemoteSocket(const RemoteAddress& a, QString* why) {
    if (!a.tls) return std::make_unique<QTcpSocket>();
    const auto fail = [why](const QString& text) -> std::unique_ptr<QTcpSocket> {
        if (why) *why = text;
        return nullptr;
    };
    if (!QSslSocket::supportsSsl())
        return fail(said(QT_TRANSLATE_NOOP("RemoteTls", "TLS is not available here: %1"))
                        .arg(QSslSocket::sslLibraryBuildVersionString()));
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setProtocol(QSsl::TlsV1_2OrLater);
    c.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!a.ca.isEmpty()) {
        const auto ca = readCertificates(a.ca, PemFile::Ca, why);
        if (!ca) return nullptr;
        // That CA alone: the system's store is not looked in, not even on demand.
        c.setCaCertificates(*ca);
    }
    if (!a.cert.isEmpty()) {
        const auto chain = readCertificates(a.cert, PemFile::Certificate, why);
        if (!chain) return nullptr;
        const auto key = readPrivateKey(a.key, why);
        if (!key) return nullptr;
        c.setLocalCertificateChain(*chain);
        c.setPrivateKey(*key);
    }
    auto s = std::make_unique<QSslSocket>();
    s->setSslConfiguration(c);
    return s;
}

void connectRemoteSocket(QTcpSocket& s, const RemoteAddress& a) {
    if (auto* ssl = qobject_cast<QSslSocket*>(&s))
        ssl->connectToHostEncrypted(a.host, a.port); // the name checked is a.host
    else
        s.connectToHost(a.host, a.port);
}

bool remoteSocketSecure(const QTcpSocket& s) {
    return qobject_cast<const QSslSocket*>(&s) != nullptr;
}

QString remoteTlsFailure(const QTcpSocket& s, const RemoteAddress& a) {
    const auto* ssl = qobject_cast<const QSslSocket*>(&s);
    if (!ssl) return {};
    if (const QString why = certificateFailure(ssl->sslHandshakeErrors(), a); !why.isEmpty())
        return why;
    // Whether the server got as far as showing its certificate.
    const bool handshook = !ssl->peerCertificate().isNull();
    switch (ssl->error()) {
    case QAbstractSocket::SslHandshakeFailedError:
        if (!handshook)
            return said(QT_TRANSLATE_NOOP(
                            "RemoteTls",
                            "the server does not speak TLS (a plain rfc2217:// port?): %1"))
                .arg(ssl->errorString());
        [[fallthrough]];
    case QAbstractSocket::RemoteHostClosedError:
        // Past our check of the server, what is left to refuse is us: under
        // TLS 1.3 the server's verdict on the client comes after encrypted().
        if (!handshook) return {};
        if (a.cert.isEmpty())
            return said(QT_TRANSLATE_NOOP("RemoteTls",
                                          "the server ended the TLS session at once (does "
                                          "it want a client certificate, cert= and key=?)"));
        return said(QT_TRANSLATE_NOOP(
                        "RemoteTls", "the server ended the TLS session at once (does it refuse the "
                                     "client certificate %1?)"))
            .arg(shownName(a.cert));
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        // The setup that fails before a handshake: with our settings, a key
        // that is not the certificate's.
        if (!handshook && !a.cert.isEmpty())
            return said(QT_TRANSLATE_NOOP("RemoteTls", "TLS could not be set up with the client "
                                                       "certificate %1 and the key %2: are they a "
                                                       "pair? (%3)"))
                .arg(shownName(a.cert), shownName(a.key), ssl->errorString());
        return said(QT_TRANSLATE_NOOP("RemoteTls", "TLS failed: %1")).arg(ssl->errorString());
    default:
        return {};
    }
}

QString remoteTlsSubject(const QTcpSocket& s) {
    const auto* ssl = qobject_cast<const QSslSocket*>(&s);
    return ssl ? distinguishedName(ssl->peerCertificate(), false) : QString();
}

void probeRemoteTls(const RemoteAddress& a, int msec, QObject* context,
                    std::function<void(bool tls)> done) {
    auto* s = new QSslSocket(context);
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setProtocol(QSsl::TlsV1_2OrLater);
    c.setPeerVerifyMode(QSslSocket::VerifyPeer);
    c.setCaCertificates({}); // nothing trusted: the handshake ends at the certificate
    s->setSslConfiguration(c);
    const auto fired = std::make_shared<bool>(false);
    const auto finish = [s, fired, done = std::move(done)](bool tls) {
        if (*fired) return;
        *fired = true;
        s->disconnect();
        s->abort();
        s->deleteLater();
        // Queued: the caller never runs inside the socket's own signal.
        QTimer::singleShot(0, s->parent(), [done, tls] { done(tls); });
    };
    QObject::connect(s, &QSslSocket::encrypted, s, [finish] { finish(true); });
    // A certificate shown, trusted or not (it is not), is TLS.
    QObject::connect(s, &QAbstractSocket::errorOccurred, s,
                     [finish, s] { finish(!s->peerCertificate().isNull()); });
    QTimer::singleShot(msec, s, [finish] { finish(false); });
    s->connectToHostEncrypted(a.host, a.port);
}

QString remoteTlsExpected(const RemoteAddress& a) {
    RemoteAddress tls = a;
    tls.tls = true;
    return said(QT_TRANSLATE_NOOP("RemoteTls", "the server speaks TLS: use %1")).arg(tls.shown());
}
