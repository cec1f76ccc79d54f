#pragma once
// The named actions and checks boot walks call with "#: before" and "#: check": what a walk needs
// beyond the output, log, files and frames, read or prepared through the game's own classes. The
// table lives in WalkHooks.cpp; a walk that needs a new one adds it there.

#include <map>
#include <string>

namespace tsc_test {

// Returns a problem, empty when there is none. `userFolder` is the game's per-user folder
// ($XDG_DATA_HOME/boltrun-derby), `argument` the rest of the directive's line.
using WalkHook = std::string (*)(const std::string& userFolder, const std::string& argument);

// Run on the per-user folder before a start.
const std::map<std::string, WalkHook>& walkActions();
// Run on the per-user folder after a start.
const std::map<std::string, WalkHook>& walkChecks();

}  // namespace tsc_test
