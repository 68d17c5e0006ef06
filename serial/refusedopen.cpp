/*
 * Turns a refused open into a reason to show and one stderr line, which refusedOpen leaves empty
 * when reportRefusedOpen is to stay silent.
 */
#include "refusedopen.h"
#include "portmap.h"
#include <cstdio>

RefusedOpen refusedOpen(short port, const QString& device, const CommError& error, bool probe) {
    RefusedOpen r;
    r.why = error.why().isEmpty() ? QString::fromLocal8Bit(error.what()) : error.why();
    // The reason is already set, so a silent probe still yields it.
    if (probe && error.cause() == CommError::Missing) return r;
    QString where = portText(port);
    if (!device.isEmpty()) where += u' ' + device;
    r.line = QStringLiteral("qarn5rs: %1: %2").arg(where, r.why);
    return r;
}

void reportRefusedOpen(const RefusedOpen& report) {
    if (report.line.isEmpty()) return;
    std::fprintf(stderr, "%s\n", qPrintable(report.line));
    std::fflush(stderr);
}
