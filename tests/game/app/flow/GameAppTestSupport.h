/*
 * Runs the application with parts that write what they are asked into one shared list of strings,
 * which tests read and empty with take(). recordingParts() supplies the makers; each notes its
 * call and then consults failing(), so a test can make one chosen part fail by name. The list, the
 * failing name, the last loader and the device pointer are statics that outlive a test, which is
 * why SetUp() resets them. A test normally calls writeContent(), then startApp(), then
 * useProfile(), since the last needs the hub that startApp() fetches. TearDown() ends the
 * application before the base fixture is taken down.
 */
#pragma once
// The application under test: GameApp built from recording parts (a recording device, graph
// managers, level loader, network and session, and a screen factory whose screens note what they
// are given), over the game's real data hub on the standard test content with splash, credits
// and music settings. Fatal stops are death tests (see GameDataTestSupport.h).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioMixer.h"
#include "engine/core/shell/TScContext.h"
#include "engine/physics/colliders/TSeCollisionManager.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/managers/TSeGraphAudioManager.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/managers/TSeVisibilityManager.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "engine/scene/sound/TSeSoundScape.h"
#include "game/app/GameData.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/flow/GameApp.h"
#include "game/app/flow/GameParts.h"
#include "game/app/flow/GameState.h"
#include "game/app/flow/LevelLoading.h"
#include "game/app/flow/MultiplayerSession.h"
#include "game/app/screens/ScreenInterfaces.h"
#include "game/app/sound/SoundManager.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tests/game/app/data/GameDataTestSupport.h"
#include "tests/game/app/sound/TestModule.h"
#include "tests/game/race/multi/LobbylessRace.h"

namespace app_test {

// What the recording parts were asked, in order.
inline std::vector<std::string>& notes() {
    // A static inside an inline function is one object for the whole program, so test files that
    // include this header share the same list.
    static std::vector<std::string> list;
    return list;
}
inline void note(const std::string& text) {
    notes().push_back(text);
}
// The part whose maker fails ("ticker", "graph", "screen:RaceScreen", ...), or empty.
inline std::string& failing() {
    static std::string name;
    return name;
}
inline bool fails(const std::string& name) {
    // The match is exact. While the name is empty, as SetUp() leaves it, no named part fails.
    return failing() == name;
}
inline tsc_test::Fake2DDevice*& testDevice() {
    // The makers in recordingParts() are plain lambdas without access to the fixture, so the
    // fixture passes the address of its device through this pointer.
    static tsc_test::Fake2DDevice* device = nullptr;
    return device;
}

// Keeps the behaviour of the real ticker and notes only its deletion, so that a test can check the
// order in which the parts are taken down.
class RecordingTicker : public TSeGraphTicker {
public:
    ~RecordingTicker() override { note("delete ticker"); }
};
class RecordingVisibility : public TSeVisibilityManager {
public:
    ~RecordingVisibility() override { note("delete visibility"); }
};
// Besides noting its deletion it turns the update into nothing, so frames run without collision
// work.
class RecordingCollision : public TSeCollisionManager {
public:
    ~RecordingCollision() override { note("delete collision"); }
    void update() override {}
};
// Steps and rebuilds do nothing, and adding a spring hands back 0 whatever the arguments, so no
// simulation runs behind the tests.
class RecordingPhysics : public TSePhysicsManager {
public:
    ~RecordingPhysics() override { note("delete physics"); }
    void step() override {}
    int32_t addSpring(TScFixed, TScFixed, TSeGraphNode*, TSeGraphNode*, TScFixed, TScFixed,
                      TScFixed) override {
        return 0;
    }
    void rebuild() override {}
};
class RecordingReader : public LevelRecordReader {
public:
    explicit RecordingReader(LevelLoader* loader) : LevelRecordReader(loader, GameNodeFactories()) {}
    ~RecordingReader() override { note("delete reader"); }
};
// Stands in for the level loader without reading a file. It keeps the listener and the record
// reader it is given in public fields, so that a test can reach them through loader().
class RecordingLoader : public LevelLoader {
public:
    ~RecordingLoader() override { note("delete loader"); }
    void addLoadListener(LevelLoadListener* l) override {
        listener = l;
        note("loader add listener");
    }
    void removeLoadListener(LevelLoadListener* l) override {
        // Only the listener currently held is cleared. Removing a different one leaves the field
        // as it is but is still noted.
        if (listener == l)
            listener = nullptr;
        note("loader remove listener");
    }
    bool loadRaceTrack() override {
        // Reports success at once but does not call the listener; a test that wants the level to
        // count as loaded has to tell the listener itself.
        note("loader load");
        return true;
    }
    void unloadAll() override { note("loader unload"); }
    // A fixed text, so that a test can recognise it where the application reports a failed load.
    const char* getLastError() const override { return "Level file track9.bin is broken"; }
    void setRecordReader(LevelRecordReader* r) override {
        reader = r;
        note("loader reader");
    }
    LevelLoadListener* listener = nullptr;
    LevelRecordReader* reader = nullptr;
};
class RecordingSession : public MultiplayerSession {
public:
    // The base gets KIND_IP whichever kind was asked for. The requested kind is visible only in
    // the "session" note that createSession writes.
    RecordingSession() : MultiplayerSession(KIND_IP) {}
    ~RecordingSession() override { note("delete session"); }
    bool init() override {
        note("session init");
        // A second point of failure, separate from the maker: "session" gives no object at all,
        // while "session init" gives one whose init() returns false.
        return !fails("session init");
    }
};

// The last loader the parts made.
inline RecordingLoader*& loader() {
    // Set on each call of the loader maker, and to null when that maker fails. It does not own the
    // loader and is not cleared when the loader is deleted, so it must not be followed after that.
    static RecordingLoader* made = nullptr;
    return made;
}

// A screen that notes its class, next and back states as it enters, and what it is told.
template <class Base>
class RecordingScreenOf : public Base {
public:
    // The class is handed in because one template serves many screen classes; name() turns it into
    // the text used in the notes.
    RecordingScreenOf(const ScreenArgs& args, ScreenClass screenClass)
        : Base(args.device, args.graph), m_class(screenClass) {}
    ~RecordingScreenOf() override { note(std::string("delete ") + name()); }
    const char* name() const { return ScreenFactory::getClassName(m_class); }
    void enter() override {
        // The next and back states are read at this moment, so a note shows what had been set
        // before the screen was entered. Values set afterwards do not appear.
        note(std::string("enter ") + name() + " next " + std::to_string(this->getNextState()) + " back " +
             std::to_string(this->getBackState()));
    }
    void leave() override {}
    void paint() override {}

private:
    ScreenClass m_class;
};

class RecordingImageScreen : public RecordingScreenOf<ImageScreen> {
public:
    using RecordingScreenOf::RecordingScreenOf;
    // A null file is written as "(none)", because building a string from a null pointer is not
    // allowed.
    void setImage(const char* file) override { note(std::string("image ") + (file ? file : "(none)")); }
    void setEndTime(int32_t time) override { note("end " + std::to_string(time)); }
    void setFadeIn(uint32_t colour, int32_t length) override {
        // The colour appears in decimal: 0xFF102030 with a length of 200 gives "fade in 4279246896
        // 200".
        note("fade in " + std::to_string(colour) + " " + std::to_string(length));
    }
    void setFadeOut(uint32_t colour, int32_t length) override {
        note("fade out " + std::to_string(colour) + " " + std::to_string(length));
    }
};
class RecordingCarSelect : public RecordingScreenOf<CarSelectScreen> {
public:
    using RecordingScreenOf::RecordingScreenOf;
    void showUnlockedCar(int32_t position) override { note("unlocked car at " + std::to_string(position)); }
};
// Moves on when the level is loaded, as the loading screen does.
class RecordingLoading : public RecordingScreenOf<LoadingScreen> {
public:
    using RecordingScreenOf::RecordingScreenOf;
    // The qualified name selects the TScAppState version of requestState() directly, past any
    // version in GameData. The target is the next state that the application gave this screen.
    void onLevelLoaded() override { this->getGameData()->TScAppState::requestState(this->getNextState(), 0); }
    void onLevelLoadFailed() override {}
};
class RecordingRace : public RecordingScreenOf<RaceScreen> {
public:
    using RecordingScreenOf::RecordingScreenOf;
    void pause() override { note("race pause"); }
    void releaseControls() override { note("race release"); }
    void setAudioResumePending(bool pending) override {
        note(std::string("race resume pending ") + (pending ? "1" : "0"));
    }
    void setDemoEndDelay(uint32_t ms) override { note("race demo end " + std::to_string(ms)); }
};

// One maker is generated for each screen class, as the factory takes a separate function per
// class. The choice below is an ordinary if on a constant, so all branches are compiled for each
// class and their constructors must accept the same arguments.
template <ScreenClass C>
MenuScreen* makeScreen(const ScreenArgs& args) {
    const std::string name = ScreenFactory::getClassName(C);
    // Returns before anything is built or noted, so a failing screen leaves no "make" note. The
    // name to set is, for example, "screen:OptionsScreen".
    if (fails("screen:" + name))
        return nullptr;
    MenuScreen* screen = nullptr;
    if (C == SCREEN_IMAGE)
        screen = new RecordingImageScreen(args, C);
    else if (C == SCREEN_CAR_SELECT)
        screen = new RecordingCarSelect(args, C);
    else if (C == SCREEN_LOADING)
        screen = new RecordingLoading(args, C);
    else if (C == SCREEN_RACE)
        screen = new RecordingRace(args, C);
    else
        screen = new RecordingScreenOf<MenuScreen>(args, C);
    // The screen is initialised before its "make" note is written, so notes from init() would come
    // first.
    screen->init(args.device);
    note("make " + name);
    return screen;
}

// Expands into one install() call for each number in the sequence, in ascending order. With a
// sequence of length SCREEN_CLASS_COUNT this covers the values from 0 to SCREEN_CLASS_COUNT - 1,
// so a new class within that range gets a recording screen without further work here.
template <int... Classes>
void installScreens(ScreenFactory& factory, std::integer_sequence<int, Classes...>) {
    (factory.install(static_cast<ScreenClass>(Classes), makeScreen<static_cast<ScreenClass>(Classes)>), ...);
}

// Every part recorded; `withScreens` false leaves the factory as it comes (the blank screen only).
inline GameParts recordingParts(bool withScreens = true) {
    GameParts parts;
    parts.createGraphicsDevice = []() -> TScGraphicsDevice* {
        // As in the other makers, the note comes before the check for failure, so a part that
        // fails is still listed and shows how far the start got.
        note("device");
        if (fails("device"))
            return nullptr;
        // The device is also entered in the engine context, and only on success. TearDown() takes
        // it out again, because the device is a member of the fixture and dies with it.
        TScCore::getContext()->graphicsDevice = testDevice();
        return testDevice();
    };
    parts.connectImageManager = [](TScGraphicsDevice*) { note("connect images"); };
    parts.createGraph = []() -> TSeGraph* {
        note("graph");
        // The graph, the render context, the sound scape and the audio manager are real engine
        // objects; only the call that makes them is recorded.
        return fails("graph") ? nullptr : TSeGraph::create();
    };
    parts.createRenderContext = [](TSeGraph* graph, TScGraphicsDevice* device) -> TSeRenderContext* {
        note("render context");
        return fails("render context") ? nullptr : TSeRenderContext::create(graph, device);
    };
    parts.createSoundScape = [](TSeGraph* graph) -> TSeSoundScape* {
        note("sound scape");
        return fails("sound scape") ? nullptr : TSeSoundScape::create(graph);
    };
    parts.createTicker = []() -> TSeGraphTicker* {
        note("ticker");
        return fails("ticker") ? nullptr : new RecordingTicker();
    };
    parts.createVisibilityManager = []() -> TSeVisibilityManager* {
        note("visibility");
        return fails("visibility") ? nullptr : new RecordingVisibility();
    };
    parts.createAudioManager = []() -> TSeGraphAudioManager* {
        note("audio manager");
        return fails("audio manager") ? nullptr : TSeGraphAudioManager::create();
    };
    parts.createLevelLoader = []() -> LevelLoader* {
        note("loader");
        loader() = fails("loader") ? nullptr : new RecordingLoader();
        return loader();
    };
    parts.createCollisionManager = []() -> TSeCollisionManager* {
        note("collision");
        return fails("collision") ? nullptr : new RecordingCollision();
    };
    parts.createRecordReader = [](TSeGraph*, LevelLoader* loader) -> LevelRecordReader* {
        note("reader");
        return fails("reader") ? nullptr : new RecordingReader(loader);
    };
    parts.createPhysicsManager = [](ResourceStack* stack) -> TSePhysicsManager* {
        // The text depends on whether a settings stack was passed, so a test can tell the two
        // cases apart without looking into the stack.
        note(stack ? "physics" : "physics without settings");
        return fails("physics") ? nullptr : new RecordingPhysics();
    };
    parts.startNetwork = []() {
        note("network start");
        return !fails("network");
    };
    parts.stopNetwork = []() { note("network stop"); };
    parts.createSession = [](int32_t kind) -> MultiplayerSession* {
        note("session " + std::to_string(kind));
        return fails("session") ? nullptr : new RecordingSession();
    };
    if (withScreens)
        installScreens(parts.screens, std::make_integer_sequence<int, SCREEN_CLASS_COUNT>());
    return parts;
}

// A race mode with the results a test gives it, on a real mode without a graph (no settings,
// sound or level).
template <class Base>
class FakeRaceOf : public Base {
public:
    template <typename... BaseArgs>
    explicit FakeRaceOf(RaceType type, BaseArgs... baseArgs) : Base(baseArgs...), type(type) {}
    ~FakeRaceOf() override { note("delete race"); }
    // One flag answers for the race and for each racer alike, so a test cannot have one racer
    // finished and another still driving.
    bool isRaceOver() const override { return finished; }
    bool canPause() const override { return true; }
    void start() override { note("race start"); }
    RaceType getRaceType() const override { return type; }
    void update() override { ++updates; }
    bool isRacerFinished(int32_t) const override { return finished; }
    bool isRacerWrecked(int32_t) const override { return wrecked; }
    uint32_t getBestLapTime(int32_t) const override { return bestLap; }
    uint32_t getFinishTime(int32_t) const override { return finishTime; }
    uint32_t getBestJump(int32_t) const override { return bestJump; }
    uint32_t getRacerPosition(int32_t) const override { return position; }
    int32_t getRacerPoints(int32_t) const override { return points; }
    DriverSettings* getRacerDriver(int32_t racer) const override {
        // Only racer 1 has a driver, the opponent field of this fake; other numbers give null. The
        // cast is needed because the method is const but must return a pointer that can be written
        // through.
        return racer == 1 ? const_cast<DriverSettings*>(&opponent) : nullptr;
    }
    void setRacerDriver(int32_t racer, DriverSettings*) override {
        note("race driver " + std::to_string(racer));
    }
    uint16_t getTrackPackId() const override { return pack; }
    uint8_t getTrackIndex() const override { return track; }
    void setTrack(uint16_t packId, uint8_t index) override {
        pack = packId;
        track = index;
    }
    // The kind is used directly as an index into the three places, without a range check. They
    // start at -1; the state tests set one to 0 to have a best lap recorded.
    int32_t getRecordPlace(RecordKind kind) const override { return places[kind]; }
    uint32_t getRacerCount() const override { return 2; }
    void setDifficulty(uint8_t value) override { difficulty = value; }
    uint8_t getDifficulty() const override { return difficulty; }
    const char* getDifficultyText() const override { return nullptr; }
    DriverSettings* pickRandomDriver(int32_t) override { return nullptr; }
    void clearPickedDrivers() override {}
    void setLoadingRacer(int32_t) override {}

    RaceType type;
    int32_t updates = 0;
    // A new fake counts as finished from the start. A test that needs a race still going on must
    // set this to false first.
    bool finished = true;
    bool wrecked = false;
    uint32_t bestLap = 0;
    uint32_t finishTime = 0;
    uint32_t bestJump = 0;
    uint32_t position = 1;
    int32_t points = 0;
    DriverSettings opponent;
    uint16_t pack = 1;
    uint8_t track = 0;
    uint8_t difficulty = 0;
    int32_t places[3] = {-1, -1, -1};
};

class FakeRace : public FakeRaceOf<RaceRules> {
public:
    // The type is passed twice: the first is kept by the fake for getRaceType(), the second goes
    // to RaceRules together with a null pointer.
    explicit FakeRace(RaceType type) : FakeRaceOf(type, type, nullptr) {}
};

// A tournament whose round setup is merely noted. Its ladder stays null until a test assigns one.
class FakeTournament : public FakeRaceOf<TournamentRace> {
public:
    FakeTournament() : FakeRaceOf(RACE_TOURNAMENT, 1, nullptr) {}
    void setupRound() override { note("setup round"); }
    TournamentLadder* getLadder() const override { return ladder; }
    TournamentLadder* ladder = nullptr;
};

// Reports the lobby as its protocol state whatever happens and a search that is not finished; only
// the host role can be chosen by a test.
class FakeMultiplayer : public LobbylessRace<FakeRaceOf<MultiplayerRace>> {
public:
    FakeMultiplayer() : LobbylessRace(RACE_MULTIPLAYER, nullptr) {}
    bool isHost() const override { return host; }
    ProtocolState getProtocolState() const override { return PROTOCOL_LOBBY; }
    void resetRace() override { note("reset race"); }
    bool isSearchFinished() const override { return false; }
    bool host = false;
};

inline std::string appSettings() {
    // The literals join into one text, one setting per line, behind the standard settings. The
    // state tests rely on the credits delay of 4000 given here.
    return game_test::standardSettings() +
           "splash.tessera = tessera.tga\nsplash.tessera.delay = 1500\nsplash.tessera.fadein = 0xFF102030\n"
           "splash.tessera.fadein.length = 200\nsplash.tessera.fadeout = 0xFF000000\n"
           "splash.tessera.fadeout.length = 300\n"
           "splash.game.title = title.tga\nsplash.game.title.delay = 2500\nsplash.game.fadein = 0xFF000000\n"
           "splash.game.fadein.length = 400\nsplash.game.fadeout = 0xFFFFFFFF\nsplash.game.fadeout.length = "
           "500\n"
           "menu.credits.exit.delay.ms = 4000\ndemomode.enddelay = 3000\n"
           "music:music.all = song.xm,22050,1,1\nmusic:music.bars = bars.xm,22050,1,1\n";
}

// Owns the device and holds the application and its hub for one test. The app and hub pointers are
// null until startApp() and again after endApp().
class GameAppTest : public game_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        notes().clear();
        failing().clear();
        loader() = nullptr;
        testDevice() = &device;
        // The audio device exists before the application, as the init hook makes it. Its output
        // thread makes forked death tests unsafe: they run the test again in a new process.
        TScAudio::createDevice();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override {
        // The application goes first, while the context and the device it uses still exist. The
        // notes written by this are cleared by the next SetUp().
        endApp();
        TScContext* context = TScCore::getContext();
        if (context)
            context->graphicsDevice = nullptr;
        testDevice() = nullptr;
        GameDataTest::TearDown();
    }
    // The standard content with splash, credits and music settings; pack 2's first league plays
    // bar orders 3 to 7.
    void writeContent(const std::string& extraSettings = "") {
        game_test::Files files = game_test::standardGameFiles();
        files.push_back({"song.xm", game_test::silentModule(40)});
        files.push_back({"bars.xm", game_test::silentModule(40)});
        writeGame(appSettings() + extraSettings, files);
        writeLibrary("BRD_pack_1.cfl", game_test::defaultPack());
        game_test::Files champ = game_test::championshipPack();
        // Appends to the second file of the championship pack, so it depends on that file being
        // the one with the league settings and on its text ending in a line break.
        champ[1].second += "championship.league.1.barmusicstart=3\nchampionship.league.1.barmusicend=7\n";
        writeLibrary("BRD_pack_2.cfl", champ);
    }
    // The orderly end of the application and its deletion, when it is still there.
    void endApp() {
        TScContext* context = TScCore::getContext();
        // Ends and deletes the application only if the context still points to it. Otherwise the
        // two pointers are merely dropped, so calling this a second time does nothing more.
        if (context && app && context->app == app) {
            app->onDeinit();
            delete app;
            context->app = nullptr;
        }
        app = nullptr;
        hub = nullptr;
    }
    // Runs onInit over recording parts.
    GameApp* startApp(bool withScreens = true) {
        app = new GameApp(recordingParts(withScreens));
        app->onInit();
        // The hub is fetched after onInit() and belongs to the application; endApp() drops both
        // pointers together.
        hub = app->getGameData();
        return app;
    }
    // The engine clock moves by `ms`, then one frame.
    void frameAfter(uint32_t ms) {
        // The clock is moved before the tick, so a request due within `ms` is already due when the
        // frame looks at it.
        fake->tickCount += ms;
        app->onTick();
    }
    // The notes since the last call.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        // Swapping with an empty list returns the notes and clears the shared list in one step, so
        // no note is reported twice.
        out.swap(notes());
        return out;
    }
    // Profile 0 in use and selected, in the championship pack 2.
    Profile* useProfile() {
        // Needs the hub, so startApp() must have run. The profile is filled in before it is
        // selected, which means that pack 2 is already set when the selection takes place.
        Profile* profile = hub->getSaveData()->getProfile(0);
        profile->setInUse();
        profile->setName("Ada");
        profile->setCurrentPack(2);
        hub->getSaveData()->selectProfile(0);
        return profile;
    }
    TScAudioMixer* mixer() const { return static_cast<TScAudioMixer*>(TScCore::getAudioDevice()); }

    // The parts hold its address through testDevice(). It outlives the application because
    // TearDown() runs before the members of the fixture are destroyed.
    tsc_test::Fake2DDevice device;
    GameApp* app = nullptr;
    GameData* hub = nullptr;
};

}  // namespace app_test
