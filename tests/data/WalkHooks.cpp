#include "tests/data/WalkHooks.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "engine/core/io/TScFile.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ScoreTable.h"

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

// Writes `save` as the save file `name` of the folder.
std::string writeSave(const std::string& folder, const std::string& name, const PersistentData& save) {
    const std::string path = folder + "/" + name;
    const bool written = TScFile::writeSafely(
        path.c_str(), [&](TScFile* file) { return save.write(file); }, TSC_FILE_SOURCE_HOST);
    return written ? "" : "the save file " + name + " cannot be written";
}

// The save file's name, and the rest of the argument after it.
std::string splitSaveName(const std::string& argument, std::string* rest) {
    const size_t space = argument.find(' ');
    *rest = space == std::string::npos ? "" : argument.substr(space + 1);
    return argument.substr(0, space);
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
    return writeSave(folder, name, *save);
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
    std::string expected;
    const std::string name = splitSaveName(argument, &expected);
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

// The current profile has read the first chat of its championship: the episode's advance is due
// and the chat's next race is the first track.
std::string championshipChatRead(const std::string& folder, const std::string& name) {
    SavePtr save;
    std::string problem = readSave(folder, name, &save);
    if (!problem.empty())
        return problem;
    const Profile* profile = save->getProfile(save->getCurrentProfileSlot());
    const PackProgress* progress = profile ? profile->findPackProgress(profile->getCurrentPack()) : nullptr;
    if (!progress)
        return "the save file " + name + " holds no championship of the current profile";
    if (!progress->getAdvanceFlag() || progress->getEventTrack() != 0)
        return "the championship in " + name + " has advance " + std::to_string(progress->getAdvanceFlag()) +
               " and event track " + std::to_string(progress->getEventTrack()) + ", not 1 and 0";
    return "";
}

// "FILE music=V effects=V language=N", any of them: the options the save holds. Volumes are
// fractions of full volume as the options screen steps them (0.25 is 0x4000 in 16.16).
std::string optionsAre(const std::string& folder, const std::string& argument) {
    std::string rest;
    const std::string name = splitSaveName(argument, &rest);
    SavePtr save;
    std::string problem = readSave(folder, name, &save);
    if (!problem.empty())
        return problem;
    std::istringstream words(rest);
    for (std::string word; words >> word;) {
        const size_t equals = word.find('=');
        const std::string key = word.substr(0, equals);
        double value = 0;
        char tail = 0;
        if (equals == std::string::npos ||
            std::sscanf(word.c_str() + equals + 1, "%lf%c", &value, &tail) != 1)
            return "\"" + word + "\" is no KEY=VALUE";
        double held = 0;
        if (key == "music")
            held = save->getMusicVolume() / 65536.0;
        else if (key == "effects")
            held = save->getEffectsVolume() / 65536.0;
        else if (key == "language")
            held = save->getLanguage();
        else
            return "no option \"" + key + "\"";
        // Within the 16.16 step of the game's numbers.
        if (std::fabs(held - value) >= 1 / 65536.0)
            problem += (problem.empty() ? "" : "; ") + key + " is " + std::to_string(held) + ", not " +
                       word.substr(equals + 1);
    }
    return problem;
}

// "FILE NAME,NAME,-": the name of each profile slot in use, "-" for a free one.
std::string profilesAre(const std::string& folder, const std::string& argument) {
    std::string expected;
    const std::string name = splitSaveName(argument, &expected);
    SavePtr save;
    std::string problem = readSave(folder, name, &save);
    if (!problem.empty())
        return problem;
    std::string held;
    for (int32_t slot = 0; slot < PersistentData::kProfileCount; ++slot) {
        const Profile* profile = save->getProfile(slot);
        held += std::string(slot ? "," : "") + (profile && profile->isInUse() ? profile->getName() : "-");
    }
    return held == expected ? "" : "the profiles of " + name + " are " + held + ", not " + expected;
}

// "FILE pack=P track=T name=N lap=MS race=MS": a finished race's best lap and race time lead the
// lap and race-time tables of the pack's track, under the name.
std::string raceRecordsAre(const std::string& folder, const std::string& argument) {
    std::string rest;
    const std::string name = splitSaveName(argument, &rest);
    SavePtr save;
    std::string problem = readSave(folder, name, &save);
    if (!problem.empty())
        return problem;
    std::map<std::string, std::string> words;
    std::istringstream in(rest);
    for (std::string word; in >> word;) {
        const size_t equals = word.find('=');
        if (equals == std::string::npos)
            return "\"" + word + "\" is no KEY=VALUE";
        words[word.substr(0, equals)] = word.substr(equals + 1);
    }
    uint32_t pack = 0, track = 0, lap = 0, race = 0;
    char tail = 0;
    const auto number = [&](const char* key, uint32_t* out) {
        return words.count(key) && std::sscanf(words[key].c_str(), "%u%c", out, &tail) == 1;
    };
    if (!number("pack", &pack) || !number("track", &track) || !number("lap", &lap) ||
        !number("race", &race) || !words.count("name"))
        return "wants pack=, track=, name=, lap= and race=";
    ScoreTableSet* tables = save->getScoreTables();
    const struct {
        RecordKind kind;
        uint32_t value;
        const char* what;
    } records[] = {{RECORD_BEST_LAP, lap, "lap"}, {RECORD_RACE_TIME, race, "race-time"}};
    for (const auto& r : records) {
        const ScoreTable* table =
            tables ? tables->findTable(makeRecordKey(int32_t(track), r.kind, uint16_t(pack))) : nullptr;
        if (!table || table->getCount() == 0) {
            problem += (problem.empty() ? "" : "; ") + std::string("no ") + r.what + " table";
            continue;
        }
        const std::string held = std::string(table->getName(0)) + " " + std::to_string(table->getValue(0));
        const std::string wanted = words["name"] + " " + std::to_string(r.value);
        if (held != wanted)
            problem += (problem.empty() ? "" : "; ") + std::string("the ") + r.what + " table leads with " +
                       held + ", not " + wanted;
    }
    return problem;
}

// The current profile's progress in its championship pack, or a problem.
std::string currentProgress(const PersistentData& save, const std::string& name, PackProgress** progress) {
    const Profile* profile = save.getProfile(save.getCurrentProfileSlot());
    *progress = profile ? profile->findPackProgress(profile->getCurrentPack()) : nullptr;
    return *progress ? "" : "the save file " + name + " holds no championship of the current profile";
}

// The save file named first in `argument` and its current profile's championship; the rest of the
// argument goes to *rest.
std::string readChampionship(const std::string& folder, const std::string& argument, SavePtr* save,
                             PackProgress** progress, std::string* name, std::string* rest) {
    *name = splitSaveName(argument, rest);
    const std::string problem = readSave(folder, *name, save);
    return problem.empty() ? currentProgress(**save, *name, progress) : problem;
}

// The championship fields the walks set and check by name. The league and the car are counted
// from 1, as the players see them.
struct ProgressField {
    const char* name;
    uint32_t (*get)(const PackProgress&);
    void (*set)(PackProgress&, uint32_t);
};
const ProgressField kProgressFields[] = {
    {"league", [](const PackProgress& p) { return uint32_t(p.getLeague()) + 1; },
     [](PackProgress& p, uint32_t v) { p.setLeague(static_cast<uint8_t>(v - 1)); }},
    {"points", [](const PackProgress& p) { return p.getPoints(); },
     [](PackProgress& p, uint32_t v) { p.setPoints(v); }},
    {"won", [](const PackProgress& p) { return uint32_t(p.isTournamentWon()); },
     [](PackProgress& p, uint32_t v) { p.setTournamentWon(v != 0); }},
    // The championship's car, counted from 1 in the pack.
    {"car", [](const PackProgress& p) { return uint32_t(p.getChampionshipCar()) + 1; },
     [](PackProgress& p, uint32_t v) { p.setChampionshipCar(static_cast<uint16_t>(v - 1)); }},
};

// Applies `visit` to each "KEY=VALUE" word of `words` with its field; a problem for a word that is
// none.
template <class Visit>
std::string eachProgressField(const std::string& words, Visit visit) {
    std::istringstream in(words);
    std::string problem;
    for (std::string word; in >> word;) {
        const size_t equals = word.find('=');
        unsigned value = 0;
        char tail = 0;
        const ProgressField* field = nullptr;
        for (const ProgressField& f : kProgressFields)
            field = word.compare(0, equals, f.name) == 0 ? &f : field;
        if (equals == std::string::npos || !field ||
            std::sscanf(word.c_str() + equals + 1, "%u%c", &value, &tail) != 1 ||
            ((field == &kProgressFields[0] || field == &kProgressFields[3]) && value < 1))
            return "\"" + word + "\" is no championship field and value";
        visit(*field, value, &problem);
    }
    return problem;
}

// "FILE league=N points=P won=0|1 car=C", any of them: the current profile's championship is
// set so.
std::string setChampionship(const std::string& folder, const std::string& argument) {
    std::string name, rest;
    SavePtr save;
    PackProgress* progress = nullptr;
    std::string problem = readChampionship(folder, argument, &save, &progress, &name, &rest);
    if (problem.empty())
        problem = eachProgressField(
            rest, [&](const ProgressField& f, uint32_t value, std::string*) { f.set(*progress, value); });
    if (!problem.empty())
        return problem;
    return writeSave(folder, name, *save);
}

// "FILE N": the current profile's championship has won car N (counted from 1) of its pack, as a
// won car wager leaves it.
std::string unlockChampionshipCar(const std::string& folder, const std::string& argument) {
    std::string name, rest;
    SavePtr save;
    PackProgress* progress = nullptr;
    const std::string problem = readChampionship(folder, argument, &save, &progress, &name, &rest);
    unsigned car = 0;
    char tail = 0;
    if (!problem.empty())
        return problem;
    if (std::sscanf(rest.c_str(), "%u%c", &car, &tail) != 1 || car < 1)
        return "\"" + rest + "\" is no car number";
    progress->setCarFlag(static_cast<int32_t>(car - 1), 1, true);
    return writeSave(folder, name, *save);
}

// "FILE league=N points=P won=0|1 car=C", any of them: what the current profile's championship
// holds.
std::string championshipIs(const std::string& folder, const std::string& argument) {
    std::string name, rest;
    SavePtr save;
    PackProgress* progress = nullptr;
    const std::string problem = readChampionship(folder, argument, &save, &progress, &name, &rest);
    if (!problem.empty())
        return problem;
    return eachProgressField(rest, [&](const ProgressField& f, uint32_t value, std::string* out) {
        if (f.get(*progress) != value)
            *out += (out->empty() ? "" : "; ") + std::string(f.name) + " is " +
                    std::to_string(f.get(*progress)) + ", not " + std::to_string(value);
    });
}

// "FILE PACK NAME": the pack's hall of fame holds NAME.
std::string inHallOfFame(const std::string& folder, const std::string& argument) {
    std::string rest;
    const std::string name = splitSaveName(argument, &rest);
    unsigned pack = 0;
    char who[64] = {};
    if (std::sscanf(rest.c_str(), "%u %63s", &pack, who) != 2)
        return "\"" + rest + "\" is no PACK NAME";
    SavePtr save;
    std::string problem = readSave(folder, name, &save);
    if (!problem.empty())
        return problem;
    const ScoreTable* fame =
        save->getScoreTables()->findTable(makeRecordKey(0, RECORD_HALL_OF_FAME, static_cast<uint16_t>(pack)));
    for (int32_t i = 0; fame && i < fame->getCount(); ++i) {
        if (std::string(who) == fame->getName(i))
            return "";
    }
    return "the hall of fame of pack " + std::to_string(pack) + " in " + name + " does not hold " + who;
}

}  // namespace

const std::map<std::string, WalkHook>& walkActions() {
    static const std::map<std::string, WalkHook> actions = {
        {"sound-off", turnSoundOff},
        // "championship FILE league=2 points=600 won=1"
        {"championship", setChampionship},
        // "unlock-car FILE 2"
        {"unlock-car", unlockChampionshipCar},
    };
    return actions;
}

const std::map<std::string, WalkHook>& walkChecks() {
    static const std::map<std::string, WalkHook> checks = {
        {"save-reads", saveReads},
        {"sound-off", soundIsOff},
        // "current-profile FILE NAME"
        {"current-profile", currentProfileNamed},
        {"championship-chat-read", championshipChatRead},
        // "options FILE music=0.25 language=2"
        {"options", optionsAre},
        // "profiles FILE ADA,-,-"
        {"profiles", profilesAre},
        // "race-records FILE pack=1 track=1 name=ADA lap=24720 race=86160"
        {"race-records", raceRecordsAre},
        // "championship FILE league=1 points=0 won=0"
        {"championship", championshipIs},
        // "hall-of-fame FILE PACK NAME"
        {"hall-of-fame", inHallOfFame},
    };
    return checks;
}

}  // namespace tsc_test
