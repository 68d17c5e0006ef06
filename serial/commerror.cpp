#include "commerror.h"

namespace {
const char* const kDescriptions[] = {
    "port is open",     "port is not open", "no such device",    "port in use",
    "cannot open port", "bad settings",     "value out of range", "write failed",
    "line control failed", "connection lost",
};
static_assert(sizeof kDescriptions / sizeof *kDescriptions == CommError::ConnectionLost + 1);

std::string message(CommError::Code code, const QString& detail) {
    std::string text = CommError::describe(code);
    if (!detail.isEmpty()) text += ": " + detail.toStdString();
    return text;
}
} // namespace

CommError::CommError(Code code, const QString& detail)
    : std::runtime_error(message(code, detail)), code_(code), detail_(detail) {}

const char* CommError::describe(Code code) { return kDescriptions[code]; }
