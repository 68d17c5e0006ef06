/*
 * Turns an error code and optional detail into the what() text, which the runtime_error base
 * stores at construction; code, cause and why travel beside it as separate members.
 */
#include "commerror.h"

namespace {
// No default: a new code without its words does not compile clean.
const char* describe(CommError::Code code) {
    switch (code) {
    case CommError::PortIsOpen:
        return "port is open";
    case CommError::PortNotOpen:
        return "port is not open";
    case CommError::NoDevice:
        return "no such device";
    case CommError::InUse:
        return "port in use";
    case CommError::OpenFailed:
        return "cannot open port";
    case CommError::BadSettings:
        return "bad settings";
    case CommError::BadValue:
        return "value out of range";
    case CommError::WriteFailed:
        return "write failed";
    case CommError::LineFailed:
        return "line control failed";
    }
    // Reached only by a value outside the enumerators.
    return "serial line error";
}

std::string message(CommError::Code code, const QString& detail) {
    std::string text = describe(code);
    // InUse with detail "COM3" gives "port in use: COM3"; an empty detail adds no colon.
    if (!detail.isEmpty()) text += ": " + detail.toStdString();
    return text;
}
} // namespace

CommError::CommError(Code code, const QString& detail)
    : std::runtime_error(message(code, detail)), code_(code) {}

// The why text stays out of what(), so a handler must call why() to show it.
CommError::CommError(Code code, const QString& detail, Cause cause, const QString& why)
    : std::runtime_error(message(code, detail)), code_(code), cause_(cause), why_(why) {}
