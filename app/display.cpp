#include "display.h"
#include "report.h"

#include <QByteArrayView>
#include <QCoreApplication>

bool displayGiven(int argc, char** argv) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name)) return true;
    // The toolkit takes its options with one dash or two, the value in the
    // next argument.
    for (int i = 1; i + 1 < argc; ++i) {
        QByteArrayView arg(argv[i]);
        // Dropping one dash turns "--platform" into "-platform", so one comparison serves both
        // spellings. An empty value names no display.
        if (arg.startsWith("--")) arg = arg.sliced(1);
        if ((arg == "-platform" || arg == "-display") && argv[i + 1][0] != '\0') return true;
    }
    return false;
}

void reportNoDisplay() {
    report(QCoreApplication::translate(
        "Display", "no display found: start it in a desktop session, set DISPLAY "
                   "or WAYLAND_DISPLAY, or run it with -platform offscreen"));
}
