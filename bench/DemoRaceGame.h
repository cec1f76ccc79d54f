#pragma once
// The whole game over the built demo content (the libraries beside the benchmark binary, copied
// into a scratch engine), headless on a GL device at 640 x 480, with a race of two cars on a track
// of pack 1 run through the game's own flow as the idle demo runs one: the loading screen, the
// level loader, then the race screen, ticked 40 ms a frame until the cars are well under way.
// The race is the demo's (two computer drivers), or a two-device race as the host sees it with no
// peer: racer 1 is the remote car, and the player holds the accelerator of racer 0 from the start.
// Benchmarks then draw or step that race. What it sets in the process is put back when it goes.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/ScratchEngine.h"
#include "engine/core/io/StringXOR.h"
#include "engine/core/io/TScResourceDatabase.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/core/shell/TScWinceShell.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/images/TScPcxLoader.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/graphics/layer2d/TScGraphicsResourceBuilder.h"
#include "engine/gui/TSeScreen.h"
#include "engine/scene/graph/TSeGraph.h"
#include "game/app/GameData.h"
#include "game/app/GameHooks.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/flow/GameApp.h"
#include "game/app/flow/GameParts.h"
#include "game/app/flow/GameState.h"
#include "game/app/flow/RaceRules.h"
#include "game/menus/common/RaceSetup.h"
#include "game/race/car/Car.h"
#include "game/race/rules/RaceAccess.h"
#include "game/race/rules/RaceRules.h"
#include "game/race/screen/RaceScreenImpl.h"
#include "game/race/sim/RaceTrack.h"
#include "game/race/track/TrackData.h"
#include "tests/game/race/multi/LobbylessRace.h"

// A two-device race that is always racing, on the host, with no session.
class HostRaceWithoutPeer : public LobbylessRace<MultiplayerRace> {
public:
    explicit HostRaceWithoutPeer(TSeGraph* graph) : LobbylessRace(graph) {}
    bool isHost() const override { return true; }
    ProtocolState getProtocolState() const override { return PROTOCOL_RACING; }
    bool isRaceOver() const override { return false; }
    bool canPause() const override { return false; }
    void start() override { armStartLight(); }
    void resetRace() override {}
};

class DemoRaceGame {
public:
    static constexpr uint32_t kStepMs = 40;
    enum class Kind { DEMO, TWO_DEVICE };

    DemoRaceGame()
        : m_previousWidth(tscWinceState().screenWidth), m_previousHeight(tscWinceState().screenHeight) {
        tscWinceState().screenWidth = 640;
        tscWinceState().screenHeight = 480;
    }
    ~DemoRaceGame() {
        if (app) {
            quietly([this] {
                app->onDeinit();
                delete app;
            });
        }
        TScContext* context = TScCore::getContext();
        context->app = nullptr;
        context->graphicsDevice = nullptr;
        TScResourceDatabase::setDefaultBuilder(nullptr);
        tscDestroyImageLoaders();
        tscSetImageLoaderList(nullptr);
        tscWinceState().screenWidth = m_previousWidth;
        tscWinceState().screenHeight = m_previousHeight;
    }
    DemoRaceGame(const DemoRaceGame&) = delete;
    DemoRaceGame& operator=(const DemoRaceGame&) = delete;

    // The game started and the race of `kind` on track `track` (0-based) of pack 1 driven for
    // `raceFrames` frames after its screen came up. False with error() when something is missing:
    // the built content, a headless GL device, or the race itself.
    bool start(uint8_t track, int32_t raceFrames, Kind kind = Kind::DEMO) {
        if (!copyContent())
            return false;
        tscSetImageLoaderList(&m_imageLoaders);
        TScPcxLoader::create();
        TScTgaLoader::create();
        TScFilterRegistry* filters = TScCore::getFilters();
        if (!StringXOR::create(filters))
            return fail("no cipher filter");
        applyContentKey(filters);
        TScResourceDatabase::setDefaultBuilder(TScGraphicsResourceBuilder::get());
        if (!device.open(0))
            return fail("no headless EGL/GLES device");
        TScContext* context = TScCore::getContext();
        context->graphicsDevice = &device;

        GameParts parts;
        installGameParts(&parts);
        // The device is open already; the application takes the context's.
        parts.createGraphicsDevice = nullptr;
        app = new GameApp(parts);
        quietly([this] { app->onInit(); });
        hub = app->getGameData();
        hub->cancelRequest();
        if (!startRace(track, kind))
            return false;
        for (int32_t frame = 0; frame < kLoadingFrames && hub->getState() != STATE_DEMO_RUNNING; ++frame)
            step();
        if (hub->getState() != STATE_DEMO_RUNNING)
            return fail("the race did not start");
        m_track = trackDataOf(app->getGraph());
        if (!m_track || !m_track->getCar(0) || !m_track->getCar(1))
            return fail("the race has no track data or cars");
        if (kind == Kind::TWO_DEVICE) {
            auto* raceScreen = dynamic_cast<RaceScreenImpl*>(app->getScreen());
            if (!raceScreen)
                return fail("no race screen");
            raceScreen->onControlKeyDown(TSC_KEY_A);
        }
        for (int32_t frame = 0; frame < raceFrames; ++frame) step();
        screen = app->getScreen();
        return screen != nullptr || fail("no race screen");
    }

    // start(), or the benchmark skipped with the reason.
    bool startOrSkip(benchmark::State& state, uint8_t track, int32_t raceFrames, Kind kind = Kind::DEMO) {
        if (start(track, raceFrames, kind))
            return true;
        state.SkipWithError(error());
        return false;
    }

    // One frame of the game: the clock moves on a step, the hub updates and paints the current
    // screen, and the frame is shown.
    void step() {
        engine.platform.tickCount += kStepMs;
        app->onTick();
        device.present();
    }
    // The current frame drawn again and shown.
    void paint() {
        screen->paint();
        device.invalidateRect(nullptr);
        device.present();
    }

    const char* error() const { return m_error.c_str(); }
    TrackData* track() const { return m_track; }

    ScratchEngine engine;
    TScGLDevice device;
    GameApp* app = nullptr;
    GameData* hub = nullptr;
    TSeScreen* screen = nullptr;

private:
    // Loading takes a few frames and the loading screen's floor of 750 ms.
    static constexpr int32_t kLoadingFrames = 200;

    bool fail(const char* what) {
        m_error = what;
        return false;
    }

    // The content build's libraries sit beside the benchmark binary.
    bool copyContent() {
        std::error_code ec;
        const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
        for (const char* library : {"BRD-mira.cfl", "BRD_pack_demo.cfl"}) {
            std::filesystem::copy_file(bin / library, std::filesystem::path(engine.root) / library, ec);
            if (ec)
                return fail("the demo content is not built beside tessera_bench");
        }
        return true;
    }

    // As the main menu's idle demo starts one, on the chosen track.
    bool startRace(uint8_t track, Kind kind) {
        Profile* profile = hub->getSaveData()->getProfile(0);
        ContentPack* pack = hub->getContentRegistry()->getPack(1);
        if (!profile || !pack)
            return fail("no profile slot or no pack 1");
        profile->setInUse();
        profile->setName("Ada");
        profile->setCurrentPack(1);
        hub->getSaveData()->selectProfile(0);
        if (!hub->getOpponentRoster()->loadPackDrivers(pack, profile))
            return fail("pack 1 has no drivers");
        RaceRules* race = nullptr;
        if (kind == Kind::DEMO) {
            race = hub->createSingleRace(RACE_DEMO, 2, 3);
        } else {
            race = new HostRaceWithoutPeer(app->getGraph());
            hub->setRaceMode(race);
            race->setupRacers(2, 3);
        }
        if (!race)
            return fail("no race");
        race->clearPickedDrivers();
        for (int32_t racer = 0; racer < 2; ++racer) race->setRacerDriver(racer, race->pickRandomDriver(1));
        race->setTrack(1, track);
        loadRacePacks(hub, *race);
        hub->applyState(STATE_DEMO_LOADING);
        return true;
    }

    // The game's start-up line would land among the benchmark's results.
    template <class F>
    static void quietly(F f) {
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        std::FILE* null = std::fopen("/dev/null", "w");
        if (saved >= 0 && null)
            dup2(fileno(null), STDOUT_FILENO);
        f();
        std::fflush(stdout);
        if (saved >= 0) {
            dup2(saved, STDOUT_FILENO);
            close(saved);
        }
        if (null)
            std::fclose(null);
    }

    TrackData* m_track = nullptr;
    int32_t m_previousWidth;
    int32_t m_previousHeight;
    TScImageLoader* m_imageLoaders = nullptr;
    std::string m_error;
};
