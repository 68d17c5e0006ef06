#pragma once
// SIGTERM, SIGHUP and SIGINT (a session that ends, a terminal that goes)
// end the program as closing its window does: unload runs first, so the
// port is closed and our lock file goes, and then the signal ends the
// program as it would have. The signal is taken up by the event loop, so
// unload runs on the window's thread between two events. A signal that was
// ignored when the program started (nohup) stays ignored.
#include <functional>

void unloadOnQuitSignals(std::function<void()> unload);
