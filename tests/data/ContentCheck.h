#pragma once
// The content check: reads a data set (a folder with "BRD-mira.cfl" and its "BRD_pack_*.cfl")
// through the engine's and the game's own loaders and holds it to the content rules. It checks
// the frame every set needs (the main library and "BRD.ini", each pack's descriptor with a unique
// id and its data, a pack with id 1, pack entries that never shadow another library's), every
// resource any of its settings files declares (images, printers with their fonts, sounds, music
// and the texts of "t:" and "f:" keys) and every widget picture and printer a menu file names,
// then each rule. Problems come back as lines naming the file and the key.
//
// While it runs, the check installs a file system, image loaders and a 2D image manager of its
// own, and puts back the previous ones when it ends.

#include <string>
#include <vector>

#include "tests/data/ContentRules.h"

namespace tsc_test {

// Every problem of the set in `folder`, "LIBRARY:FILE: KEY: what" or "LIBRARY: what"; empty when
// the set passes.
std::vector<std::string> checkContent(const std::string& folder, const std::vector<ContentRule>& rules);

}  // namespace tsc_test
