/*
 * Writes prefixed, flushed lines to standard error and puts errno values into words.
 */
#include "report.h"
#include <cstdio>
#include <cstring>

void report(const QString& text) {
    std::fprintf(stderr, "qarn5rs: %s\n", qPrintable(text));
    std::fflush(stderr);
}

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}
