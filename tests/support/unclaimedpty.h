#pragma once
// A pty that no lock file claims yet. On a shared machine another program's
// lock, left from its own pty of the same number, would be read as holding
// ours; tests about lock files start from none.
#include "pty.h"
#include <memory>

std::unique_ptr<Pty> unclaimedPty(); // nullptr when none could be had
