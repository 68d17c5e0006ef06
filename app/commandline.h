#pragma once
// What the program does with its command line and the toolkit before the
// window: the application's names, --help and --version (answered without
// a display), --demo, the toolkit's own options (-style, -platform, -display ...,
// taken by QApplication), anything else reported and ignored, and the
// toolkit's translations for the system's language.
#include <QStringList>

class PortRegistry;
class QCoreApplication;

// Names and version as every part of the program shows them; call first.
void setApplicationIdentity();

// Answers --help, --version or --list-ports on standard output without
// touching the window system or opening any port, and returns the exit
// status; -1 when none was asked for. ports gives the map in effect to the
// help and the list; it is not scanned for anything else.
int answerInfoOptions(int argc, char** argv, PortRegistry& ports);

// After QApplication took its own options from arguments: whether --demo
// (the window on two simulated devices) was asked for.
bool demoRequested(const QStringList& arguments);

// After QApplication took its own options from arguments: what is left
// besides the program's name is reported on standard error and ignored.
void reportIgnoredArguments(const QStringList& arguments);

// Qt's own texts (context menus, dialog buttons) in the system's language,
// from Qt's translation catalogue, where one is installed.
void installToolkitTranslations(QCoreApplication& app);
