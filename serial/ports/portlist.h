#pragma once
// What the operator is told of the ports: the device behind a number in a
// tooltip, and --list-ports' lines. Nothing here opens a device.
#include "portmap.h"
#include <QMap>
#include <QString>
#include <QStringList>

// "FT232R USB UART": the product's name, else its maker's; empty for neither.
QString productName(const PortEntry& entry);
// "FT232R USB UART, serial number FT1234"; empty when the map knows neither.
// A remote port: "remote port over rfc2217+tls, server ..., certificate ...".
QString deviceText(const PortEntry& entry);

// Whether the entry is a port on another machine (its path a URL).
bool isRemoteEntry(const PortEntry& entry);
// entry (a remote port's) with what its server told once connected: its
// signature as product, TLS or not as driver, the certificate's subject.
// Both come from the network: escaped and cut to kDescribedLimit here.
inline constexpr qsizetype kDescribedLimit = 200;
PortEntry describedRemote(PortEntry entry, const QString& signature, bool tls,
                          const QString& subject);

// One line a number, fields split by tabs, "-" for none: the number, the
// device path, the driver, the identity, the product and, where another
// program holds the device, who (a remote port's URL without its options
// as path and identity, "rfc2217" or "rfc2217+tls" as driver, its server's
// signature as product once known). held adds the numbers that devices not
// plugged in keep (PortRegistry::held()). Paths are escaped as shownName()
// writes them; the rest comes escaped from the kernel's list.
QStringList portListing(const PortMap& map, const QMap<short, QString>& held = {});
// The line above them, "#" first, for a script to skip.
QString portListingHeader();
