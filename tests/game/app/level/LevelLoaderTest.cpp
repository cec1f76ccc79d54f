/*
 * These tests load a small race track with two cars through the level loader and check what ends
 * up in the graph, in the track data and in the race, both after a good load and after a failed
 * one. The fixture writes the level, textures and car models as game data files, sets up a race
 * whose drivers choose the cars, and joins graph, loader and record reader. Ordinary failures make
 * the load return false with an error text and a listener report, while missing basic content ends
 * the game instead. Each fixture test calls startRace first, then spoils or replaces a part of
 * that set-up before it loads.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/scene/animation/TSePrsAnimationGroup.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/flow/GameParts.h"
#include "game/app/level/LevelLoadListener.h"
#include "game/race/sim/SegmentVisibility.h"
#include "game/race/track/TrackData.h"
#include "tests/game/app/level/LevelTestSupport.h"
#include "tests/game/app/level/PlainCar.h"
#include "tests/game/app/level/TrackFixture.h"
#include "tests/game/race/RaceTestSupport.h"

using level_fixture::Bytes;
using level_fixture::carModel;
using level_fixture::GraphFileWriter;
using level_fixture::PlainCar;
using level_fixture::trackLevel;
using level_fixture::TrackOptions;
using race_test::v3;

namespace {

// Hears how each load ended.
class NotedListener : public LevelLoadListener {
public:
    void onLevelLoaded() override { heard.push_back("loaded"); }
    void onLevelLoadFailed() override { heard.push_back("failed"); }
    std::vector<std::string> heard;
};

// A race of the racers the test gives drivers, on the track the test sets; the pack id it reports
// can be made another than the track's.
class TrackRace : public RaceRules {
public:
    explicit TrackRace(TSeGraph* graph) : RaceRules(RACE_QUICK, graph) {}
    bool isRaceOver() const override { return false; }
    bool canPause() const override { return true; }
    void start() override {}
    // Any packId from 0 up replaces the race's own pack, so 0 can be reported as a pack as well;
    // only a negative value falls through to the base class.
    uint16_t getTrackPackId() const override {
        return packId >= 0 ? static_cast<uint16_t>(packId) : RaceRules::getTrackPackId();
    }
    int32_t packId = -1;
};

// Never has memory for the track data.
class NoTrackDataLoader : public LevelLoader {
public:
    // The null result stands for a failed allocation and takes loadRaceTrack down the path that
    // ends the game.
    TrackData* createTrackData(TSeGraph*, const char*) override { return nullptr; }
};

// Compares the raw values, so the match is exact, with no tolerance, and a failure shows which
// axis differs.
void expectVector(const TScVector3& actual, const TScVector3& expected) {
    EXPECT_EQ(actual.x.raw(), expected.x.raw());
    EXPECT_EQ(actual.y.raw(), expected.y.raw());
    EXPECT_EQ(actual.z.raw(), expected.z.raw());
}

// Builds the string from the whole range, so zero bytes in the binary level and image data don't
// cut it short.
std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

const char kLevel[] = "levels/harbour.lvl";

// The set-up here covers only the graphics side. The race and loader wait for startRace, because a
// test may pass its own loader to it.
class LevelLoaderTest : public race_test::RaceTest {
public:
    using GameDataTest::path;
    using GameDataTest::putFile;

    void SetUp() override {
        // The base goes first, since the next statement dereferences the core context without a
        // null check.
        RaceTest::SetUp();
        // Not owned by the context: out again before it goes.
        TScCore::getContext()->graphicsDevice = &device;
        // The list head is a member of this fixture, so TearDown has to take its address out again
        // before the fixture is destroyed.
        tscSetImageLoaderList(&imageLoaders);
        TScTgaLoader::create();
    }
    // The order matters: the race is released while graph, reader and loader still exist, and the
    // graph goes before the loader because it unloads through it. Left to the destructors, the
    // inherited graph would outlive the loader, which is a member of this derived class.
    void TearDown() override {
        if (gameData)
            gameData->releaseRace();
        graph.reset();
        reader.reset();
        loader.reset();
        tscDestroyImageLoaders();
        tscSetImageLoaderList(nullptr);
        if (TScContext* context = TScCore::getContext())
            context->graphicsDevice = nullptr;
        RaceTest::TearDown();
    }

    // The hub on the race content with the two cars' models in pack 2, the level and car files,
    // a race of two racers on track 1 of pack 2 driving cars 1 and 2, and the loader installed
    // with the track's node classes and the test car.
    void startRace(LevelLoader* made = LevelLoader::create()) {
        // The car keys count from 1 while a driver's car counts from 0: car 1 selects car.2.model,
        // which is cars/two.car.
        startGame(false, "",
                  "car.1.model=cars/one.car\ncar.2.model=cars/two.car\ncar.3.model=cars/box.car\n");
        putFile(kLevel, text(trackLevel()));
        putFile("levels/lamp.tga", text(level_fixture::image(0xFFFF0000u)));
        putFile("levels/road.tga", text(level_fixture::image(0xFF404040u)));
        putFile("cars/one.car", text(carModel("one")));
        putFile("cars/two.car", text(carModel("two")));
        // This model has no car at its root. No driver uses it by default; a failure case selects
        // it with car 2.
        putFile("cars/box.car", text(carModel("box", false)));
        race = own(new TrackRace(graph.get()));
        ASSERT_TRUE(race->setupRacers(2, 3));
        // The track index also counts from 0, so index 0 in pack 2 reads the track.1 keys.
        race->setTrack(2, 0);
        // Driver 0 keeps its default car, which the load test expects to be the model "one".
        drivers[0].packId = drivers[1].packId = 2;
        drivers[1].car = 1;
        race->setRacerDriver(0, &drivers[0]);
        race->setRacerDriver(1, &drivers[1]);
        graph->setDefaultBoundsKind(TSeBoundingVolume::BOX);
        graph->setDefaultGroupBoundsKind(TSeBoundingVolume::BOX);
        // The fixture takes ownership of the loader passed in, so a caller hands over a new object
        // and must not delete it.
        loader.reset(made);
        ASSERT_TRUE(loader && loader->init());
        graph->setResourceManager(loader.get());
        GameNodeFactories factories = GameNodeFactories::standard();
        // Must come before the reader is created from these factories: car() casts the loaded cars
        // to PlainCar, which holds only if this maker built them.
        PlainCar::install(factories);
        useFactories(factories);
        loader->addLoadListener(&listener);
    }
    // Can be called again after startRace to change the node makers. The reset destroys the
    // earlier reader, so the loader must be given the new one before it loads anything.
    void useFactories(const GameNodeFactories& factories) {
        reader.reset(LevelRecordReader::create(graph.get(), loader.get(), factories));
        ASSERT_NE(reader, nullptr);
        loader->setRecordReader(reader.get());
    }

    // Gives null when there is no track data, as after a failed load. The cast relies on the maker
    // installed by startRace.
    PlainCar* car(int32_t racer) const {
        TrackData* data = loader->getTrackData();
        return data ? static_cast<PlainCar*>(data->getCar(racer)) : nullptr;
    }
    // Turns a null error into an empty string, since a std::string can't be built from a null
    // pointer.
    std::string error() const { return loader->getLastError() ? loader->getLastError() : ""; }

    TScImageLoader* imageLoaders = nullptr;
    tsc_test::Fake2DDevice device;
    TrackRace* race = nullptr;
    // The race is given pointers to these, so a change to drivers[1].car after startRace still
    // affects the next load.
    DriverSettings drivers[2];
    std::unique_ptr<LevelLoader> loader;
    std::unique_ptr<LevelRecordReader> reader;
    NotedListener listener;
};

}  // namespace

TEST(LevelLoader, SetBasePathKeepsTheDirectoryOfThePath) {
    level_test::LevelScene s;
    struct Case {
        const char* before;
        const char* path;
        const char* after;  // "" for none
    };
    // The rows fix these rules: the path is cut after its last separator of either kind, and
    // backslashes become slashes, so "a\\b/c.lvl" gives "a/b/". A bare file name keeps the base
    // path set before, while an empty or null path clears it.
    const Case cases[] = {
        {nullptr, "levels/harbour.lvl", "levels/"},
        {nullptr, "a/b/c.lvl", "a/b/"},
        {nullptr, "levels\\harbour.lvl", "levels/"},
        {nullptr, "a\\b/c.lvl", "a/b/"},
        {nullptr, "levels/", "levels/"},
        {"old/", "harbour.lvl", "old/"},
        {nullptr, "harbour.lvl", ""},
        {"old/", "", ""},
        {"old/", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        // One loader serves all rows, so this call also wipes what the previous row left; a null
        // before means starting with no base path.
        s.loader->setBasePath(c.before);
        s.loader->setBasePath(c.path);
        EXPECT_EQ(s.basePath(), c.after);
    }
}

TEST(LevelLoader, FileNumbersAreThoseOfTheNamesBelowTheBasePath) {
    level_test::LevelScene s;
    const int32_t plain = s.loader->getFileNumber("levels/sky.tga");
    s.loader->setBasePath("levels/harbour.lvl");
    // With the base "levels/", "sky.tga" stands for "levels/sky.tga" and gets the number that name
    // had without a base. The full name now stands for "levels/levels/sky.tga", hence the
    // different number below.
    EXPECT_EQ(s.loader->getFileNumber("sky.tga"), plain);
    EXPECT_EQ(s.loader->getFileNumber("fx\\spark.tga"), s.loader->getFileNumber("fx/spark.tga"));
    EXPECT_NE(s.loader->getFileNumber("levels/sky.tga"), plain);
    s.loader->reset();
    EXPECT_EQ(s.basePath(), "");
}

// The start-up's makers: the loader, and a reader for it that makes the track's nodes with their classes.
TEST(LevelLoader, TheGamePartsMakeTheLoaderAndAReaderOfTheTrackNodes) {
    GameParts parts;
    installGameParts(&parts);
    ASSERT_TRUE(parts.createLevelLoader && parts.createRecordReader);
    std::unique_ptr<LevelLoader> loader(parts.createLevelLoader());
    // Declared before the graph although filled later, so that an early return from an assertion
    // destroys the graph first, then the reader, then the loader.
    std::unique_ptr<LevelRecordReader> reader;
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    ASSERT_TRUE(loader && graph);
    graph->setResourceManager(loader.get());
    reader.reset(parts.createRecordReader(graph.get(), loader.get()));
    ASSERT_NE(reader, nullptr);
    loader->setRecordReader(reader.get());
    EXPECT_EQ(loader->getLoader(), reader.get());
    for (int32_t type = GAME_NODE_TRACK_SEGMENT; type <= GAME_NODE_RESET_ZONE; ++type) {
        // Without this check, a type missing from both lookups would pass the comparison below as
        // null equal to null.
        EXPECT_NE(reader->getFactories().find(type), nullptr) << type;
        EXPECT_EQ(reader->getFactories().find(type), findTrackNodeFactory(type)) << type;
    }
    // The graph unloads through the loader while both exist.
    graph.reset();
}

TEST_F(LevelLoaderTest, ATrackWithTwoCarsLoadsThroughLoadRaceTrack) {
    startRace();
    ASSERT_TRUE(loader->loadRaceTrack()) << error();
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"loaded"}));
    TrackData* data = loader->getTrackData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(race->getTrackData(), data);
    // -1 means that no racer's car is being loaded; the failure tests expect the same value after
    // a failed load.
    EXPECT_EQ(race->getLoadingRacer(), -1);
    EXPECT_STREQ(data->getTrackName(), "harbour");
    EXPECT_EQ(data->getSpawnCount(), 2);
    EXPECT_EQ(data->getSegmentCount(), 2);
    EXPECT_EQ(data->getCheckpointGroupCount(), 2);
    EXPECT_NE(data->getStartLight(), nullptr);
    ASSERT_EQ(data->getCarCount(), 2);
    for (int32_t racer = 0; racer < 2; ++racer) {
        SCOPED_TRACE(racer);
        PlainCar* c = car(racer);
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->getName(), racer == 0 ? "one" : "two");
        EXPECT_EQ(c->racer, racer);
        EXPECT_EQ(c->getParentIndex(), graph->getRootIndex());
        EXPECT_EQ(c->trackData, data);
        // On its spawn point, facing the point's target.
        ASSERT_EQ(c->respawns.size(), 1u);
        // Racer 1, for example, belongs at (2, 0, 1) and faces (2, 0, 6), a target 5 units further
        // along z.
        const TScVector3 point = v3(2.0 * racer, 0, 1);
        const TScVector3 target = v3(2.0 * racer, 0, 6);
        expectVector(c->respawns[0].first, point);
        expectVector(c->respawns[0].second, target);
    }

    // The next load replaces the level and its track data.
    ASSERT_TRUE(loader->loadRaceTrack()) << error();
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"loaded", "loaded"}));
    EXPECT_EQ(race->getTrackData(), loader->getTrackData());
    ASSERT_NE(car(1), nullptr);
    // A count of 1 shows that this is a new car placed once; the first load's car placed again
    // would have 2.
    EXPECT_EQ(car(1)->respawns.size(), 1u);
}

// The car choice's model scene: a scene that is no level loads as a plain scene, without cars or
// track data.
TEST_F(LevelLoaderTest, APlainSceneLoadIsNoLevelLoad) {
    startRace();
    putFile("menus/show.bin", text(carModel("show", false)));
    ASSERT_TRUE(loader->load("menus/show.bin")) << error();
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"loaded"}));
    ASSERT_NE(graph->getRoot(), nullptr);
    EXPECT_STREQ(graph->getRoot()->getName(), "show");
    // The race still has drivers with cars, so finding no "one" shows that a plain load doesn't
    // add them.
    EXPECT_EQ(graph->findByName("one"), nullptr);
    EXPECT_EQ(loader->getTrackData(), nullptr);
    EXPECT_EQ(race->getTrackData(), nullptr);
    // The car choice then adds the car.
    EXPECT_NE(loader->loadMore("cars/one.car"), -1) << error();
}

TEST_F(LevelLoaderTest, DecorativeAnimationGroupsRunPerFrameWhileAnimatedCollidersStep) {
    startRace();
    ASSERT_TRUE(loader->loadRaceTrack()) << error();
    auto* windmill = static_cast<TSePrsAnimationGroup*>(graph->findByName("windmill"));
    auto* gate = static_cast<TSePrsAnimationGroup*>(graph->findByName("gate"));
    ASSERT_TRUE(windmill && gate);
    ASSERT_EQ(windmill->getTrackCount(), 2);
    // The flag belongs to each track and not to the group, so both of the windmill's tracks are
    // checked. The collidable gate must lack it.
    for (int32_t t = 0; t < 2; ++t) EXPECT_NE(windmill->getTrack(t)->flags & TSE_PRS_FRAME_DRIVEN, 0u) << t;
    EXPECT_EQ(windmill->getCurrentTrackIndex(), 0);
    EXPECT_FALSE(windmill->isCollidable());
    EXPECT_EQ(gate->getTrack(0)->flags & TSE_PRS_FRAME_DRIVEN, 0u);
    EXPECT_TRUE(gate->isCollidable());
}

// The visibility takes each level's far limit as it loads; a load that fails leaves the race
// without the old level's track.
TEST_F(LevelLoaderTest, EachLoadResetsTheSegmentVisibilityAndAFailedOneLeavesNoTrack) {
    startRace();
    std::unique_ptr<SegmentVisibility> visibility(SegmentVisibility::create());
    ASSERT_NE(visibility, nullptr);
    graph->setVisibilityManager(visibility.get());
    // Declared after the visibility, so it is destroyed first and detaches it from the graph even
    // when an assertion returns early. Otherwise the graph would keep a pointer to a destroyed
    // object.
    struct Uninstall {
        TSeGraph* graph;
        ~Uninstall() { graph->setVisibilityManager(nullptr); }
    } uninstall{graph.get()};
    // The limit is compared as a raw fixed-point value with 16 fraction bits: 2500 << 16 is
    // 163840000.
    ASSERT_TRUE(loader->loadRaceTrack()) << error();
    // track.1.lod.low.limit.sq of the race's pack.
    EXPECT_EQ(visibility->getFarLimit().raw(), 2500 << 16);

    // The earlier load succeeded, so track data wrongly kept from it would show up in the race
    // here.
    std::remove(path("cars/two.car").c_str());
    EXPECT_FALSE(loader->loadRaceTrack());
    EXPECT_EQ(race->getTrackData(), nullptr);
}

// One way to make a load fail. The description also supplies the test's name, and the error must
// match the loader's text exactly.
struct FailedLoad {
    const char* what;
    // A plain function pointer, so the lambdas in the table can't capture and reach the fixture
    // only through their argument.
    void (*spoil)(LevelLoaderTest&);
    const char* error;
};

class LevelLoaderFailureTest : public LevelLoaderTest, public testing::WithParamInterface<FailedLoad> {};

TEST_P(LevelLoaderFailureTest, UnloadsEverythingAndTellsTheListeners) {
    startRace();
    // Runs after the complete set-up, so the spoiled part is the only difference from a load that
    // works.
    GetParam().spoil(*this);
    EXPECT_FALSE(loader->loadRaceTrack());
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"failed"}));
    EXPECT_EQ(error(), GetParam().error);
    // A failure can come after part of the level is already in the graph, so the checks from here
    // on require that nothing of it remains, in the graph, the loader or the race.
    EXPECT_EQ(graph->getObjectCount(), 0u);
    EXPECT_EQ(graph->getRoot(), nullptr);
    EXPECT_EQ(loader->getTrackData(), nullptr);
    EXPECT_EQ(race->getTrackData(), nullptr);
    EXPECT_EQ(race->getLoadingRacer(), -1);
}

const FailedLoad kFailedLoads[] = {
    {"the second car's model is missing",
     [](LevelLoaderTest& t) { std::remove(t.path("cars/two.car").c_str()); }, "File cars/two.car not found!"},
    {"a racer without a driver", [](LevelLoaderTest& t) { t.race->setRacerDriver(1, nullptr); },
     "No driver for racer 1!"},
    {"a spawn index without a spawn point",
     [](LevelLoaderTest& t) {
         // Spawn points are named by racer index, so a level with a single one has nothing for
         // racer 1, who needs SP01.
         TrackOptions one;
         one.spawnPoints = 1;
         t.putFile(kLevel, text(trackLevel(one)));
     },
     "No spawn point SP01 for the car of racer 1 in level levels/harbour.lvl!"},
    {"a car model without a car", [](LevelLoaderTest& t) { t.drivers[1].car = 2; },
     "Car model cars/box.car has no car at its root!"},
    {"a car without a model", [](LevelLoaderTest& t) { t.drivers[1].car = 5; },
     "No car.6.model in pack 2 for racer 1!"},
    {"a reader without a car maker",
     [](LevelLoaderTest& t) {
         // Neither car model can be built now, yet the expected message names cars/two.car, racer
         // 1's model. A change in the order in which cars load would therefore break this row.
         GameNodeFactories noCar = GameNodeFactories::standard();
         noCar.install(GAME_NODE_CAR, nullptr);
         t.useFactories(noCar);
     },
     "No node class for game node type 2001 (record 1) in file cars/two.car!"},
    {"the level is missing", [](LevelLoaderTest& t) { std::remove(t.path(kLevel).c_str()); },
     "File levels/harbour.lvl not found!"},
    {"a level record without its file",
     [](LevelLoaderTest& t) {
         TrackOptions missing;
         // The record gives only the bare file name; the expected error shows it resolved below
         // the level's own directory.
         missing.extra = [](GraphFileWriter& w) { w.texture(70, "none.tga"); };
         t.putFile(kLevel, text(trackLevel(missing)));
     },
     "Unable to load texture levels/none.tga!"},
};

INSTANTIATE_TEST_SUITE_P(LevelLoader, LevelLoaderFailureTest, testing::ValuesIn(kFailedLoads),
                         [](const testing::TestParamInfo<FailedLoad>& info) {
                             std::string name;
                             // Test names can't hold spaces or punctuation, so only letters and
                             // digits stay: "a racer without a driver" becomes
                             // "aracerwithoutadriver". Two descriptions that differ only in other
                             // characters would clash.
                             for (const char* p = info.param.what; *p; ++p) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             }
                             return name;
                         });

TEST_F(LevelLoaderTest, ATrackNameOutsideTheGameDataIsRefused) {
    startRace();
    // The file really exists, so the refusal comes from the ".." in the name and not from a
    // missing file.
    putFile("secret.lvl", text(trackLevel()));
    EXPECT_FALSE(loader->loadLevel("levels/../secret.lvl"));
    EXPECT_EQ(error(), "File name levels/../secret.lvl is outside the game data!");
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"failed"}));
    EXPECT_EQ(graph->getObjectCount(), 0u);
}

TEST_F(LevelLoaderTest, ARaceThatCannotNameItsTrackEndsTheGame) {
    startRace();
    // The three steps fail at different stages, each with its own message: no track file for the
    // race, then a valid track with pack id 0, then a pack id that has no content pack.
    race->setTrack(0, 0);
    EXPECT_GAME_FATAL(loader->loadRaceTrack(), "Unable to identify track file! Please reinstall the game.");
    // Restores the valid track, so that the next failure comes from the reported pack id alone.
    race->setTrack(2, 0);
    race->packId = 0;
    EXPECT_GAME_FATAL(loader->loadRaceTrack(), "Unable to find track content! Please reinstall the game.");
    race->packId = 7;
    EXPECT_GAME_FATAL(loader->loadRaceTrack(),
                      "Unable to get track content pack! Please reinstall the game.");
}

TEST_F(LevelLoaderTest, TrackDataWithoutMemoryEndsTheGame) {
    startRace(new NoTrackDataLoader());
    EXPECT_GAME_FATAL(loader->loadRaceTrack(), "Unable to load level: levels/harbour.lvl");
}

TEST_F(LevelLoaderTest, AParticleDefinitionTheLevelNamesThatCannotBeLoadedEndsTheGame) {
    startRace();
    TrackOptions smoking;
    smoking.extra = [](GraphFileWriter& w) {
        w.geometry(70, 1, "smoke");
        GraphFileWriter::ParticleSystem smoke;
        // Hangs the particle system, record 71, from the geometry added just before as record 70.
        smoke.parent = 70;
        smoke.definition = "none.def";
        w.particleSystem(71, smoke);
    };
    putFile(kLevel, text(trackLevel(smoking)));
    // Unlike a missing texture, which only fails the load, a missing particle definition ends the
    // game. Its name is resolved below the level's directory too.
    EXPECT_GAME_FATAL(loader->loadRaceTrack(), "Cannot load levels/none.def");
}
