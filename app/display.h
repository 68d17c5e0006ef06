#pragma once
// Whether the program was given a display, asked before QApplication: the
// toolkit, finding none, aborts with a message that blames the installation.
// The environment (DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM) and the
// toolkit's own -platform and -display options each name one.
bool displayGiven(int argc, char** argv);

// The one line on standard error that says no display was found and how to
// get one.
void reportNoDisplay();
