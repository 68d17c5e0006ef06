#pragma once
// What the operator is told of the ports: the device behind a number in a
// tooltip, and --list-ports' lines. Nothing here opens a device.
#include "portmap.h"
#include <QMap>
#include <QString>
#include <QStringList>

// "FT232R USB UART, serial number FT1234"; empty when the map knows neither.
QString deviceText(const PortEntry& entry);

// One line a number, fields split by tabs, "-" for none: the number, the
// device path, the driver, the identity, the product and, where another
// program holds the device, who. held adds the numbers that devices not
// plugged in keep (PortRegistry::held()).
QStringList portListing(const PortMap& map, const QMap<short, QString>& held = {});
