#pragma once
// What the program does with its command line and the toolkit before the
// window: the application's names, --help and --version (answered without
// a display), --demo, the toolkit's own options (-style, -platform, -display ...,
// taken by QApplication), anything else reported and ignored, and the
// toolkit's translations for the system's language.
#include <QMap>
#include <QString>
#include <QStringList>

class PortMap;
class QCoreApplication;

// Names and version as every part of the program shows them; call first.
void setApplicationIdentity();

// Answers --help, --version or --list-ports on standard output without
// touching the window system or any port, and returns the exit status; -1
// when none was asked for. map is the port map in effect, held the numbers
// that devices not plugged in keep (PortRegistry::held()).
int answerInfoOptions(int argc, char** argv, const PortMap& map,
                      const QMap<short, QString>& held = {});

// After QApplication took its own options from arguments: whether --demo
// (the window on two simulated devices) was asked for.
bool demoRequested(const QStringList& arguments);

// After QApplication took its own options from arguments: what is left
// besides the program's name is reported on standard error and ignored.
void reportIgnoredArguments(const QStringList& arguments);

// Qt's own texts (context menus, dialog buttons) in the system's language,
// from Qt's translation catalogue, where one is installed.
void installToolkitTranslations(QCoreApplication& app);
