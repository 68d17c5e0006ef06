#pragma once
// What the program does with its command line and the toolkit before the
// window: the application's names, --help and --version (answered without
// a display), --demo, the toolkit's own options (-style, -platform, -display ...,
// taken by QApplication), anything else reported and ignored, and the
// program's and the toolkit's translations for the system's language.
#include <QStringList>

class PortRegistry;
class QCoreApplication;

// Names and version as every part of the program shows them; call first.
void setApplicationIdentity();

// Answers --help, --version or --list-ports on standard output without
// touching the window system or opening any port, and --send and --find
// (scriptcommands.h) without the window system, and returns the exit
// status; -1 when none was asked for. ports gives the map in effect to the
// help and the list; it is not scanned for anything else. Reads the
// arguments of the application object in place (the probe that main makes
// before the window's, with the translations installed).
int answerInfoOptions(PortRegistry& ports);

// After QApplication took its own options from arguments: the file of
// --log, empty when none was given.
QString logRequested(const QStringList& arguments);

// After QApplication took its own options from arguments: whether --demo
// (the window on two simulated devices) was asked for.
bool demoRequested(const QStringList& arguments);

// After QApplication took its own options from arguments: what is left
// besides the program's name is reported on standard error and ignored.
void reportIgnoredArguments(const QStringList& arguments);

// The program's own texts (tooltips' reasons, standard error, the save
// boxes, --help) and Qt's (context menus, dialog buttons) in the system's
// language: the program's catalogue is built in (translations/), Qt's is
// used where installed. The window's fixed texts (fixedtexts.h) are not
// translated. Call before anything is said.
void installTranslations(QCoreApplication& app);
