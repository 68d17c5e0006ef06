/*
 * Splits an rfc2217 URL into host, port, TLS flag and option files, and writes it back without the
 * options. parse checks the URL's parts first and leaves the query to readOptions, so an address
 * comes out only when both are satisfied. isRemote judges by the prefix alone, which is why
 * shownPath needs its own way of cutting a URL that parse refuses.
 */
#include "remoteaddress.h"
#include "openreason.h"
#include <QCoreApplication>
#include <QHostAddress>
#include <QUrl>

namespace {
QString said(const char* text) {
    return QCoreApplication::translate("RemoteAddress", text);
}

// Reads "ca=FILE&cert=FILE&key=FILE" (encoded as in the URL) into a; a
// delimiter written %26 or %3D belongs to its file's name.
bool readOptions(const QString& query, RemoteAddress& a, QString* why) {
    const auto fail = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    // Split first and decode after: "ca=/a%26b" stays one item and names /a&b. An empty item, as
    // from a trailing '&', is refused below as an unknown option.
    for (const QString& item : query.split(u'&')) {
        const qsizetype eq = item.indexOf(u'=');
        // Without a '=' eq is -1 and left() returns the whole item, so a bare "ca" is recognised
        // and then refused for lack of a file.
        const QString name = QUrl::fromPercentEncoding(item.left(eq).toUtf8());
        const QString value =
            eq < 0 ? QString() : QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8());
        QString* field = name == u"ca"     ? &a.ca
                         : name == u"cert" ? &a.cert
                         : name == u"key"  ? &a.key
                                           : nullptr;
        if (!field)
            return fail(
                said(QT_TRANSLATE_NOOP("RemoteAddress",
                                       "unknown option \"%1\" (there are ca=, cert= and key=)"))
                    .arg(shownName(name)));
        // The field doubles as the mark that the option was seen; that works because an empty
        // value is never stored.
        if (!field->isEmpty())
            return fail(said(QT_TRANSLATE_NOOP("RemoteAddress", "%1= given twice")).arg(name));
        if (value.isEmpty())
            return fail(said(QT_TRANSLATE_NOOP("RemoteAddress", "%1= needs a file")).arg(name));
        // Relative to what? A desktop launcher's working directory is nobody's choice.
        if (!value.startsWith(u'/') || value.contains(QChar(0)))
            return fail(
                said(QT_TRANSLATE_NOOP("RemoteAddress", "%1= needs an absolute path")).arg(name));
        *field = value;
    }
    // Passes when both are set or neither is; otherwise the text names the one that is absent.
    if (a.cert.isEmpty() != a.key.isEmpty())
        return fail(said(a.key.isEmpty()
                             ? QT_TRANSLATE_NOOP("RemoteAddress", "cert= needs key= with it")
                             : QT_TRANSLATE_NOOP("RemoteAddress", "key= needs cert= with it")));
    return true;
}
} // namespace

bool RemoteAddress::isRemote(const QString& path) {
    return path.startsWith(QLatin1String("rfc2217:"), Qt::CaseInsensitive) ||
           path.startsWith(QLatin1String("rfc2217+"), Qt::CaseInsensitive);
}

std::optional<RemoteAddress> RemoteAddress::parse(const QString& url, QString* why) {
    const auto fail = [why](const QString& text) -> std::optional<RemoteAddress> {
        if (why) *why = text;
        return std::nullopt;
    };
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || !isRemote(url))
        return fail(said(QT_TRANSLATE_NOOP("RemoteAddress", "expected rfc2217://HOST:PORT")));
    RemoteAddress a;
    // isRemote also lets through schemes such as "rfc2217+x", so the exact scheme is compared here
    // and in the next test.
    a.tls = u.scheme().compare(QLatin1String("rfc2217+tls"), Qt::CaseInsensitive) == 0;
    if (!a.tls && u.scheme().compare(QLatin1String("rfc2217"), Qt::CaseInsensitive) != 0)
        return fail(said(QT_TRANSLATE_NOOP("RemoteAddress",
                                           "only rfc2217:// and rfc2217+tls:// are supported")));
    if (u.host().isEmpty() || !u.userInfo().isEmpty() ||
        !(u.path().isEmpty() || u.path() == u"/") || u.hasFragment())
        return fail(said(QT_TRANSLATE_NOOP("RemoteAddress", "expected rfc2217://HOST:PORT")));
    if (u.hasQuery() && !a.tls)
        return fail(said(QT_TRANSLATE_NOOP("RemoteAddress", "rfc2217:// takes no options")));
    // port() is -1 when the URL has none, so that case fails here too, and the cast to quint16
    // below loses nothing.
    if (u.port() < 1 || u.port() > 65535)
        return fail(said(QT_TRANSLATE_NOOP("RemoteAddress", "a port number 1 to 65535 is needed")));
    a.host = u.host();
    a.port = quint16(u.port());
    // FullyEncoded keeps the escapes in place until readOptions has split the items.
    if (u.hasQuery() && !readOptions(u.query(QUrl::FullyEncoded), a, why)) return std::nullopt;
    return a;
}

QString RemoteAddress::shownPath(const QString& path) {
    if (const auto a = parse(path)) return a->shown();
    const QUrl u(path);
    if (u.isValid())
        return u.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    return path.left(path.indexOf(u'?')).left(path.indexOf(u'#'));
}

QString RemoteAddress::text() const {
    const QHostAddress ip(host);
    // Host "::1" with port 4001 becomes "[::1]:4001"; without brackets the port would read as part
    // of the address. A host name parses as no address and stays bare.
    const bool v6 = ip.protocol() == QAbstractSocket::IPv6Protocol;
    return (v6 ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

QString RemoteAddress::shown() const {
    return (tls ? QStringLiteral("rfc2217+tls://") : QStringLiteral("rfc2217://")) + text();
}
