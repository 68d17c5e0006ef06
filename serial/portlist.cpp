/*
 * Builds the texts about ports from the port map, asking for each device listed who holds it at
 * that moment. portListing() walks the numbers in rising order and gives each line six fields,
 * whether its device is present or its number is only kept.
 */
#include "portlist.h"
#include "openreason.h"
#include "uucplock.h"
#include <QCoreApplication>

namespace {
QString orDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// Who keeps the device, by a lock file or an flock; empty when nobody does.
QString holderOf(const QString& path) {
    // Lock files come first, as they also tell of stale locks and names that are no lock file. The
    // flock list is asked only when they show nothing.
    if (const auto owner = uucplock::findHolder(path)) return heldWhy(*owner);
    const uucplock::Owner owner = flockOwner(path);
    // The pid must be tested: heldWhy() would call even an empty owner "held by another program".
    return owner.pid > 0 ? heldWhy(owner) : QString();
}
} // namespace

QString deviceText(const PortEntry& entry) {
    // The manufacturer stands in for a missing product name. With no serial number the result is
    // that name alone, or empty.
    const QString product = entry.product.isEmpty() ? entry.manufacturer : entry.product;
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
        // A device that is present wins over a kept number, so no number is listed twice.
        if (!e.path.isEmpty()) {
            const QString product = e.product.isEmpty() ? e.manufacturer : e.product;
            f << portText(n) << e.path << orDash(e.driver) << orDash(e.identity)
              << orDash(product) << orDash(holderOf(e.path));
        } else if (held.contains(n)) {
            // The kept identity sits in the fourth field, as for a present device, and the note
            // takes the holder's place.
            f << portText(n) << QStringLiteral("-") << QStringLiteral("-") << held.value(n)
              << QStringLiteral("-")
              << QCoreApplication::translate("Ports", "kept for a device not plugged in");
        } else {
            // A number with neither a device nor a keeper gets no line.
            continue;
        }
        lines << f.join(u'\t');
    }
    return lines;
}
