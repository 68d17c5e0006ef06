// qarn5rs: the program's entry. It takes --help and --version and nothing
// else; everything else is fixed in the program.
#include "capturefile.h"
#include "messagesink.h"
#include "portmap.h"
#include "qarn5rs.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLocale>
#include <cstdio>

namespace {
QString description() {
    return QStringLiteral(
               "Tries out the QARN-5RS serial device and its RS-USB variant: finds the serial\n"
               "ports COM1 to COM16 that open, opens COM1 at 9600,n,8,1 and shows every byte\n"
               "the device sends. Ctrl+Shift+F runs the QARN-5RSU port search.\n"
               "\n"
               "Ports: QARN5RS_PORTS replaces the whole map of COM numbers to devices, e.g.\n"
               "  QARN5RS_PORTS=COM1=/dev/ttyUSB0,COM3=/dev/pts/5\n"
               "A number it does not list has no device. Default map:\n"
               "  %1\n"
               "Capture file (savedata): %2")
        .arg(PortMap::defaults().describe().replace(u',', QStringLiteral("\n  ")),
             QDir::toNativeSeparators(capturePath()));
}

// Parses the command line; --help, --version and an unknown option end the
// program there (process() exits). False for an argument, which we take none of.
bool parseCommandLine(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);
    if (parser.positionalArguments().isEmpty()) return true;
    fprintf(stderr, "qarn5rs: unexpected argument: %s\nTry 'qarn5rs --help'.\n",
            qPrintable(parser.positionalArguments().constFirst()));
    return false;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    QCoreApplication::setApplicationVersion(QStringLiteral(QARN5RS_VERSION));
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    // --help and --version must work without a display, so the command line
    // is read before the window system is touched.
    if (argc > 1) {
        QCoreApplication probe(argc, argv);
        if (!parseCommandLine(probe)) return 2;
    }
    QApplication app(argc, argv);
    QARN5RS window(PortMap::fromEnvironment());
    window.load();
    window.show();
    return app.exec();
}
