#include "tests/data/WalkHooks.h"

#include <memory>

#include "engine/core/io/TScFile.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"

namespace tsc_test {

namespace {

using SavePtr = std::unique_ptr<PersistentData>;

// The save file `name` of the folder as the game reads it, into `save` (which keeps no path, so
// it never writes the file itself); a problem when it does not read completely.
std::string readSave(const std::string& folder, const std::string& name, SavePtr* save) {
    if (name.empty())
        return "which save file?";
    const std::string path = folder + "/" + name;
    TScFile* file = TScFile::open(path.c_str(), "rb", TSC_FILE_SOURCE_HOST);
    if (!file)
        return "the save file " + name + " cannot be opened";
    save->reset(PersistentData::create(nullptr, nullptr));
    const bool complete = *save && (*save)->read(file) == PersistentData::READ_COMPLETE;
    file->close();
    return complete ? "" : "the save file " + name + " does not read completely";
}

// The save file reads completely.
std::string saveReads(const std::string& folder, const std::string& name) {
    SavePtr save;
    return readSave(folder, name, &save);
}

// The player turned effects and music off: the save says so.
std::string turnSoundOff(const std::string& folder, const std::string& name) {
    SavePtr save;
    std::string problem = readSave(folder, name, &save);
    if (!problem.empty())
        return problem;
    save->setSoundEnabled(false);
    save->setMusicEnabled(false);
    const std::string path = folder + "/" + name;
    const bool written = TScFile::writeSafely(
        path.c_str(), [&](TScFile* file) { return save->write(file); }, TSC_FILE_SOURCE_HOST);
    return written ? "" : "the save file " + name + " cannot be written";
}

std::string soundIsOff(const std::string& folder, const std::string& name) {
    SavePtr save;
    std::string problem = readSave(folder, name, &save);
    if (problem.empty() && (save->isSoundEnabled() || save->isMusicEnabled()))
        problem = "the save file " + name + " has effects or music on";
    return problem;
}

// The save's current profile is in use under the name given.
std::string currentProfileNamed(const std::string& folder, const std::string& argument) {
    const size_t space = argument.find(' ');
    const std::string name = argument.substr(0, space);
    const std::string expected = space == std::string::npos ? "" : argument.substr(space + 1);
    SavePtr save;
    std::string problem = readSave(folder, name, &save);
    if (!problem.empty())
        return problem;
    const Profile* profile = save->getProfile(save->getCurrentProfileSlot());
    if (!profile || !profile->isInUse())
        return "the save file " + name + " has no current profile";
    if (expected != profile->getName())
        return "the current profile of " + name + " is named \"" + profile->getName() + "\", not \"" +
               expected + "\"";
    return "";
}

}  // namespace

const std::map<std::string, WalkHook>& walkActions() {
    static const std::map<std::string, WalkHook> actions = {
        {"sound-off", turnSoundOff},
    };
    return actions;
}

const std::map<std::string, WalkHook>& walkChecks() {
    static const std::map<std::string, WalkHook> checks = {
        {"save-reads", saveReads},
        {"sound-off", soundIsOff},
        // "current-profile FILE NAME"
        {"current-profile", currentProfileNamed},
    };
    return checks;
}

}  // namespace tsc_test
