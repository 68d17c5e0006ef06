// qarn5rs_soak: the real window against the simulator for a given time.
// usage: qarn5rs_soak --sim PATH [--seconds N] [--seed S] [--every MSEC]
#include "soakrun.h"
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption sim("sim", "the qarn5rs-sim binary", "path");
    const QCommandLineOption seconds("seconds", "stream this long at the line rate", "n", "60");
    const QCommandLineOption seed("seed", "seed of the random stream", "s", "1");
    const QCommandLineOption every("every", "a command this often", "msec", "3000");
    parser.addOptions({sim, seconds, seed, every});
    parser.process(app);

    SoakOptions options;
    bool ok[3] = {};
    options.sim = parser.value(sim);
    options.seconds = parser.value(seconds).toInt(&ok[0]);
    options.seed = parser.value(seed).toULongLong(&ok[1]);
    options.commandMsec = parser.value(every).toInt(&ok[2]);
    if (options.sim.isEmpty() || !ok[0] || !ok[1] || !ok[2] || options.seconds <= 0 ||
        options.commandMsec <= 0)
        parser.showHelp(2);
    // A window slower to load than the stream's delay gets a later stream.
    for (int tries = 1;; ++tries) {
        const int rc = SoakRun(options).run();
        if (rc != SoakRun::kLateWindow) return rc;
        if (tries == 3) {
            std::printf("FAIL: the window was too late for the stream %d times\n", tries);
            return 1;
        }
        options.streamDelayMsec *= 2;
    }
}
