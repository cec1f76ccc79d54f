// Loading a race track with two cars headless through the game's level loader, from a zlib
// content pack, as the loading screen waits for it: the level file and both car models read by
// the level record reader, the tree prepared, the track data built and the cars placed on the
// grid. No library does this job; the figure is informational and stands beside the loading
// screen's floor of 750 ms (the counter floor_ms), which every load shorter than it waits out.
// The track is the level loader's test fixture: its two segments, and a heavier one of 40
// segments, each with a textured road mesh of 64 quads.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/ScratchEngine.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "game/app/GameData.h"
#include "game/app/GameDataMount.h"
#include "game/app/GameRandom.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/level/LevelLoader.h"
#include "game/app/level/LevelRecordReader.h"
#include "game/race/rules/SingleRace.h"
#include "tests/game/app/level/PlainCar.h"
#include "tests/game/app/level/TrackFixture.h"

namespace {

constexpr int32_t kFloorMs = 750;

class NoRandom : public GameRandom {
public:
    uint32_t next() override { return 0; }
};

std::string text(const level_fixture::Bytes& bytes) {
    if (bytes.empty())
        std::abort();
    return std::string(bytes.begin(), bytes.end());
}

struct LevelFixture {
    ScratchEngine engine;
    NoRandom random;
    TScImageLoader* imageLoaders = nullptr;
    std::unique_ptr<TScGLDevice> device;
    GameData* gameData = nullptr;
    std::unique_ptr<TSeGraph> graph;
    std::unique_ptr<TSeGraphTicker> ticker;
    std::unique_ptr<LevelLoader> loader;
    std::unique_ptr<LevelRecordReader> reader;
    DriverSettings drivers[2];

    explicit LevelFixture(int32_t segments) {
        TScGLEntries entries{};
        for (int id = 0; id < TSC_GL_ENTRY_COUNT; ++id) tscSetMissingGlEntry(entries, id);
        device = std::make_unique<TScGLDevice>(entries);
        TScCore::getContext()->graphicsDevice = device.get();
        tscSetImageLoaderList(&imageLoaders);
        TScTgaLoader::create();

        level_fixture::TrackOptions track;
        track.segments = segments;
        track.meshQuads = 64;
        engine.write(kGameDataLibrary, {{"BRD.ini",
                                         "persistent.data.file=save.dat\nlang.list=eng\n"
                                         "lang.eng=eng.txt\n"},
                                        {"eng.txt", "language=English\n"}});
        engine.write("BRD_pack_1.cfl", {{"pack.ini", "id=1\nini=pack1.ini\n"},
                                        {"pack1.ini",
                                         "cars=2\ntracks=1\ntrack.1.model=levels/harbour.lvl\n"
                                         "car.1.model=cars/one.car\ncar.2.model=cars/two.car\n"},
                                        {"levels/harbour.lvl", text(level_fixture::trackLevel(track))},
                                        {"levels/lamp.tga", text(level_fixture::image(0xFFFF0000u))},
                                        {"levels/road.tga", text(level_fixture::image(0xFF404040u))},
                                        {"cars/one.car", text(level_fixture::carModel("one"))},
                                        {"cars/two.car", text(level_fixture::carModel("two"))}});
        mountGameData();
        gameData = GameData::create("BRD.ini", &random, nullptr);
        graph.reset(TSeGraph::create());
        ticker.reset(TSeGraphTicker::create());
        loader.reset(LevelLoader::create());
        if (!gameData || !graph || !ticker || !loader)
            std::abort();
        graph->setDefaultBoundsKind(2);
        graph->setDefaultGroupBoundsKind(2);
        graph->setTicker(ticker.get());
        graph->setStateManager(gameData);
        graph->setResourceManager(loader.get());
        GameNodeFactories factories = GameNodeFactories::standard();
        level_fixture::PlainCar::install(factories);
        reader.reset(LevelRecordReader::create(graph.get(), loader.get(), factories));
        RaceRules* race = SingleRace::create(RACE_QUICK, 2, 3, graph.get());
        if (!reader || !race)
            std::abort();
        loader->setRecordReader(reader.get());
        gameData->setRaceMode(race);
        race->setTrack(1, 0);
        drivers[0].packId = drivers[1].packId = 1;
        drivers[1].car = 1;
        race->setRacerDriver(0, &drivers[0]);
        race->setRacerDriver(1, &drivers[1]);
    }
    ~LevelFixture() {
        gameData->releaseRace();
        graph.reset();
        reader.reset();
        loader.reset();
        ticker.reset();
        delete gameData;
        tscDestroyImageLoaders();
        tscSetImageLoaderList(nullptr);
        TScCore::getContext()->graphicsDevice = nullptr;
    }
};

void BM_LevelLoaderLoadRaceTrackWithTwoCars(benchmark::State& state) {
    LevelFixture f(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        // Each load first unloads the previous level, as the next race does.
        if (!f.loader->loadRaceTrack()) {
            state.SkipWithError(f.loader->getLastError());
            break;
        }
    }
    state.counters["objects"] = f.graph->getObjectCount();
    state.counters["floor_ms"] = kFloorMs;
}

}  // namespace

BENCHMARK(BM_LevelLoaderLoadRaceTrackWithTwoCars)->Arg(2)->Arg(40)->Unit(benchmark::kMillisecond);
