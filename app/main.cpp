// qarn5rs: the program's entry. Everything but the toolkit's own options is
// fixed in the program; commandline.h says what the command line does.
#include "commandline.h"
#include "demo.h"
#include "display.h"
#include "hotplug.h"
#include "openreason.h"
#include "portregistry.h"
#include "portsetup.h"
#include "qarn5rs.h"
#include "quitsignals.h"
#include "recordaction.h"
#include "report.h"

#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <memory>

int main(int argc, char* argv[]) {
    setApplicationIdentity();
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    // Until the window's application: a probe that holds the program's
    // translations, so that the port map's problems, --help and the rest
    // are told in the operator's language. --help and --version must work
    // without a display, so they are answered before the window system is
    // touched. Nothing made under the probe may need its event loop.
    auto probe = std::make_unique<QCoreApplication>(argc, argv);
    installTranslations(*probe);
    PortRegistry ports = PortRegistry::fromEnvironment();
    if (const int status = answerInfoOptions(ports); status >= 0) return status;
    if (!displayGiven(argc, argv)) {
        reportNoDisplay();
        return 1;
    }
    probe.reset();
    QApplication app(argc, argv);
    installTranslations(app);
    reportIgnoredArguments(QCoreApplication::arguments());
    DemoDevices demo;
    PortMap map;
    if (demoRequested(QCoreApplication::arguments())) {
        QString error;
        if (!demo.start(error)) {
            report(error);
            return 1;
        }
        const PortMap simulated = demo.ports();
        ports = PortRegistry(simulated);
        map = simulated;
        std::printf("%s\n",
                    qPrintable(QCoreApplication::translate(
                                   "Demo", "demo: COM1 = simulated QARN-5RS (%1), COM5 = simulated "
                                           "QARN-5RSU (%2); closing the window or Ctrl+C ends them")
                                   .arg(shownName(simulated.path(1)), shownName(simulated.path(5)))));
        std::fflush(stdout);
    } else {
        map = ports.scan();
    }
    QARN5RS window(map);
    // Before the load, so that the log sees the port open.
    if (const QString log = logRequested(QCoreApplication::arguments()); !log.isEmpty())
        window.recordAction().startAt(log);
    HotPlug hotplug(window.comm(), window.view(), ports, HotPlug::reopenFromEnvironment());
    unloadOnQuitSignals([&window, &demo, &hotplug] {
        hotplug.finish();
        unloadLine(window.comm());
        demo.stop();
    });
    window.load();
    window.show();
    return app.exec();
}
