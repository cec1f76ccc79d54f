/*
 * Builds a small but complete game from text held in memory and drives one menu screen of it at a
 * time. A test may add files to gameFiles, then calls start(), which writes the libraries, makes
 * the hub and puts it on a graph. useProfile() and useRace() need that hub, so they come after
 * start() and prepare what the screen will read. The screen goes through enter(), is worked with
 * press() or activate(), and is checked through its widgets, the state asked of the hub and the
 * calls noted by the race. The texts depend on each other by name: settings point to layouts,
 * layouts to scenes and language keys, and packs to models and pictures.
 */
#pragma once
// The menu screens over the game's real data hub: test layouts for every screen, the menu's click
// sounds, a content pack of cars and tracks with real track pictures, the stub resource builder
// of the menu tests (images of the size their file name says, printers of 6 x 10 cells), the game
// graph with the hub as its state manager, a race mode that records what the menus set up, and
// small model scenes for the car screen.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/gui/TSeGuiComponent.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "engine/gui/widgets/TSeGuiLabel.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/resources/TSeGraphResourceManager.h"
#include "game/app/GameData.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/flow/RaceRules.h"
#include "game/app/screens/MenuScreen.h"
#include "game/app/screens/WidgetRecord.h"
#include "game/app/sound/SoundManager.h"
#include "game/menus/common/MenuWidgets.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tests/engine/graphics/Fake2DLayer.h"
#include "tests/game/app/data/GameDataTestSupport.h"
#include "tests/game/app/screens/MenuTestSupport.h"
#include "tools/lib/Picture.h"
#include "tools/lib/TgaWriter.h"
#include "tools/lib/scene/GraphFileWriter.h"

namespace menus_test {

// Key codes in the signed type that press() passes on to a screen. Going back has no key of its
// own here: kBack is the A key.
constexpr int32_t kUp = static_cast<int32_t>(TSC_KEY_UP);
constexpr int32_t kDown = static_cast<int32_t>(TSC_KEY_DOWN);
constexpr int32_t kLeft = static_cast<int32_t>(TSC_KEY_LEFT);
constexpr int32_t kRight = static_cast<int32_t>(TSC_KEY_RIGHT);
constexpr int32_t kBack = static_cast<int32_t>(TSC_KEY_A);
constexpr int32_t kStart = static_cast<int32_t>(TSC_KEY_START);

// A race mode that keeps what the menus give it and notes the calls that draw drivers.
class RecordingRace : public RaceRules {
public:
    // The type is kept here as well as passed to the base, and getRaceType() answers from this
    // copy.
    explicit RecordingRace(RaceType type, int32_t racers)
        : RaceRules(type, nullptr), type(type), racers(racers) {}
    // From here to getBestJump() the answers are fixed: nobody has finished or wrecked and the
    // times and jumps are zero, whatever racer is asked for.
    bool isRaceOver() const override { return false; }
    bool canPause() const override { return true; }
    void start() override {}
    RaceType getRaceType() const override { return type; }
    bool isRacerFinished(int32_t) const override { return false; }
    bool isRacerWrecked(int32_t) const override { return false; }
    uint32_t getBestLapTime(int32_t) const override { return 0; }
    uint32_t getFinishTime(int32_t) const override { return 0; }
    uint32_t getBestJump(int32_t) const override { return 0; }
    // Places count from 1 and follow the racer index, so racer 0 is in place 1 and racer 3 in
    // place 4.
    uint32_t getRacerPosition(int32_t racer) const override { return static_cast<uint32_t>(racer + 1); }
    int32_t getRacerPoints(int32_t) const override { return 0; }
    // There are four driver slots whatever the racer count given to the constructor; an index
    // outside 0 to 3 gives null.
    DriverSettings* getRacerDriver(int32_t racer) const override {
        return racer >= 0 && racer < 4 ? drivers[racer] : nullptr;
    }
    // A racer outside 0 to 3 changes no slot, but the call is still noted, so a test sees it in
    // the list.
    void setRacerDriver(int32_t racer, DriverSettings* driver) override {
        if (racer >= 0 && racer < 4)
            drivers[racer] = driver;
        calls.push_back("driver " + std::to_string(racer));
    }
    uint16_t getTrackPackId() const override { return trackPack; }
    uint8_t getTrackIndex() const override { return track; }
    // setTrack(1, 2) is noted as "track 1/2". The 8-bit index is promoted to int by std::to_string
    // and so appears as digits, not as a character.
    void setTrack(uint16_t packId, uint8_t index) override {
        trackPack = packId;
        track = index;
        calls.push_back("track " + std::to_string(packId) + "/" + std::to_string(index));
    }
    // No result takes a place in the records, whichever kind is asked for.
    int32_t getRecordPlace(RecordKind) const override { return -1; }
    uint32_t getRacerCount() const override { return static_cast<uint32_t>(racers); }
    void setDifficulty(uint8_t value) override {
        difficulty = value;
        calls.push_back("difficulty " + std::to_string(value));
    }
    uint8_t getDifficulty() const override { return difficulty; }
    // The exclamation marks set these names apart from the Easy, Normal and Hard texts that
    // start() writes, so a test can tell which source a screen has shown. A difficulty of 3 or
    // more gives null.
    const char* getDifficultyText() const override {
        static const char* const kNames[] = {"Easy!", "Normal!", "Hard!"};
        return difficulty < 3 ? kNames[difficulty] : nullptr;
    }
    // The roster's drivers in turn, from the one after the difficulty.
    DriverSettings* pickRandomDriver(int32_t level) override {
        // The number of earlier picks is the offset: at level 1 the first pick is roster driver 1,
        // the next driver 2. The driver must be looked up before it is appended, or each pick
        // would skip one ahead. Without a roster the pick is null but still counts.
        calls.push_back("pick " + std::to_string(level));
        DriverSettings* d = roster ? roster->getDriver(static_cast<int32_t>(picked.size()) + level) : nullptr;
        picked.push_back(d);
        return d;
    }
    // Emptying the list also restarts the sequence of pickRandomDriver(), as the offset is the
    // list's size.
    void clearPickedDrivers() override {
        picked.clear();
        calls.push_back("clear picked");
    }
    void setLoadingRacer(int32_t racer) override { loadingRacer = racer; }

    RaceType type;
    int32_t racers;
    // Borrowed pointers: the race never deletes a driver, nor the roster or the picked drivers
    // below.
    DriverSettings* drivers[4] = {};
    uint16_t trackPack = 0;
    // Starts at 255 rather than 0, so that a screen which chose the first track can be told from
    // one that chose none.
    uint8_t track = 255;
    uint8_t difficulty = 0;
    int32_t loadingRacer = -1;
    // Null until someone sets it. useRace() does; a race made by the factory in start() has none
    // until the test gives it one.
    OpponentRoster* roster = nullptr;
    std::vector<DriverSettings*> picked;
    std::vector<std::string> calls;
};

// The last race mode the hub made through the test's maker.
inline RecordingRace*& madeRace() {
    // Returned by reference, so the factory and SetUp() can assign through the call. As the
    // function is inline, all source files of a test program share this one pointer. It owns
    // nothing and is of use only while the race itself lives.
    static RecordingRace* race = nullptr;
    return race;
}

// The model scenes of the car screen, written by the project's graph-file writer: "show.scene" is
// a root group holding the camera "Camera"; "car<N>.scene" a car group whose body holds a group
// "Carshadow".
inline game_test::Files showroomScenes(int32_t cars) {
    using tsc_tools::GraphFileWriter;
    game_test::Files files;
    // A scene that cannot be finished fails the test with the writer's error, yet the file is
    // still added, so the later scenes are built as usual.
    auto add = [&](const std::string& name, const GraphFileWriter& w) {
        GraphFileWriter::Bytes bytes;
        EXPECT_TRUE(w.finish(&bytes)) << name << ": " << w.error();
        files.push_back({name, std::string(bytes.begin(), bytes.end())});
    };
    // Ids belong to one file: 1 is the root group and 2 the camera below it. The file name and the
    // camera's name must match camera.model and camera.name in the car.ini layout.
    GraphFileWriter show;
    show.group(1, GraphFileWriter::kNone, "showroom");
    GraphFileWriter::Camera camera;
    camera.parent = 1;
    camera.name = "Camera";
    camera.position = {0.0f, 1.0f, -4.0f};
    show.camera(2, camera);
    add("show.scene", show);
    // Counted from 1, as the car<N>.scene names in carsAndTracks() are. A pack with more cars than
    // scenes made here names models that this list does not hold.
    for (int32_t c = 1; c <= cars; ++c) {
        GraphFileWriter car;
        car.group(1, GraphFileWriter::kNone, "car" + std::to_string(c));
        car.group(2, 1, "body");
        // The shadow is a grandchild of the root (1, then 2, then 3), so looking only at the
        // root's direct children does not find it.
        car.group(3, 2, "Carshadow");
        add("car" + std::to_string(c) + ".scene", car);
    }
    return files;
}

// The graph's resource manager, counting its whole-scene loads.
class CountingResourceManager : public TSeGraphResourceManager {
public:
    // Counted before the load is tried, so failed loads are included.
    bool load(const char* path) override {
        ++loads;
        return TSeGraphResourceManager::load(path);
    }
    int32_t loads = 0;
};

// A picture of one colour, returned as a string because the test libraries take file contents in
// that form.
inline std::string tga(int32_t width, int32_t height, uint32_t argb) {
    const tsc_tools::Bytes bytes = tsc_tools::encodeTga(tsc_tools::Picture(width, height, argb), 24, false);
    return std::string(bytes.begin(), bytes.end());
}

// Pack 1: three free cars and three free tracks (the third track without a picture file).
inline std::string carsAndTracks(int cars = 3, int tracks = 3) {
    // The first and third characteristics vary with the car: car 1 has 1,4,4, car 2 has 2,4,3 and
    // car 3 has 3,4,2. The third is 5 - c, so it reaches 0 at car 5 and is negative beyond.
    std::string keys = "cars=" + std::to_string(cars) + "\ntracks=" + std::to_string(tracks) + "\n";
    for (int c = 1; c <= cars; ++c)
        keys += "car." + std::to_string(c) + ".name=car" + std::to_string(c) + "\ncar." + std::to_string(c) +
                ".characteristics=" + std::to_string(c) + ",4," + std::to_string(5 - c) + "\ncar." +
                std::to_string(c) + ".model=car" + std::to_string(c) + ".scene\n";
    // Only the middle value varies, so track 2 has 2,2,3. start() writes pic1.tga and pic2.tga, so
    // each track from the third on names a picture that the pack does not hold.
    for (int t = 1; t <= tracks; ++t)
        keys += "track." + std::to_string(t) + ".name=track" + std::to_string(t) + "\ntrack." +
                std::to_string(t) + ".characteristics=2," + std::to_string(t) + ",3\ntrack." +
                std::to_string(t) + ".image.filename=pic" + std::to_string(t) + ".tga\n";
    return keys;
}

// The layouts of the tests: every widget a screen looks up, at simple places, images from the
// stub builder by size.
inline std::map<std::string, std::string> testLayouts() {
    std::map<std::string, std::string> l;
    auto button = [](int i, const std::string& name, int y, const std::string& extra = "") {
        return std::to_string(i) + ".type=button\n" + std::to_string(i) + ".name=" + name + "\n" + name +
               ".position=0," + std::to_string(y) + "\n" + extra;
    };
    auto label = [](int i, const std::string& name, const std::string& text, int x, int y) {
        return std::to_string(i) + ".type=label\n" + std::to_string(i) + ".name=" + name + "\n" + name +
               ".text=" + text + "\n" + name + ".position=" + std::to_string(x) + "," + std::to_string(y) +
               "\n";
    };
    l["main.ini"] = button(0, "quickrace", 0) + button(1, "championship", 30) +
                    button(2, "arrowlchampionship", 60, "arrowlchampionship.focus=none\n") +
                    button(3, "arrowrchampionship", 90, "arrowrchampionship.focus=none\n") +
                    label(4, "championshipname", "champ?", 100, 60) + button(5, "highscores", 120) +
                    button(6, "options", 150) + button(7, "instructions", 180) +
                    button(8, "tournament", 210) + button(9, "quit", 240);
    // Has neither a quit button nor the other main menu widgets. The standard settings do not name
    // it; a test selects it by passing menu.main=main-noquit.ini to start().
    l["main-noquit.ini"] = button(0, "quickrace", 0);
    // The six arrows share the position 0,150 and take no focus, so tests reach them by name with
    // activate(), not by place or by key.
    l["quick.ini"] = button(0, "selcar", 0) + button(1, "seltrack", 30) + button(2, "seldiff", 60) +
                     button(3, "startrace", 90) + button(4, "cancel", 120) +
                     button(5, "arrowlcar", 150, "arrowlcar.focus=none\n") +
                     button(6, "arrowrcar", 150, "arrowrcar.focus=none\n") +
                     button(7, "arrowltrack", 150, "arrowltrack.focus=none\n") +
                     button(8, "arrowrtrack", 150, "arrowrtrack.focus=none\n") +
                     button(9, "arrowldiff", 150, "arrowldiff.focus=none\n") +
                     button(10, "arrowrdiff", 150, "arrowrdiff.focus=none\n") +
                     label(11, "carname", "c?", 60, 0) + label(12, "trackname", "t?", 60, 30) +
                     label(13, "diffname", "d?", 60, 60);
    l["difficulty.ini"] = button(0, "easy", 0) + button(1, "normal", 30) + button(2, "hard", 60);
    // Shared by the car and track layouts. Lit dots are 10x10 and unlit ones 8x8, so the size of a
    // drawn image tells which it was.
    const std::string dots =
        "dots.amount=4\nimage:dot.lit=10x10.tga\nimage:dot.unlit=8x8.tga\ndots.nextoffset=12,1\n";
    // start() does not write show.scene or the car scenes; a test that needs them adds
    // showroomScenes() to gameFiles first. The title's won.title is a language key whose text
    // start() adds.
    l["car.ini"] =
        dots +
        "handlingdots.position=300,100\ntopspeeddots.position=300,120\nacceldots.position=300,140\n"
        "camera.model=show.scene\ncamera.name=Camera\ncamera.view=10,20,300,200\nshadow.offset=0.5\n"
        "title.text.unlocked=won.title\n" +
        button(0, "previous", 0, "previous.focus=none\n") + button(1, "next", 30, "next.focus=none\n") +
        button(2, "ok", 60) + label(3, "carname", "c?", 200, 250) + label(4, "title", "Cars", 0, 300);
    l["track.ini"] = dots +
                     "diffdots.position=300,100\nlengthdots.position=300,120\nstuntfdots.position=300,140\n"
                     "trackimage.position=20,30\n" +
                     button(0, "previous", 0, "previous.focus=none\n") +
                     button(1, "next", 30, "next.focus=none\n") + button(2, "ok", 60) +
                     label(3, "trackname", "t?", 200, 250);
    // The three buttons of a slot lie on the same spot, so only their names tell them apart. The
    // std::string around the first literal is needed because two literals cannot be joined with +.
    l["profile.ini"] = std::string("slot.active.char=>\nimage:bg=64x48.tga\n") +
                       "0.type=panel\n0.name=background\nbackground.image=bg\n" + button(1, "slot1sel", 0) +
                       button(2, "slot1ren", 0) + button(3, "slot1del", 0) + button(4, "slot2sel", 30) +
                       button(5, "slot2ren", 30) + button(6, "slot2del", 30) + button(7, "slot3sel", 60) +
                       button(8, "slot3ren", 60) + button(9, "slot3del", 60) + button(10, "back", 90) +
                       label(11, "slot1", "-", 100, 0) + label(12, "slot2", "-", 100, 30) +
                       label(13, "slot3", "-", 100, 60) + label(14, "slot1act", "?", 90, 0) +
                       label(15, "slot2act", "?", 90, 30) + label(16, "slot3act", "?", 90, 60);
    // The keyboard's kb.dispatch refers to the text field by its name, so renaming the field means
    // changing both.
    l["name.ini"] =
        std::string(
            "0.type=textfield\n0.name=name\nname.maxlength=20\n"
            "1.type=virtualkeyboard\n1.name=kb\nkb.dispatch=name\nkb.keys=ABC\nkb.position=0,40\n") +
        button(2, "ok", 100) + button(3, "cancel", 130);
    l["delete.ini"] = label(0, "name", "-", 0, 0) + button(1, "delete", 30) + button(2, "cancel", 60);
    // The label is itself named text, so its keys read text.text and text.size. Its value
    // battery.text is a language key, for which start() adds "Charge me now".
    l["battery.ini"] = label(0, "text", "battery.text", 20, 30) + "text.size=120,40\n" + button(1, "ok", 100);
    return l;
}

class MenusTest : public game_test::GameDataTest {
protected:
    // The base set-up runs first, since the lines after it write into the core context.
    void SetUp() override {
        GameDataTest::SetUp();
        TScResourceDatabase::setDefaultBuilder(&builder);
        TScCore::getContext()->imageManager = &images;
        // The engine gets the address of this fixture's own list head. It is installed before the
        // TGA loader is made and withdrawn in TearDown(), because the address is valid only as
        // long as the fixture.
        tscSetImageLoaderList(&loaders);
        TScTgaLoader::create();
        // The pointer outlives a test, so it is cleared here; otherwise a test could read a race
        // made in an earlier one.
        madeRace() = nullptr;
        TScAudio::createDevice();
        TScAudio::setOutputFormat(nullptr, 6, 0);
        // The audio device's output thread makes forked death tests unsafe: they run the test
        // again in a new process.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    // The screen goes first, while the graph and the hub it works with still exist.
    void TearDown() override {
        delete screen;
        screen = nullptr;
        // The graph is null when a test never called start() or start() stopped early. Both
        // managers are detached before the graph is deleted, so it holds no pointer to the hub or
        // to a test's own resource manager while it goes.
        if (graph) {
            graph->setResourceManager(nullptr);
            graph->setStateManager(nullptr);
            delete graph;
        }
        TScCore::getContext()->imageManager = nullptr;
        // The loaders are destroyed while their list is still installed; only then is the list
        // taken away.
        tscDestroyImageLoaders();
        tscSetImageLoaderList(nullptr);
        GameDataTest::TearDown();
    }

    // The game settings of the tests, `extra` later (so winning).
    static std::string settings(const std::string& extra = "") {
        // The menu.* keys must name files from testLayouts() or files that the test adds. One
        // printer and one image serve as defaults; the 40x20 button image is lower than the
        // 30-pixel step between the rows of the layouts.
        return game_test::standardSettings() +
               "sound:sound.menu.move=move.wav\nsound:sound.menu.select=select.wav\n"
               "printer:p1=font.tga,1,0\ndefault.button.printer=p1\ndefault.label.printer=p1\n"
               "default.button.image=img\nimage:img=40x20.tga\n"
               "default.textfield.printer=p1\ndefault.virtualkeyboard.printer=p1\n"
               "menu.main=main.ini\nmenu.quickrace=quick.ini\nmenu.selectdifficulty=difficulty.ini\n"
               "menu.selectcar=car.ini\nmenu.selecttrack=track.ini\nmenu.selectprofile=profile.ini\n"
               "menu.inputname=name.ini\nmenu.deleteprofile=delete.ini\nmenu.lowbattery=battery.ini\n" +
               extra;
    }
    // The game with the test layouts (`layouts` replace or add files), pack 1 with `packKeys` and
    // the track pictures, and further packs; then the hub on the graph.
    void start(const std::string& extraSettings = "", const std::string& packKeys = carsAndTracks(),
               const std::map<std::string, std::string>& layouts = {},
               const std::vector<std::pair<std::string, game_test::Files>>& packs = {}) {
        // The texts are appended to the first standard file, so that must stay the game's language
        // file and end with a line break, or the first added key would run into its last line.
        game_test::Files files = game_test::standardGameFiles();
        files[0].second +=
            "m.defaultname=Newcomer\nm.easy=Easy\nm.normal=Normal\nm.hard=Hard\n"
            "won.title=Won a car\nbattery.text=Charge me now\n";
        // A layout with the same file name replaces the whole file; its keys are not merged with
        // the standard ones. Files from gameFiles are appended without this check, so a name used
        // in both places stands in the list twice.
        std::map<std::string, std::string> all = testLayouts();
        for (const auto& l : layouts) all[l.first] = l.second;
        for (const auto& l : all) files.push_back(l);
        for (const auto& f : gameFiles) files.push_back(f);
        files.push_back({"move.wav", menu_test::wavFile()});
        files.push_back({"select.wav", menu_test::wavFile()});
        writeGame(settings(extraSettings), files);
        // pack.ini leads to pack1.ini, which leads to the language file. packKeys must end with a
        // line break, because the language key is added straight after it. Only car1, car2 and
        // track1 have a text; car3, track2 and track3 are left without one.
        game_test::Files pack = {{"pack.ini", "id=1\nini=pack1.ini\n"},
                                 {"pack1.ini", packKeys + "pack.lang.eng=pack1/eng.txt\n"},
                                 {"pack1/eng.txt", "car1=Rocket\ncar2=Mule\ntrack1=Harbour\n"},
                                 {"pic1.tga", tga(32, 16, 0xFF102030)},
                                 {"pic2.tga", tga(24, 12, 0xFF203040)}};
        writeLibrary("BRD_pack_1.cfl", pack);
        for (const auto& p : packs) writeLibrary(p.first, p.second);
        // The libraries are all written by now, so changes to the game's files go in through the
        // arguments or gameFiles. A failed ASSERT ends start() but not the test that called it.
        ASSERT_NE(createGameData(), nullptr);
        graph = TSeGraph::create();
        ASSERT_NE(graph, nullptr);
        graph->setStateManager(gameData);
        // Only the single-race maker is set. Each race it makes replaces the one in madeRace(), so
        // a test that wants an earlier race must keep its pointer.
        RaceModeFactory factory;
        factory.createSingle = [](RaceType type, int32_t racers, int32_t, TSeGraph*) -> RaceRules* {
            madeRace() = new RecordingRace(type, racers);
            return madeRace();
        };
        gameData->setRaceModeFactory(factory);
    }
    // A race mode of two racers owned by the hub, as the main menu leaves one.
    RecordingRace* useRace(RaceType type = RACE_QUICK) {
        // Made directly and not by the factory, so madeRace() does not change; use the returned
        // pointer. The roster comes from the hub, which start() must have made.
        auto* race = new RecordingRace(type, 2);
        race->roster = gameData->getOpponentRoster();
        gameData->setRaceMode(race);
        return race;
    }
    // Profile `slot` in use, named, and current.
    Profile* useProfile(int32_t slot = 0, const char* name = "Ada") {
        Profile* profile = gameData->getSaveData()->getProfile(slot);
        profile->setInUse();
        profile->setName(name);
        gameData->getSaveData()->selectProfile(slot);
        return profile;
    }

    // Takes a screen made by a create function (owned from now on) and enters it.
    template <class Screen>
    Screen* enter(Screen* made) {
        EXPECT_NE(made, nullptr);
        screen = made;
        // Two different numbers, set before the screen is entered, so that requested() shows
        // whether it was left forwards (60) or backwards (59).
        made->setNextState(60);
        made->setBackState(59);
        made->enter();
        return made;
    }
    TSeGuiComponent* widget(const char* name) const { return menuWidget(*screen, name); }
    // Null when the layout has no such label, so a test can tell a missing label from an empty
    // text.
    const char* labelText(const char* name) const {
        const TSeGuiLabel* label = menuLabel(*screen, name);
        return label ? label->getText() : nullptr;
    }
    TSeGuiComponent* focused() const {
        return screen->getFocusGroup() ? screen->getFocusGroup()->getFocused() : nullptr;
    }
    std::string focusedName() const {
        // The focus group knows the component but the name is in the screen's widget record, so
        // the records are walked until one holds the focused component. "-" means that none did.
        for (WidgetRecord* r = screen->getFirstWidget(); r; r = r->getNext()) {
            if (r->getWidget() == focused())
                return r->getName();
        }
        return "-";
    }
    // A key pressed and released, and the next update.
    void press(int32_t code) {
        // The update follows both key events, so a change that the screen leaves to its next
        // update has been made when this returns.
        screen->onControlKeyDown(code);
        screen->onControlKeyUp(code);
        screen->update();
    }
    // The widget's action, as a button fires it.
    void activate(const char* name) {
        // Goes past hit tests and focus, so it also works for the arrows that share a place and
        // take no focus.
        TSeGuiComponent* w = widget(name);
        ASSERT_NE(w, nullptr) << name;
        w->notifyAction();
    }
    // The state asked for (-1 none) and whether it comes through the blank screen.
    int32_t requested() const { return gameData->getDueTime() == -1 ? -1 : gameData->getRequestedState(); }
    bool throughBlank() const { return gameData->getBlankTime() != 0; }
    // Only moves the fake clock on; what depends on the time happens at the next update.
    void advanceClock(uint32_t ms) { fake->tickCount += ms; }
    // The effect's channel changes whenever it plays.
    uint32_t channel(int32_t effect) const { return gameData->getSoundManager()->getEffectChannel(effect); }

    // More files of the main library.
    game_test::Files gameFiles;
    // The engine is given the addresses of the builder and the image manager, so they are members
    // and last for the whole test.
    menu_test::StubBuilder builder;
    tsc_test::FakeImageManager images;
    tsc_test::Fake2DDevice device;
    TScImageLoader* loaders = nullptr;
    // Null until start() has made the hub; deleted by TearDown().
    TSeGraph* graph = nullptr;
    // Owned here once enter() has taken it. One screen is held at a time, and TearDown() deletes
    // the one entered last.
    MenuScreen* screen = nullptr;
};

}  // namespace menus_test
