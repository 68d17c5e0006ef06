/*
 * Turns port entries into text for the operator: a tooltip's description and the tab-separated
 * listing. A remote entry, known by its path, takes its own way through: its description is built
 * from what describedRemote() put into driver, product and certificateSubject, and it is not asked
 * for a local holder. Text that a server sent is escaped and shortened before it is stored in the
 * entry, so the later steps use it as it stands.
 */
#include "portlist.h"
#include "openreason.h"
#include "remoteaddress.h"
#include "uucplock.h"
#include <QCoreApplication>

namespace {
QString orDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// Who keeps the device, by a lock file or an flock; empty when nobody does.
// A remote port's URL is no file here to ask of.
QString holderOf(const PortEntry& entry) {
    if (isRemoteEntry(entry)) return {};
    if (entry.console) return consoleWhy();
    // A lock file is asked first, since it can name a holder that has no flock on the device; the
    // flock counts only when no lock file does.
    if (const auto owner = uucplock::findHolder(entry.path)) return heldWhy(*owner);
    const uucplock::Owner owner = flockOwner(entry.path);
    return owner.pid > 0 ? heldWhy(owner) : QString();
}

// Escaped, and no longer than a tooltip's line should be: cut by code
// points, so no half of a pair is left.
QString shownDescribed(const QString& text) {
    // simplified() makes each run of tabs, line breaks and blanks one blank, so a server's text
    // cannot add a column or a line to the listing.
    const QString shown = shownName(text.simplified());
    qsizetype end = 0;
    // A surrogate pair is one point but two units: 200 emoji end at unit 400. The ellipsis comes
    // on top of the limit.
    for (qsizetype points = 0; end < shown.size() && points < kDescribedLimit; ++points)
        end += shown[end].isHighSurrogate() && end + 1 < shown.size() ? 2 : 1;
    return end == shown.size() ? shown : shown.left(end) + u'\u2026';
}
} // namespace

QString productName(const PortEntry& entry) {
    return entry.product.isEmpty() ? entry.manufacturer : entry.product;
}

bool isRemoteEntry(const PortEntry& entry) {
    return RemoteAddress::isRemote(entry.path);
}

PortEntry describedRemote(PortEntry entry, const QString& signature, bool tls,
                          const QString& subject) {
    entry.driver = tls ? QStringLiteral("rfc2217+tls") : QStringLiteral("rfc2217");
    entry.product = shownDescribed(signature);
    // Cleared without TLS, so a subject from an earlier connection does not stay.
    entry.certificateSubject = tls ? shownDescribed(subject) : QString();
    return entry;
}

QString deviceText(const PortEntry& entry) {
    if (isRemoteEntry(entry)) {
        QStringList parts{
            QCoreApplication::translate("Ports", "remote port over %1").arg(entry.driver)};
        if (!entry.product.isEmpty())
            parts << QCoreApplication::translate("Ports", "server %1").arg(entry.product);
        if (!entry.certificateSubject.isEmpty())
            parts << QCoreApplication::translate("Ports", "certificate %1")
                         .arg(entry.certificateSubject);
        return parts.join(QStringLiteral(", "));
    }
    const QString product = productName(entry);
    if (entry.serial.isEmpty()) return product;
    const QString serial =
        QCoreApplication::translate("Ports", "serial number %1").arg(entry.serial);
    return product.isEmpty() ? serial : product + QStringLiteral(", ") + serial;
}

QStringList portListing(const PortMap& map, const QMap<short, QString>& held) {
    QStringList lines;
    for (short n = PortMap::kFirst; n <= PortMap::kLast; ++n) {
        const PortEntry e = map.entry(n);
        QStringList f;
        if (!e.path.isEmpty()) {
            // A device in the map goes before a held identity of the same number. Both branches
            // write six fields, as the header names them.
            f << portText(n) << shownPortPath(e.path) << orDash(e.driver) << orDash(e.identity)
              << orDash(productName(e)) << orDash(holderOf(e));
        } else if (held.contains(n)) {
            f << portText(n) << QStringLiteral("-") << QStringLiteral("-") << held.value(n)
              << QStringLiteral("-")
              << QCoreApplication::translate("Ports", "kept for a device not plugged in");
        } else {
            // Neither a device nor a kept identity: the number gets no line.
            continue;
        }
        lines << f.join(u'\t');
    }
    return lines;
}

QString portListingHeader() {
    return QCoreApplication::translate("Ports",
                                       "# number\tdevice\tdriver\tidentity\tproduct\theld by");
}
