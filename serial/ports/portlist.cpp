#include "portlist.h"
#include "openreason.h"
#include "uucplock.h"
#include <QCoreApplication>

namespace {
QString orDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// Who keeps the device, by a lock file or an flock; empty when nobody does.
QString holderOf(const PortEntry& entry) {
    if (entry.console) return consoleWhy();
    if (const auto owner = uucplock::findHolder(entry.path)) return heldWhy(*owner);
    const uucplock::Owner owner = flockOwner(entry.path);
    return owner.pid > 0 ? heldWhy(owner) : QString();
}
} // namespace

QString productName(const PortEntry& entry) {
    return entry.product.isEmpty() ? entry.manufacturer : entry.product;
}

QString deviceText(const PortEntry& entry) {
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
            f << portText(n) << shownName(e.path) << orDash(e.driver) << orDash(e.identity)
              << orDash(productName(e)) << orDash(holderOf(e));
        } else if (held.contains(n)) {
            f << portText(n) << QStringLiteral("-") << QStringLiteral("-") << held.value(n)
              << QStringLiteral("-")
              << QCoreApplication::translate("Ports", "kept for a device not plugged in");
        } else {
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
