// qarn5rs: the program's entry. Everything but the toolkit's own options is
// fixed in the program; commandline.h says what the command line does.
#include "commandline.h"
#include "display.h"
#include "portregistry.h"
#include "portsetup.h"
#include "qarn5rs.h"
#include "quitsignals.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char* argv[]) {
    setApplicationIdentity();
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    // --help and --version must work without a display, so they are
    // answered before the window system is touched.
    PortRegistry ports = PortRegistry::fromEnvironment();
    if (argc > 1) {
        const int status = answerInfoOptions(argc, argv, ports.scan());
        if (status >= 0) return status;
    }
    if (!displayGiven(argc, argv)) {
        reportNoDisplay();
        return 1;
    }
    QApplication app(argc, argv);
    reportIgnoredArguments(QCoreApplication::arguments());
    installToolkitTranslations(app);
    QARN5RS window(ports.scan());
    unloadOnQuitSignals([&window] { unloadLine(window.comm()); });
    window.load();
    window.show();
    return app.exec();
}
