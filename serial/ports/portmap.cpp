/*
 * Converts between port texts, numbers and the map of devices behind them. parse() splits the text
 * at commas, has portNumber() check each number and stores what passes through set(), which fills
 * in the identity and, for a remote port, the driver. Whatever is shown of a path goes through
 * shownPortPath(), so a URL's options stay out of identities and problem messages.
 */
#include "portmap.h"
#include "openreason.h"
#include "remoteaddress.h"
#include <QCoreApplication>

QString portText(short port) {
    return QStringLiteral("COM%1").arg(port);
}

short portNumber(QStringView text) {
    // One or two digits after the prefix: digits[0] below exists, and the value, 99 at most, fits
    // a short.
    if (text.size() < 4 || text.size() > 5 || text.first(3).compare(u"COM", Qt::CaseInsensitive))
        return 0;
    const QStringView digits = text.sliced(3);
    // Refuses "COM0" as well as "COM05".
    if (digits[0] == u'0') return 0;
    short n = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9') return 0;
        // "COM12" gives 1, then 1 * 10 + 2 = 12; "COM17" is read as 17 and refused by the range
        // below.
        n = short(n * 10 + (c.unicode() - u'0'));
    }
    return n >= PortMap::kFirst && n <= PortMap::kLast ? n : 0;
}

QString shownPortPath(const QString& path) {
    return shownName(RemoteAddress::isRemote(path) ? RemoteAddress::shownPath(path) : path);
}

PortMap PortMap::defaults() {
    PortMap map;
    for (short n = kFirst; n <= kLast; ++n) {
        // Each group counts its devices from 0: COM5 is ttyUSB0, COM13 is ttyACM0.
        if (n <= 4)
            map.set(n, QStringLiteral("/dev/ttyS%1").arg(n - 1));
        else if (n <= 12)
            map.set(n, QStringLiteral("/dev/ttyUSB%1").arg(n - 5));
        else
            map.set(n, QStringLiteral("/dev/ttyACM%1").arg(n - 13));
    }
    return map;
}

namespace {
// "COM6=rfc2217://host:4000", the URL's options left out.
QString shownEntry(const QString& entry) {
    const qsizetype eq = entry.indexOf(u'=');
    return eq < 0 ? shownName(entry)
                  : shownName(entry.first(eq + 1)) + shownPortPath(entry.sliced(eq + 1));
}
} // namespace

PortMap PortMap::parse(const QString& text, QStringList* problems) {
    PortMap map;
    if (text.trimmed().isEmpty()) return map;
    // why arrives as the untranslated source text, marked by QT_TRANSLATE_NOOP for the
    // translators, and is looked up only here.
    const auto problem = [problems](const QString& entry, const char* why) {
        if (problems)
            *problems << QStringLiteral("\"%1\": %2")
                             .arg(shownEntry(entry), QCoreApplication::translate("PortMap", why));
    };
    // An empty piece, as after a trailing comma, is reported like any entry without "=".
    for (const QString& raw : text.split(u',')) {
        const QString entry = raw.trimmed();
        // The first "=" divides the entry, so a path may hold more of them.
        const qsizetype eq = entry.indexOf(u'=');
        if (eq < 0) {
            problem(entry, QT_TRANSLATE_NOOP("PortMap", "expected COMn=device"));
            continue;
        }
        const short port = portNumber(QStringView(entry).first(eq));
        const QString path = entry.sliced(eq + 1);
        QString remoteWhy;
        // The order matters for the message: the first rule broken is the one told. Of two entries
        // for one number the earlier stays.
        if (port == 0)
            problem(entry, QT_TRANSLATE_NOOP("PortMap", "port must be COM1 to COM16"));
        else if (path.isEmpty())
            problem(entry, QT_TRANSLATE_NOOP("PortMap", "no device named"));
        else if (map.entries_.contains(port))
            problem(entry, QT_TRANSLATE_NOOP("PortMap", "port given twice"));
        else if (RemoteAddress::isRemote(path) && !RemoteAddress::parse(path, &remoteWhy) && problems)
            *problems << QStringLiteral("\"%1\": %2").arg(shownEntry(entry), remoteWhy);
        else
            map.set(port, path);
    }
    return map;
}

bool PortEntry::identifiedByPath() const {
    return identity == shownPortPath(path);
}

void PortMap::set(short port, const QString& path) {
    PortEntry entry;
    entry.path = path;
    // Shown where the identities are; a path may hold anything.
    entry.identity = shownPortPath(path);
    if (RemoteAddress::isRemote(path)) entry.driver = shownName(path.section(u':', 0, 0).toLower());
    entries_.insert(port, entry);
}

QString PortMap::describe() const {
    QStringList parts;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
        parts << portText(it.key()) + u'=' + it->path;
    return parts.join(u',');
}
