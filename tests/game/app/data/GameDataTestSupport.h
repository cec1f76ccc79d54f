#pragma once
// Fixtures for the game data: an engine context on the fake platform whose data root, per-user
// folder and log folder lie in a scratch folder, with the game's filters; content written as
// libraries there (the main data library and content packs); a scripted random generator and a
// recording audio control. Fatal stops are checked as death tests: the fake ends the child
// process with its record on stderr, where the message box's text can be matched.

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/io/StringXOR.h"
#include "engine/core/io/TScCflWriter.h"
#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/core/io/TScFilter.h"
#include "engine/core/io/TScResourceDatabase.h"
#include "engine/core/io/TScZlibCompressor.h"
#include "engine/core/threads/TScLogger.h"
#include "game/app/GameAudioControl.h"
#include "game/app/GameData.h"
#include "game/app/GameDataMount.h"
#include "game/app/GameRandom.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "tests/engine/core/ShellTestSupport.h"

namespace game_test {

using Files = std::vector<std::pair<std::string, std::string>>;

// Draws the scripted values first, then a fixed sequence of its own.
class ScriptedRandom : public GameRandom {
public:
    uint32_t next() override {
        ++draws;
        if (!script.empty()) {
            const uint32_t value = script.front();
            script.pop_front();
            return value;
        }
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    std::deque<uint32_t> script;
    uint32_t state = 12345;
    int32_t draws = 0;
};

class RecordingAudio : public GameAudioControl {
public:
    void stopAll() override { calls.push_back("stopAll"); }
    void suspendOutput() override { calls.push_back("suspendOutput"); }
    void resumeAudio() override { calls.push_back("resumeAudio"); }
    std::vector<std::string> calls;
};

// The game settings of the fixtures: three languages, the save file, the menu resources.
inline std::string standardSettings() {
    return "persistent.data.file=save.dat\n"
           "lang.list=eng,deu,fran\n"
           "lang.eng=text/eng.txt\n"
           "lang.deu=text/deu.txt\n"
           "lang.fra=text/fra.txt\n"
           "menu.common=menu.ini\n"
           "driver.name.key.format=drivername.%d\n";
}

inline Files standardGameFiles() {
    return {{"text/eng.txt", "language=English\ncar.fast=Fast car\ndrivername.1=Ada\ndrivername.2=Bea\n"},
            {"text/deu.txt", "language=Deutsch\n"},
            {"text/fra.txt", "language=Francais\n"},
            {"menu.ini", "menu.title=Boltrun\nsound:menu.move=move.wav\n"}};
}

// Pack 1: three cars (the first and the last free) and two tracks (the first free).
inline Files defaultPack() {
    return {{"pack.ini", "id=1\nini=pack1.ini\n"},
            {"pack1.ini",
             "cars=3\ncar.1.locked=0\ncar.2.locked=1\ncar.3.locked=0\n"
             "car.1.name=car.fast\ncar.2.name=car.slow\ncar.3.name=car.odd\n"
             "car.1.characteristics=300,20,1000,7\n"
             "tracks=2\ntrack.1.locked=0\ntrack.2.locked=1\ntrack.1.name=track.1\ntrack.2.name=track.2\n"
             "pack.lang.eng=pack1/eng.txt\n"},
            {"pack1/eng.txt", "car.slow=Slow car\ntrack.1=Harbour\n"}};
}

// Pack 2, a championship: six drivers (skill 50), two leagues of four opponents with ranks
// 4, 2, 2, 7 and 1, 3, 2, 2, seven ranks, four episodes per league.
inline Files championshipPack(int id = 2) {
    std::ostringstream data;
    data << "cars=4\ncar.1.locked=0\ncar.2.locked=1\ncar.3.locked=1\ncar.4.locked=1\n"
         << "car.1.name=c1\ncar.2.name=c2\ncar.3.name=c3\ncar.4.name=c4\n"
         << "track.1.name=t1\ntrack.2.name=t2\ntrack.3.name=t3\n"
         << "tracks=3\ntrack.1.locked=0\ntrack.2.locked=1\ntrack.3.locked=0\n"
         << "championship.name=champ.name\nchampionship.defaultcar=3\n"
         << "championship.endofchampionshipmonster=6\n"
         << "championship.rankcount=7\nchampionship.leaguecount=2\ndriver.count=6\n"
         << "pack.lang.eng=champ/eng.txt\n";
    for (int d = 1; d <= 6; ++d) {
        data << "driver." << d << ".car=" << (d % 4 + 1) << "," << ((d + 1) % 4 + 1) << "\n"
             << "driver." << d << ".skill=50\ndriver." << d << ".name=" << d << "\n"
             << "driver." << d << ".menuimage=" << d << "\ndriver." << d << ".dialogueimage=" << d << "\n"
             << "driver." << d << ".activestate=1\ndriver." << d << ".stuntpoints=" << 10 * d << "\n";
    }
    for (int r = 1; r <= 7; ++r)
        data << "championship.rank." << r << ".scoring.low=" << 100 * r << "\nchampionship.rank." << r
             << ".scoring.high=" << 100 * r + 50 << "\n";
    const int ranks[2][4] = {{4, 2, 2, 7}, {1, 3, 2, 2}};
    const int drivers[2][4] = {{1, 2, 3, 4}, {5, 6, 1, 2}};
    for (int l = 1; l <= 2; ++l) {
        data << "championship.league." << l << ".opponentcount=4\n"
             << "championship.league." << l << ".episodecount=4\n"
             << "championship.league." << l << ".tournamentpoints=" << 1000 * l << "\n"
             << "championship.league." << l << ".dialogue=champ/league" << l << ".txt\n";
        for (int k = 1; k <= 4; ++k)
            data << "championship.league." << l << ".opponent." << k << "=" << drivers[l - 1][k - 1] << "\n"
                 << "championship.league." << l << ".opponent." << k << ".rank=" << ranks[l - 1][k - 1]
                 << "\n";
    }
    const std::string name = "champ" + std::to_string(id) + ".ini";
    return {{"pack.ini", "id=" + std::to_string(id) + "\nini=" + name + "\nchampionship=1\n"},
            {name, data.str()},
            {"champ/eng.txt", "champ.name=The Cup\n"},
            {"champ/league1.txt", "1.1=text: 2, bar.hello\n1.2=setactive:3,0\n2.1=end\n"}};
}

class GameDataTest : public TScWinceShell {
protected:
    void SetUp() override {
        TScWinceShell::SetUp();
        TScAppPrefs prefs{};
        TScCore::createContext(&prefs);
        char pattern[] = "/tmp/tessera-game-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        root = made;
        TScContext* context = TScCore::getContext();
        ASSERT_NE(context->fileSystem, nullptr);
        context->fileSystem->setDataRoot(root.c_str());
        context->fileSystem->setUserDataFolder((root + "/user").c_str());
        TScNullCompressor::create(context->filters);
        TScZlibCompressor::create(context->filters);
        StringXOR::create(context->filters);
        context->filters->setKey(0x3000000u, "a test key, not the game's");
        // Trace lines go to a log of the test's own.
        TScLogger::destroy(context->logger);
        context->logger = TScLogger::create((root + "/log").c_str());
        TScLogger::setCurrent(context->logger);
        TScCore::setDefaultFileSource(TSC_FILE_SOURCE_LIBRARY_FIRST);
    }

    void TearDown() override {
        delete gameData;
        gameData = nullptr;
        TScResourceDatabase::setDefaultBuilder(nullptr);
        TScWinceShell::TearDown();
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }

    std::string path(const std::string& name) const { return root + "/" + name; }

    // A library of text files in the data root.
    void writeLibrary(const std::string& name, const Files& files) {
        TScCflWriter* writer =
            TScCflWriter::create(TScCore::getFilters(), path(name).c_str(), TSC_FILE_SOURCE_HOST);
        ASSERT_NE(writer, nullptr);
        for (const auto& file : files) {
            ASSERT_NE(
                writer->addFile(file.first.c_str(), reinterpret_cast<const uint8_t*>(file.second.data()),
                                static_cast<uint32_t>(file.second.size()), 1),
                0u)
                << file.first;
        }
        ASSERT_TRUE(writer->finish(0));
    }
    void writeGame(const std::string& settings = standardSettings(), Files files = standardGameFiles()) {
        files.push_back({"BRD.ini", settings});
        writeLibrary(kGameDataLibrary, files);
    }
    void putFile(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string readFile(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The standard game with packs 1 and 2.
    void writeStandardContent() {
        writeGame();
        writeLibrary("BRD_pack_1.cfl", defaultPack());
        writeLibrary("BRD_pack_2.cfl", championshipPack());
    }

    // The standard content with pack 2's data extended by `extraPackKeys` (later keys win), and
    // profile 0 in use and selected, showing pack 2.
    void startInChampionship(const std::string& extraPackKeys = "") {
        writeGame();
        writeLibrary("BRD_pack_1.cfl", defaultPack());
        Files champ = championshipPack();
        champ[1].second += extraPackKeys;
        writeLibrary("BRD_pack_2.cfl", champ);
        ASSERT_NE(createGameData(), nullptr);
        Profile* profile = gameData->getSaveData()->getProfile(0);
        profile->setInUse();
        profile->setCurrentPack(2);
        gameData->getSaveData()->selectProfile(0);
    }

    // The application's start: the main library, then the hub.
    GameData* createGameData() {
        mountGameData();
        gameData = GameData::create("BRD.ini", &random, &audio);
        return gameData;
    }

    // Every trace line written so far.
    std::string trace() const {
        std::string text;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(root + "/log", ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return text;
    }

    // The text the fake platform prints for a fatal stop with this message, as a death-test regex.
    static std::string fatalPattern(const std::string& message) {
        std::string escaped;
        for (char c : "MessageBox(" + message + "|Tessera/WinCE|16)") {
            if (std::string("()|.?*+[]{}\\^$").find(c) != std::string::npos)
                escaped += '\\';
            escaped += c;
        }
        return escaped;
    }

    std::string root;
    ScriptedRandom random;
    RecordingAudio audio;
    GameData* gameData = nullptr;
};

// Runs `statement` expecting the fatal stop with `message` (exit code 1).
#define EXPECT_GAME_FATAL(statement, message)                                                      \
    do {                                                                                           \
        fake->realExit = true;                                                                     \
        EXPECT_EXIT(statement, ::testing::ExitedWithCode(1), GameDataTest::fatalPattern(message)); \
        fake->realExit = false;                                                                    \
    } while (0)

}  // namespace game_test
