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
QString deviceText(const PortEntry& entry);

// One line a number, fields split by tabs, "-" for none: the number, the
// device path, the driver, the identity, the product and, where another
// program holds the device, who. held adds the numbers that devices not
// plugged in keep (PortRegistry::held()). Paths are escaped as shownName()
// writes them; the rest comes escaped from the kernel's list.
QStringList portListing(const PortMap& map, const QMap<short, QString>& held = {});
// The line above them, "#" first, for a script to skip.
QString portListingHeader();
