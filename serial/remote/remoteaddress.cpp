#include "remoteaddress.h"
#include <QCoreApplication>
#include <QHostAddress>
#include <QUrl>

bool RemoteAddress::isRemote(const QString& path) {
    return path.startsWith(QLatin1String("rfc2217:"), Qt::CaseInsensitive) ||
           path.startsWith(QLatin1String("rfc2217+"), Qt::CaseInsensitive);
}

std::optional<RemoteAddress> RemoteAddress::parse(const QString& url, QString* why) {
    const auto fail = [why](const char* text) -> std::optional<RemoteAddress> {
        if (why) *why = QCoreApplication::translate("RemoteAddress", text);
        return std::nullopt;
    };
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || !isRemote(url))
        return fail(QT_TRANSLATE_NOOP("RemoteAddress", "expected rfc2217://HOST:PORT"));
    if (u.scheme().compare(QLatin1String("rfc2217"), Qt::CaseInsensitive) != 0)
        return fail(QT_TRANSLATE_NOOP("RemoteAddress", "only plain rfc2217:// is supported"));
    if (u.host().isEmpty() || !u.userInfo().isEmpty() || !(u.path().isEmpty() || u.path() == u"/"))
        return fail(QT_TRANSLATE_NOOP("RemoteAddress", "expected rfc2217://HOST:PORT"));
    if (u.hasQuery() || u.hasFragment())
        return fail(QT_TRANSLATE_NOOP("RemoteAddress", "rfc2217:// takes no options"));
    if (u.port() < 1 || u.port() > 65535)
        return fail(QT_TRANSLATE_NOOP("RemoteAddress", "a port number 1 to 65535 is needed"));
    RemoteAddress a;
    a.host = u.host();
    a.port = quint16(u.port());
    return a;
}

QString RemoteAddress::text() const {
    const QHostAddress ip(host);
    const bool v6 = ip.protocol() == QAbstractSocket::IPv6Protocol;
    return (v6 ? u'[' + host + u']' : host) + u':' + QString::number(port);
}
