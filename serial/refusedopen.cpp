/*
 * Builds the reason and the printable line for a failed open; an empty line is the sign by which
 * reportRefusedOpen knows to stay silent.
 */
#include "refusedopen.h"
#include "openreason.h"
#include "portmap.h"
#include "report.h"

RefusedOpen refusedOpen(short port, const QString& device, const CommError& error, bool probe) {
    RefusedOpen r;
    r.why = error.why().isEmpty() ? QString::fromLocal8Bit(error.what()) : error.why();
    // By now why is set, so the caller has its reason although nothing gets printed.
    if (probe && error.cause() == CommError::Missing) return r;
    QString where = portText(port);
    if (!device.isEmpty()) where += u' ' + shownPortPath(device);
    r.line = QStringLiteral("%1: %2").arg(where, r.why);
    return r;
}

void reportRefusedOpen(const RefusedOpen& refused) {
    if (refused.line.isEmpty()) return;
    report(refused.line);
}
