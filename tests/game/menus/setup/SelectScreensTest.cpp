// The car and track choices: paging over the content list, the dot rows and the centred name at
// their pixels, the car's model scene in the game graph with the race's managers set aside and
// put back, the unlocked-car mode, and the track's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/loader/TSeDefaultGraphLoader.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "game/app/data/ContentList.h"
#include "game/app/flow/GameState.h"
#include "game/menus/setup/CarSelectScreenImpl.h"
#include "game/menus/setup/QuickRaceScreen.h"
#include "game/menus/setup/TrackSelectScreen.h"
#include "tests/game/app/flow/GameAppTestSupport.h"
#include "tests/game/menus/MenusTestSupport.h"

using namespace menus_test;

namespace {

// One drawn dot: its position and whether it is lit. Tests compare whole rows of these.
struct Dot {
    int32_t x, y;
    bool lit;
};

// The dots drawn: lit dots are the 10 x 10 pictures, unlit ones the 8 x 8 ones.
std::vector<Dot> dotsDrawn(const tsc_test::FakeImageLog& log) {
    std::vector<Dot> dots;
    for (const tsc_test::FakeImageDraw& d : log.draws) {
        // The width alone tells the dots from the other pictures in the log, and the order of
        // drawing is kept. A test picture 8 or 10 pixels wide would be counted as a dot.
        const int32_t w = d.image->getWidth();
        if (w == 10 || w == 8)
            dots.push_back({d.x, d.y, w == 10});
    }
    return dots;
}

// Rows at (300, 100), (300, 120), (300, 140), four dots each, 12 right and 1 down apart.
std::vector<Dot> expectedDots(int32_t a, int32_t b, int32_t c) {
    std::vector<Dot> dots;
    // One value for each row gives the number of lit dots from the left. For 1, 4, 4 the first row
    // has (300, 100) lit and (312, 101), (324, 102), (336, 103) unlit, and the other two rows are
    // fully lit. The list runs row by row, so the screen has to draw in that order to compare
    // equal.
    const int32_t values[] = {a, b, c};
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t i = 0; i < 4; ++i) dots.push_back({300 + 12 * i, 100 + 20 * row + i, i < values[row]});
    return dots;
}

// EXPECT_EQ on two vectors of dots compares them element by element through this operator.
bool operator==(const Dot& a, const Dot& b) {
    return a.x == b.x && a.y == b.y && a.lit == b.lit;
}

// Puts a graph in the state a race would leave it in, with physics, collision and ticker of its
// own, so that tests can see what the car screen sets aside and puts back. The graph gets plain
// pointers to these; the fixture owns them, and the order in TearDown() follows from that.
class SelectScreenTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        ticker.reset(TSeGraphTicker::create());
        // Three car scenes, matching the three cars of the default content; they are in place
        // before startWorld() starts the game data.
        gameFiles = showroomScenes(3);
    }
    void TearDown() override {
        // The scene's objects go with the resource manager, before the graph.
        delete screen;
        screen = nullptr;
        // The graph lets go of the manager before it is destroyed, so it never holds a pointer to
        // a dead one. A test that failed early may have no graph.
        if (graph)
            graph->setResourceManager(nullptr);
        manager.reset();
        // The manager was given a plain pointer to this loader, so the loader is released after
        // it.
        graphLoader.reset();
        MenusTest::TearDown();
        // The graph was handed this ticker's address, so it must outlive the base class's
        // clean-up.
        ticker.reset();
    }
    // The race's managers in the graph and a resource manager with the engine's graph loader.
    void startWorld(const std::string& packKeys = carsAndTracks(),
                    const std::map<std::string, std::string>& layouts = {}) {
        start("", packKeys, layouts);
        manager.reset(new CountingResourceManager());
        // A failed ASSERT leaves only the function it stands in, which must return void; this is
        // why startWorld() returns nothing.
        ASSERT_TRUE(manager->init());
        graphLoader.reset(TSeDefaultGraphLoader::create(graph));
        ASSERT_TRUE(graphLoader);
        manager->setLoader(graphLoader.get());
        graph->setResourceManager(manager.get());
        // Physics and collision are members of the fixture, so their addresses stay fixed and a
        // test can check that exactly these came back.
        graph->setPhysicsManager(&physics);
        graph->setCollisionManager(&collision);
        graph->setTicker(ticker.get());
        list = menuContentList(gameData);
    }
    CarSelectScreenImpl* enterCars(bool unlocked = false, int32_t position = 0) {
        CarSelectScreenImpl* cars = CarSelectScreenImpl::create(&device, graph, nullptr, list);
        // The mode is set between creating and entering, so that the screen already enters on the
        // unlocked car.
        if (unlocked)
            cars->showUnlockedCar(position);
        return enter(cars);
    }
    TrackSelectScreen* enterTracks() { return enter(TrackSelectScreen::create(&device, graph, list)); }
    // The name of the car shown, from its model's root.
    std::string carShown(const CarSelectScreenImpl* cars) const {
        // A negative root means no model is loaded. That case, an absent group and a group without
        // a name all give "-", so a comparison fails with readable text and no string is built
        // from null.
        const TSeGraphGroup* car = cars->getCarRoot() >= 0 ? graph->getGroup(cars->getCarRoot()) : nullptr;
        return car && car->getName() ? car->getName() : "-";
    }

    std::unique_ptr<CountingResourceManager> manager;
    std::unique_ptr<TSeDefaultGraphLoader> graphLoader;
    app_test::RecordingPhysics physics;
    app_test::RecordingCollision collision;
    std::unique_ptr<TSeGraphTicker> ticker;
    ContentList* list = nullptr;
};

}  // namespace

TEST_F(SelectScreenTest, TheCarsModelSceneReplacesTheWorldUntilTheScreenIsLeft) {
    startWorld();
    RecordingRace* race = useRace();
    CarSelectScreenImpl* cars = enterCars();
    EXPECT_EQ(graph->getPhysicsManager(), nullptr);
    EXPECT_EQ(graph->getCollisionManager(), nullptr);
    ASSERT_NE(graph->getTicker(), nullptr);
    // Neither null nor the race's ticker: the model scene needs one to run, but must not advance
    // the race's.
    EXPECT_NE(graph->getTicker(), ticker.get()) << "a plain ticker of the screen's own";
    EXPECT_EQ(manager->loads, 1);
    EXPECT_EQ(carShown(cars), "car1");
    EXPECT_EQ(race->loadingRacer, 0);

    // The car hangs under the scene's root, without collisions or ticks; its shadow right under it,
    // lifted by the layout's 0.5.
    const int32_t root = cars->getCarRoot();
    ASSERT_GE(root, 0);
    TSeGraphGroup* car = graph->getGroup(root);
    EXPECT_EQ(car->getParentIndex(), graph->getRootIndex());
    EXPECT_FALSE(car->isCollidable());
    EXPECT_FALSE(car->isTicking());
    auto* shadow = static_cast<TSeGraphGroup*>(graph->findByName("Carshadow"));
    EXPECT_EQ(shadow->getParentIndex(), root);
    // raw() gives the fixed-point value with 16 fraction bits: 0.5 x 65536 = 32768 = 0x8000.
    EXPECT_EQ(shadow->getLocalMatrix()[13].raw(), 0x8000);
    const auto* camera = static_cast<TSeGraphCamera*>(graph->findByName("Camera"));
    EXPECT_EQ(camera->getViewport().x, 10);
    EXPECT_EQ(camera->getViewport().y, 20);
    EXPECT_EQ(camera->getViewport().width, 300);
    EXPECT_EQ(camera->getViewport().height, 200);

    // The scene's ticker runs every frame.
    TSeGraphTicker* own = graph->getTicker();
    // Running a frame must not put another ticker in the graph while the screen is up.
    cars->update();
    EXPECT_EQ(graph->getTicker(), own);

    // Leaving must restore the same three pointers startWorld() set and empty the graph, since
    // whatever runs next would otherwise find the showroom in it.
    cars->leave();
    EXPECT_EQ(graph->getPhysicsManager(), &physics);
    EXPECT_EQ(graph->getCollisionManager(), &collision);
    EXPECT_EQ(graph->getTicker(), ticker.get());
    EXPECT_EQ(graph->getObjectCount(), 0u) << "the model scene is unloaded";
    EXPECT_EQ(graph->getRootIndex(), -1);
}

TEST_F(SelectScreenTest, PagingShowsEachCarAsThePlayersCar) {
    startWorld();
    RecordingRace* race = useRace();
    DriverSettings* player = gameData->getOpponentRoster()->getSlot(0);
    player->packId = 1;
    player->car = 2;
    // The race's driver is set before the screen is entered, since the opening position is read
    // from it: car 2 opens the list at its last entry.
    race->drivers[0] = player;
    CarSelectScreenImpl* cars = enterCars();
    EXPECT_EQ(cars->getPosition(), 2) << "the race's car";
    struct Case {
        const char* how;
        int32_t position;
        const char* model;
    };
    // Positions count from 0 and model names from 1, so position 0 shows "car1". From position 2,
    // next wraps to 0 and previous wraps back to 2; the keys then repeat the same two steps.
    const Case cases[] = {
        {"next", 0, "car1"}, {"previous", 2, "car3"}, {"right", 0, "car1"}, {"left", 2, "car3"}};
    for (const Case& c : cases) {
        const std::string how = c.how;
        if (how == "right" || how == "left")
            press(how == "right" ? kRight : kLeft);  // "ok" holds the focus
        else
            activate(c.how);
        EXPECT_EQ(cars->getPosition(), c.position) << c.how;
        EXPECT_EQ(carShown(cars), c.model) << c.how;
        // The player's slot follows each page at once, without waiting for "ok".
        EXPECT_EQ(player->car, c.position) << c.how;
        EXPECT_EQ(race->getRacerDriver(0), player);
    }
    activate("ok");
    EXPECT_EQ(requested(), 60);
    // Without this the state requested by "ok" would still be pending and the check of the back
    // key would prove nothing.
    gameData->cancelRequest();
    press(kBack);
    EXPECT_EQ(requested(), 60) << "nothing to cancel: back goes on too";
}

TEST_F(SelectScreenTest, PagingToTheSameCarDoesNotLoadItAgain) {
    startWorld(carsAndTracks(1, 1));
    enterCars();
    EXPECT_EQ(manager->loads, 1);
    // With one car each of these steps lands on position 0 again. The count stays at the one load
    // made on entry.
    activate("next");
    activate("previous");
    press(kRight);
    EXPECT_EQ(manager->loads, 1) << "the same car is not loaded again";
}

TEST_F(SelectScreenTest, AnUnlockedCarIsShownAloneUnderItsTitle) {
    startWorld();
    CarSelectScreenImpl* cars = enterCars(true, 1);
    EXPECT_TRUE(cars->isUnlockedCarMode());
    EXPECT_EQ(cars->getPosition(), 1);
    for (const char* name : {"next", "previous"}) {
        EXPECT_FALSE(widget(name)->isVisible()) << name;
        EXPECT_FALSE(widget(name)->isEnabled()) << name;
    }
    EXPECT_STREQ(labelText("title"), "Won a car");
    // The hidden buttons are activated on purpose, and a key is pressed too: none of them may page
    // away from the unlocked car.
    activate("next");
    activate("previous");
    press(kRight);
    EXPECT_EQ(cars->getPosition(), 1);
    activate("ok");
    EXPECT_EQ(requested(), 60);
}

TEST_F(SelectScreenTest, ACarModelThatDoesNotLoadLeavesAUsableScreenAndATrace) {
    // The first car names a scene that is not among the test's files and the second one that is,
    // so one screen shows both the failed load and the recovery from it.
    startWorld("cars=2\ncar.1.name=car1\ncar.1.model=wheel.scene\ncar.2.name=car2\ncar.2.model=car2.scene\n");
    CarSelectScreenImpl* cars = enterCars();
    EXPECT_EQ(cars->getCarRoot(), -1);
    EXPECT_NE(trace().find("Cannot load car - error: File wheel.scene not found!"), std::string::npos) << trace();
    // Paging from position 0 to 1 must load the second model as usual, with nothing left over from
    // the failure.
    activate("next");
    EXPECT_EQ(cars->getPosition(), 1);
    EXPECT_GE(cars->getCarRoot(), 0);
    cars->paint();

    // Without a scene loader in the graph no model shows.
    delete screen;
    screen = nullptr;
    // The first screen is already deleted at this point, so its model went while its manager was
    // still in the graph. TearDown() keeps the same order.
    graph->setResourceManager(nullptr);
    cars = enterCars();
    EXPECT_EQ(cars->getCarRoot(), -1);
    EXPECT_NE(trace().find("Cannot load car - error: the game graph has no scene loader"), std::string::npos);
    cars->leave();
    // The race's ticker has to come back even when no model was ever loaded.
    EXPECT_EQ(graph->getTicker(), ticker.get());
}

TEST_F(SelectScreenTest, CarDotsAndTheCentredNameSitAtTheirPixels) {
    startWorld();
    CarSelectScreenImpl* cars = enterCars();
    // Forgets what was drawn before, so that the dots counted come from this one paint().
    builder.log.draws.clear();
    cars->paint();
    // Car 1: handling 1, top speed 4, acceleration 4.
    EXPECT_EQ(dotsDrawn(builder.log), expectedDots(1, 4, 4));
    // "Rocket", six 6-pixel cells, centred on x 200.
    EXPECT_EQ(widget("carname")->getX(), 200 - 18);
    EXPECT_STREQ(labelText("carname"), "Rocket");
}

TEST_F(SelectScreenTest, NameCentringCanBeSwitchedOff) {
    // The usual layout with one line added, so the switch is the only difference. The name then
    // stays at the layout's x of 200 and does not move to 182.
    startWorld(carsAndTracks(), {{"car.ini", testLayouts()["car.ini"] + "carname.disablecentering=1\n"}});
    enterCars();
    EXPECT_EQ(widget("carname")->getX(), 200) << "centring switched off";
}

TEST_F(SelectScreenTest, TheTrackShowsItsPictureDotsAndNameAndIsTheRacesTrack) {
    startWorld();
    RecordingRace* race = useRace();
    race->trackPack = 1;
    // Set before the screen is entered, which opens on the race's track.
    race->track = 1;
    TrackSelectScreen* tracks = enterTracks();
    EXPECT_EQ(tracks->getPosition(), 1);
    ASSERT_NE(tracks->getPicture(), nullptr);
    EXPECT_EQ(tracks->getPicture()->getWidth(), 24) << "pic2.tga";
    EXPECT_EQ(static_cast<tsc_test::FakeImage*>(tracks->getPicture())->flags, 4104u);
    // The recorded call reads pack/track, so this is pack 1, track 1. Entering hands the shown
    // track to the race again.
    EXPECT_EQ(race->calls.back(), "track 1/1");
    EXPECT_STREQ(labelText("trackname"), "track2");
    // "track2" has six cells like the car's name: 36 pixels wide, half of it 18, so the left edge
    // is at 182.
    EXPECT_EQ(widget("trackname")->getX(), 200 - 18);

    // The track's picture is logged by one recorder and the dots by another. Both are emptied, so
    // that only this paint() is counted.
    images.log.draws.clear();
    builder.log.draws.clear();
    tracks->paint();
    ASSERT_EQ(images.log.draws.size(), 1u);
    EXPECT_EQ(images.log.draws[0].x, 20);
    EXPECT_EQ(images.log.draws[0].y, 30);
    // Track 2: difficulty 2, length 2, stunts 3.
    EXPECT_EQ(dotsDrawn(builder.log), expectedDots(2, 2, 3));

    activate("previous");
    EXPECT_EQ(tracks->getPosition(), 0);
    // The test pictures differ in width, 24 for the second and 32 for the first, so the width
    // tells which one is loaded.
    EXPECT_EQ(tracks->getPicture()->getWidth(), 32) << "pic1.tga";
    EXPECT_EQ(race->calls.back(), "track 1/0");
    activate("ok");
    EXPECT_EQ(requested(), 60);
    tracks->leave();
    EXPECT_EQ(tracks->getPicture(), nullptr);
}

TEST_F(SelectScreenTest, OneTrackIsShownAgainWithItsPicture) {
    startWorld(carsAndTracks(1, 1));
    TrackSelectScreen* tracks = enterTracks();
    // Both steps below land on track 0 again, and each makes a new picture, hence two more. The
    // car screen differs here: it keeps a model that is already shown.
    const size_t made = images.created.size();
    activate("next");
    press(kLeft);
    EXPECT_EQ(tracks->getPosition(), 0);
    EXPECT_EQ(images.created.size(), made + 2) << "the picture is loaded again each time";
}

TEST_F(SelectScreenTest, ATrackWithoutAPictureIsTracedAndStaysUsable) {
    startWorld(carsAndTracks(3, 3));
    TrackSelectScreen* tracks = enterTracks();
    // From track 0 the step wraps to position 2. The trace counts from 1 and so names it track 3.
    activate("previous");
    EXPECT_EQ(tracks->getPosition(), 2);
    EXPECT_EQ(tracks->getPicture(), nullptr);
    EXPECT_NE(trace().find("Track 3 of content pack 1 has no picture that loads (pic3.tga)"),
              std::string::npos);
    // Painting must cope with a null picture, and the back key must still go on from here.
    tracks->paint();
    press(kBack);
    EXPECT_EQ(requested(), 60);
}
