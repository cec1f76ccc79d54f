// The race screen over a small level built in code, with a race mode whose end and pause the test
// decides and a player car whose controls record what the screen asks: the key and stylus
// tables, the states' effects, pause and resume with the audio, the cameras and the respawn fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/audio/xm/TScXmPlayer.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/core/shell/TScWinceShell.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/images/TScPcxLoader.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/graphics/layer2d/TScDevice2DImageManager.h"
#include "engine/graphics/layer2d/TScGraphicsResourceBuilder.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/render/TSeGraphMesh.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/flow/GameState.h"
#include "game/app/sound/SoundManager.h"
#include "game/race/car/CarControl.h"
#include "game/race/nodes/SkyNode.h"
#include "game/race/rules/RaceMessages.h"
#include "game/race/screen/RaceHud.h"
#include "game/race/screen/RaceResultLine.h"
#include "game/race/screen/RaceScreenImpl.h"
#include "game/race/screen/RaceView.h"
#include "game/race/track/TrackData.h"
#include "tests/engine/graphics/TScMesaTestSupport.h"
#include "tests/game/app/screens/MenuTestSupport.h"
#include "tests/game/race/RaceTestSupport.h"
#include "tools/lib/TgaWriter.h"

using race_test::FakeCar;
using race_test::fx;
using race_test::TrackBuilder;
using race_test::v3;

namespace {

// The pedals and steering as the screen leaves them.
class RecordingControl : public CarControl {
public:
    // The ticks do nothing, so the flags change only through the setters and the car is never
    // driven by them.
    void preTick(TSeGraphGroup*, int32_t) override {}
    void postTick(TSeGraphGroup*, int32_t) override {}
    Car* getCar() const override { return nullptr; }
    void resetSteering() override { ++steeringResets; }
    bool isLeft() const override { return left; }
    bool isRight() const override { return right; }
    bool isBraking() const override { return braking; }
    bool isAccelerating() const override { return accelerating; }
    bool isNitro() const override { return nitro; }
    void setLeft(bool on) override { left = on; }
    void setRight(bool on) override { right = on; }
    void setBraking(bool on) override { braking = on; }
    void setAccelerating(bool on) override { accelerating = on; }
    void setNitro(bool on) override { nitro = on; }
    void setAnalogSteering(TScFixed value) override { analog = value.raw(); }
    void addAnalogSteering(TScFixed) override {}
    // "a" accelerate, "b" brake, "n" nitro, "l" and "r" steering; "-" for none.
    std::string pedals() const {
        // The letters come in a fixed order, whatever order the keys were pressed in. Nitro
        // together with the accelerator therefore reads "an".
        std::string s = std::string(accelerating ? "a" : "") + (braking ? "b" : "") + (nitro ? "n" : "") +
                        (left ? "l" : "") + (right ? "r" : "");
        return s.empty() ? "-" : s;
    }
    bool left = false, right = false, braking = false, accelerating = false, nitro = false;
    int32_t analog = 0;
    int32_t steeringResets = 0;
};

// A race mode whose end and pause the test decides.
class TestRace : public RaceRules {
public:
    // The end of the race and the record places are plain fields, so a test sets them without
    // driving laps or filling tables.
    TestRace(RaceType type, TSeGraph* graph, bool pausable) : RaceRules(type, graph), pausable(pausable) {}
    bool isRaceOver() const override { return over; }
    int32_t getRecordPlace(RecordKind kind) const override { return recordPlaces[kind]; }
    // Indexed by RecordKind. -1 is no place and 0 is the top of the table.
    int32_t recordPlaces[3] = {-1, -1, -1};
    bool canPause() const override { return pausable; }
    // Counts the call without running the base class's start, so tests that need lap times start
    // the clock themselves.
    void start() override { ++starts; }
    // The base class still ends the race; the count shows how often the screen asked for it.
    bool end() override {
        ++ends;
        return RaceRules::end();
    }
    bool over = false;
    bool pausable;
    int32_t starts = 0;
    int32_t ends = 0;
};

// The layout of the screen's pedals and the HUD's buttons, panel areas and viewports.
const char* const kHudSettings =
    "printer:game.onscreen.printer = font.tga,1,0\n"
    "game.onscreen.printer.line.spacing = 12\n"
    "game.onscreen.use.screen.buttons = 1\n"
    "game.onscreen.accelerate = 540,380,100,100\n"
    "game.onscreen.nitro = 540,280,100,100\n"
    "game.onscreen.brake = 0,380,100,100\n"
    "t:game.onscreen.view = ,hud.view\n"
    "t:game.onscreen.pause = ,hud.pause\n"
    "game.onscreen.view.bounds = 10,10,60,20\n"
    "game.onscreen.pause.bounds = 570,10,60,20\n"
    "game.pause.continue.area = 200,200,240,30\n"
    "game.pause.exit.area = 200,260,240,30\n"
    "game.onscreen.incar.viewport = 0,40,640,360\n"
    "game.onscreen.outside.viewport = 0,0,640,400\n"
    "game.win.pattern = 4\n"
    "game.lose.pattern = 7\n";

// The two lap formats take the same arguments in opposite order. "res.lap" reads a number and then
// a text, while "res.badlap" would read the number as a text.
const char* const kHudTexts =
    "hud.view=View\nhud.pause=Pause\nhud.exit=Exit\nhud.continue=Go on\nhud.title=Paused\n"
    "hud.endtitle=Race over\nhud.endexit=Leave\nhud.endcontinue=Watch\n"
    "res.first=First\nres.second=Second\nres.lap=Lap %d: %s\nres.badlap=Lap %s: %d\nres.jump=Best jump %d\n"
    "res.total=Total\nres.points=Points\nres.laprecord=New lap record\nres.timerecord=New race record\n"
    "res.jumprecord=New jump record\nres.continue=Tap to go on\n"
    "hud.lap=Lap\nhud.total=Total\nhud.best=Best lap\nhud.laps=Laps\n";

// The time block and the points line with their labels.
const char* const kTimesSettings =
    "t:game.onscreen.lap.time = ,hud.lap\nt:game.onscreen.total.time = ,hud.total\n"
    "t:game.onscreen.best.lap.time = ,hud.best\nt:game.onscreen.lap.counter = ,hud.laps\n"
    "t:game.onscreen.points = ,res.points\ngame.onscreen.times.bounds = 4,2,0,0\n"
    "game.onscreen.points.bounds = 500,2,0,0\ngame.onscreen.values.spacing = 5\n";

// An arbitrary number that tells the state requested on leaving from others.
constexpr int32_t kNextState = 77;

class RaceScreenTest : public race_test::RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        // Pictures and printers come from stubs, so the names in the settings need no picture
        // files behind them. A name such as 640x100.tga gives the stub its size.
        TScResourceDatabase::setDefaultBuilder(&builder);
        // As the game's start-up: the numeric font is a PCX file.
        tscSetImageLoaderList(&loaders);
        TScPcxLoader::create();
    }
    // The screen leaves and goes first, while the race, the graph and the sound it uses still
    // exist.
    void TearDown() override {
        if (screen)
            screen->leave();
        delete screen;
        screen = nullptr;
        // The image manager is a member of this fixture, so the global context must not keep
        // pointing to it.
        TScCore::getContext()->imageManager = nullptr;
        tscDestroyImageLoaders();
        // The list head is a member as well, so it is detached once the loaders in it are
        // destroyed.
        tscSetImageLoaderList(nullptr);
        RaceTest::TearDown();
        track.reset();
        context.reset();
    }
    // The level with the player's car and one opponent, the race, and the screen entered.
    void build(RaceType type = RACE_QUICK, bool pausable = true, bool audio = false,
               const std::string& settings = "", int32_t racers = 2) {
        // A case's own settings come after the common ones and override a key given twice, which
        // is how a test turns the screen buttons off.
        startGame(audio, std::string(kHudSettings) + settings, "", kHudTexts);
        tscWinceState().screenWidth = 640;
        tscWinceState().screenHeight = 480;
        TScCore::getContext()->imageManager = &images;
        level = std::make_unique<TrackBuilder>(graph.get());
        level->minimalLevel();
        player = level->car(0, v3(2, 0, 2));
        opponent = level->car(1, v3(4, 0, 2));
        // Further racers are only cars on the track. Cameras are given to the player and the first
        // opponent alone.
        for (int32_t racer = 2; racer < racers; ++racer) level->car(racer, v3(4, 0, 2 + racer));
        // The player's car gets the recording control, so what the screen does with keys and
        // stylus can be read back from it.
        player->setController(&control);
        // withSky has to be set before build() is called, because the dome is placed while the
        // level is put together.
        if (withSky) {
            sky = level->place(SkyNode::create(graph.get(), level->takeIndex()), "SKY",
                               level->root->getIndex(), v3(0, 0, 0));
            TSeGraphGeometry* dome = TSeGraphGeometry::create(graph.get(), level->takeIndex());
            dome->addDrawable(TSeGraphMesh::create(graph.get(), level->takeIndex())->getIndex());
            graph->attach(sky->getIndex(), dome->getIndex());
        }
        for (FakeCar* car : {player, opponent}) {
            TSeGraphCamera* chase = TSeGraphCamera::create(graph.get(), level->takeIndex());
            // The chase camera hangs under the level's root and the cockpit camera under the car,
            // so only the latter moves with the car as its child.
            graph->attach(level->root->getIndex(), chase->getIndex());
            TSeGraphCamera* cockpit = TSeGraphCamera::create(graph.get(), level->takeIndex());
            graph->attach(car->getIndex(), cockpit->getIndex());
            car->chaseCamera = chase->getIndex();
            car->cockpitCamera = cockpit->getIndex();
        }
        level->settle();
        // The file's base name, "harbour", is what the result line later prints as the track.
        track.reset(TrackData::create(graph.get(), "levels/harbour.lvl"));
        ASSERT_NE(track, nullptr);
        race = own(new TestRace(type, graph.get(), pausable));
        // Three laps, which the "1/3" lap counter and the result tests rely on.
        ASSERT_TRUE(race->setupRacers(racers, 3));
        race->setTrack(2, 0);
        // The race has its track data before the screen is created and entered.
        race->setTrackData(track.get());
        context.reset(TSeRenderContext::create(graph.get(), &device));
        ASSERT_NE(context, nullptr);
        screen = RaceScreenImpl::create(&device, graph.get(), context.get(), nullptr);
        ASSERT_NE(screen, nullptr);
        // The next state and the demo delay are in place before enter(), which starts the race.
        screen->setNextState(kNextState);
        screen->setDemoEndDelay(3000);
        screen->enter();
    }
    // The simulation time over a pause and a resume.
    void checkPause(bool pausable) {
        // The first update runs the simulation up to the current tick, so that the difference
        // measured below holds only the time that passes from here.
        screen->update();
        const int32_t before = graph->getTime();
        screen->pause();
        EXPECT_TRUE(screen->getHud()->pausePanel);
        // A race that cannot pause still opens the panel, but its ticker goes on.
        EXPECT_EQ(ticker->isPaused(), pausable);
        advanceClock(400);
        screen->update();
        // 400 ms go by with the panel open. The paused race stands still and the other one runs
        // all of them.
        EXPECT_EQ(graph->getTime() - before, pausable ? 0 : 400);
        screen->resume();
        EXPECT_FALSE(ticker->isPaused());
        EXPECT_EQ(screen->getState(), RACE_SCREEN_RACING);
        EXPECT_FALSE(screen->getHud()->pausePanel);
        screen->update();
        EXPECT_EQ(graph->getTime() - before, pausable ? 0 : 400) << "the paused time is never run";
        advanceClock(80);
        screen->update();
        // Only the 80 ms after the resume are added: 0 + 80 for the paused race, 400 + 80 for the
        // one that ran on.
        EXPECT_EQ(graph->getTime() - before, pausable ? 80 : 480);
    }
    // A player set to an order reports the one before until the audio thread renders its first row.
    bool isAtOrder(int32_t order) const {
        // Both the order and the one before it are accepted, so the result does not depend on how
        // far the audio thread has come.
        const int32_t at = gameData->getSoundManager()->getMusicOrder();
        return at == order || at == order - 1;
    }
    void keyDown(int32_t key) { screen->onControlKeyDown(key); }
    void keyUp(int32_t key) { screen->onControlKeyUp(key); }
    // The active camera and where it draws.
    std::string camera() const {
        // The active camera is told by its node index, and its viewport follows as x, y, width and
        // height. "chase 0,0,640,400" is the outside view with the screen's bottom 80 rows left
        // free.
        const TSeGraphCamera* c = graph->getActiveCamera();
        if (!c)
            return "none";
        const TScRectangle& v = c->getViewport();
        const std::string which = c->getIndex() == player->chaseCamera     ? "chase"
                                  : c->getIndex() == player->cockpitCamera ? "cockpit"
                                                                           : "other";
        return which + " " + std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.width) +
               "," + std::to_string(v.height);
    }

    TScImageLoader* loaders = nullptr;
    menu_test::StubBuilder builder;
    tsc_test::FakeImageManager images;
    tsc_test::Fake2DDevice device;
    std::unique_ptr<TSeRenderContext> context;
    std::unique_ptr<TrackBuilder> level;
    std::unique_ptr<TrackData> track;
    RecordingControl control;
    // Set by build() and null before it, as are the race and the screen.
    FakeCar* player = nullptr;
    FakeCar* opponent = nullptr;
    TestRace* race = nullptr;
    RaceScreenImpl* screen = nullptr;
    // The sky dome's own render states (depth write off, depth test on, clamped wrap) in a row.
    bool drewSky() const {
        // The four entries must follow each other directly in the device's log. The same states
        // set apart from one another do not count as a sky.
        const std::vector<std::string> run = {"state 15=0", "state 13=1", "state 33=2", "state 34=2"};
        return std::search(device.log.begin(), device.log.end(), run.begin(), run.end()) != device.log.end();
    }
    // A sky dome in the level built next.
    bool withSky = false;
    // Stays null unless withSky was set.
    SkyNode* sky = nullptr;
};

}  // namespace

TEST_F(RaceScreenTest, EnteringStartsTheRaceAndResetsEveryCar) {
    build();
    EXPECT_EQ(race->starts, 1);
    EXPECT_EQ(player->raceResets, 1);
    EXPECT_EQ(opponent->raceResets, 1);
    EXPECT_EQ(screen->getState(), RACE_SCREEN_RACING);
    // Steering left over from before the race is cleared once on entry.
    EXPECT_EQ(control.steeringResets, 1);
    // The race reaches the cameras through the screen, which registers itself on entry.
    EXPECT_EQ(race->getCameraControl(), screen);
    // The chase camera circles the car until the start light switches.
    EXPECT_EQ(camera(), "chase 0,0,640,400");
    EXPECT_TRUE(player->orbit);
}

TEST_F(RaceScreenTest, EngineKeysInEachState) {
    struct Case {
        // Compared with the screen's state enum as a number. 4, which appears only as a result, is
        // leaving.
        int32_t state;  // 1 racing, 2 finished, 3 paused
        std::vector<std::pair<int32_t, bool>> keys;
        const char* pedals;
        int32_t stateAfter;
    };
    const int32_t L = TSC_KEY_LEFT, R = TSC_KEY_RIGHT, A = TSC_KEY_A, B = TSC_KEY_B, C = TSC_KEY_C,
                  X = TSC_KEY_EXTRA1;
    // Pausing acts on the release of the extra key. If the press paused, the release that follows
    // would resume at once and the case would end in state 1. While Start is held, Up does not
    // accelerate. In the finished state B still brakes, whereas the release of C or the extra key
    // leaves. In the paused state B leaves and the other two go on with the race.
    const Case cases[] = {
        {1, {{L, true}}, "l", 1},
        {1, {{L, true}, {L, false}, {R, true}}, "r", 1},
        {1, {{A, true}}, "a", 1},
        {1, {{A, true}, {A, false}}, "-", 1},
        {1, {{B, true}}, "b", 1},
        {1, {{B, true}, {B, false}}, "-", 1},
        {1, {{C, true}}, "an", 1},
        // Nitro holds the accelerator; the accelerate key holds it after the nitro.
        {1, {{C, true}, {A, true}, {A, false}}, "an", 1},
        {1, {{C, true}, {A, true}, {A, false}, {C, false}}, "-", 1},
        {1, {{A, true}, {C, true}, {C, false}}, "a", 1},
        {1, {{X, true}, {X, false}}, "-", 3},
        {1, {{TSC_KEY_START, true}, {TSC_KEY_UP, true}, {TSC_KEY_START, false}}, "-", 1},
        {2, {{B, true}, {B, false}}, "b", 2},
        {2, {{C, false}}, "-", 4},
        {2, {{X, false}}, "-", 4},
        {3, {{B, false}}, "-", 4},
        {3, {{C, false}}, "-", 1},
        {3, {{X, false}}, "-", 1},
        {3, {{L, true}, {L, false}}, "-", 3},
    };
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE("case of state " + std::to_string(c.state) + ", " + std::to_string(c.keys.size()) +
                     " keys");
        // The recording control outlives a case, so a pedal held at the end of one, like the "l"
        // of the first, would show up in the next.
        control.left = control.right = control.braking = control.accelerating = control.nitro = false;
        // A case that ended finished or leaving needs a fresh entry. Paused cases are resumed at
        // the end of the loop and do not come here.
        if (screen->getState() != RACE_SCREEN_RACING) {
            screen->leave();
            screen->enter();
        }
        ASSERT_EQ(screen->getState(), RACE_SCREEN_RACING);
        if (c.state == 2)
            screen->setState(RACE_SCREEN_FINISHED);
        else if (c.state == 3)
            screen->pause();
        ASSERT_EQ(screen->getState(), c.state);
        for (const auto& key : c.keys) {
            if (key.second)
                keyDown(key.first);
            else
                keyUp(key.first);
        }
        EXPECT_EQ(control.pedals(), std::string(c.pedals));
        EXPECT_EQ(screen->getState(), c.stateAfter);
        // Leaving must also ask the game for the state set in build(), not merely change the
        // screen's own state.
        if (c.stateAfter == 4) {
            EXPECT_EQ(gameData->getRequestedState(), kNextState);
        }
        if (screen->getState() == RACE_SCREEN_PAUSED)
            screen->resume();
    }
}

TEST_F(RaceScreenTest, StylusPedalsButtonsAndPanels) {
    build();
    struct Case {
        int32_t x, y;
        const char* held;  // while the stylus is down
    };
    // The pedal areas include their left and top edges but not the right and bottom ones. The
    // accelerator covers x 540 to 639 and y 380 to 479, so (639, 479) presses it and (640, 430)
    // nothing. The nitro area holds the accelerator along with the nitro.
    for (const Case& c : {Case{590, 430, "a"}, Case{590, 330, "an"}, Case{50, 430, "b"}, Case{320, 240, "-"},
                          Case{639, 479, "a"}, Case{640, 430, "-"}}) {
        screen->onPointerDown(c.x, c.y);
        EXPECT_EQ(control.pedals(), std::string(c.held)) << c.x << "," << c.y;
        // The release has to let go of every pedal the press took, for the nitro area both of
        // them.
        screen->onPointerUp(c.x, c.y);
        EXPECT_EQ(control.pedals(), "-") << "released at " << c.x << "," << c.y;
    }
    // Sliding from the brake onto the accelerator.
    screen->onPointerDown(50, 430);
    // A slide onto another pedal releases the first one. If it did not, the result would be "ab".
    screen->onPointerMove(590, 430);
    EXPECT_EQ(control.pedals(), "a");
    screen->onPointerUp(590, 430);

    // The view button toggles the camera; the pause button opens the panel.
    screen->onPointerUp(10, 10);
    // The button covers x 10 to 69 and y 10 to 29. Its first and last pixel each toggle the view,
    // which brings the camera back to the outside.
    EXPECT_EQ(screen->getCameraMode(), RaceScreenImpl::kCameraInCar);
    screen->onPointerUp(69, 29);
    EXPECT_EQ(screen->getCameraMode(), RaceScreenImpl::kCameraOutside);
    screen->onPointerUp(70, 10);
    EXPECT_EQ(screen->getCameraMode(), RaceScreenImpl::kCameraOutside) << "right of the button";
    screen->onPointerUp(600, 20);
    EXPECT_EQ(screen->getState(), RACE_SCREEN_PAUSED);
    EXPECT_TRUE(screen->getHud()->pausePanel);
    // This spot is the view button, but the open panel takes the tap, so nothing happens.
    screen->onPointerUp(10, 10);
    EXPECT_EQ(screen->getState(), RACE_SCREEN_PAUSED) << "outside both panel areas";
    // The top left pixel of the continue area.
    screen->onPointerUp(200, 200);
    EXPECT_EQ(screen->getState(), RACE_SCREEN_RACING);
    EXPECT_FALSE(screen->getHud()->pausePanel);
    screen->pause();
    // The last pixel of the exit area: 200 + 240 - 1 across and 260 + 30 - 1 down.
    screen->onPointerUp(439, 289);
    EXPECT_EQ(screen->getState(), RACE_SCREEN_LEAVING) << "the exit area";

    // Finished: a press and a release leave; a release alone needs a second tap.
    screen->leave();
    screen->enter();
    screen->setState(RACE_SCREEN_FINISHED);
    // A release without a press can come from a stylus that was already down when the race ended.
    // It must not skip the results, so only the second one leaves.
    screen->onPointerUp(320, 240);
    EXPECT_EQ(screen->getState(), RACE_SCREEN_FINISHED);
    screen->onPointerUp(320, 240);
    EXPECT_EQ(screen->getState(), RACE_SCREEN_LEAVING);
    screen->leave();
    screen->enter();
    screen->setState(RACE_SCREEN_FINISHED);
    // A whole tap, pressed and released after the finish, leaves at once.
    screen->onPointerDown(320, 240);
    screen->onPointerUp(320, 240);
    EXPECT_EQ(screen->getState(), RACE_SCREEN_LEAVING);
}

TEST_F(RaceScreenTest, WithoutScreenButtonsTheStylusNeverDrives) {
    build(RACE_QUICK, true, false, "game.onscreen.use.screen.buttons = 0\n");
    screen->onPointerDown(590, 430);
    EXPECT_EQ(control.pedals(), "-");
    // The accelerator is held by a key here, so a stylus release that cleared the pedals would
    // take it away.
    keyDown(TSC_KEY_A);
    screen->onPointerUp(320, 240);
    EXPECT_EQ(control.pedals(), "a") << "a release leaves the keys' pedals alone";
}

TEST_F(RaceScreenTest, TheFinishShowsResultsPlaysThePatternAndLeavingEndsTheRace) {
    build(RACE_QUICK, true, true);
    SoundManager* sound = gameData->getSoundManager();
    sound->loadMusic("music.all", false);
    // An update before the end shows that the screen finishes because of the race's state and not
    // by itself.
    screen->update();
    EXPECT_EQ(screen->getState(), RACE_SCREEN_RACING);
    race->over = true;
    // The cockpit view is chosen first, so that the finish has to switch to the chase camera for
    // the check below to hold.
    screen->setCameraMode(RaceScreenImpl::kCameraInCar, 0);
    screen->update();
    EXPECT_EQ(screen->getState(), RACE_SCREEN_FINISHED);
    RaceHud* hud = screen->getHud();
    EXPECT_TRUE(hud->results);
    // The results have the screen to themselves: every other part of the HUD named here is off.
    EXPECT_FALSE(hud->messages || hud->times || hud->buttons || hud->positions || hud->outsideNitro);
    EXPECT_EQ(camera(), "chase 0,0,640,480") << "the whole screen, circling the car";
    EXPECT_TRUE(player->orbit);
    // First place selects the win pattern, 4 in the settings. Any result that lost would use 7.
    EXPECT_EQ(race->getRacer(0).position, 1u);
    EXPECT_TRUE(sound->isMusicPlaying());
    EXPECT_TRUE(isAtOrder(4)) << "the win pattern";

    // Quitting ends the race once, hands both cars to the autopilot, stops the music and requests
    // the next state.
    screen->quit();
    EXPECT_EQ(screen->getState(), RACE_SCREEN_LEAVING);
    EXPECT_EQ(race->ends, 1);
    EXPECT_EQ(player->autopilots, 1);
    EXPECT_EQ(opponent->autopilots, 1);
    EXPECT_FALSE(sound->isMusicPlaying());
    EXPECT_EQ(gameData->getRequestedState(), kNextState);
}

TEST_F(RaceScreenTest, ADemoEndsOnAKeyATapOrAfterItsDelay) {
    build(RACE_DEMO);
    EXPECT_TRUE(screen->getHud()->demoText);
    EXPECT_FALSE(screen->getHud()->buttons);
    // A demo has no pedals to show, so its view takes the full 480 rows instead of 400.
    EXPECT_EQ(camera(), "chase 0,0,640,480");
    // Up stands for any key here: in a demo a press leaves instead of driving.
    keyDown(TSC_KEY_UP);
    EXPECT_EQ(screen->getState(), RACE_SCREEN_LEAVING);

    screen->leave();
    screen->enter();
    // The tap needs no button under it and no press before it.
    screen->onPointerUp(5, 5);
    EXPECT_EQ(screen->getState(), RACE_SCREEN_LEAVING);

    screen->leave();
    screen->enter();
    race->over = true;
    screen->update();
    EXPECT_EQ(screen->getState(), RACE_SCREEN_FINISHED);
    EXPECT_FALSE(screen->getHud()->results) << "a demo shows no results";
    // The delay of 3000 ms runs from the finish. At 2999 the screen still waits, and one more
    // millisecond ends it.
    advanceClock(2999);
    screen->update();
    EXPECT_EQ(screen->getState(), RACE_SCREEN_FINISHED);
    advanceClock(1);
    screen->update();
    EXPECT_EQ(screen->getState(), RACE_SCREEN_LEAVING);
}

TEST_F(RaceScreenTest, PauseStopsTheSimulationOfARaceThatCanPause) {
    build();
    // The race stands still under the panel and the paused time is not caught up afterwards.
    checkPause(true);
}

TEST_F(RaceScreenTest, AMultiplayerPauseOpensThePanelAndTheRaceRunsOn) {
    build(RACE_MULTIPLAYER, false);
    // The other players' races go on, so this one may not stop its simulation either.
    checkPause(false);
}

TEST_F(RaceScreenTest, ResumeBringsBackMusicWhoseChannelWasTaken) {
    build(RACE_QUICK, true, true);
    SoundManager* sound = gameData->getSoundManager();
    sound->loadMusic("music.all", false);
    // Order 3 is the place the music has to come back to after its channel is lost.
    sound->playMusic(3, 1, -1, -1);
    ASSERT_TRUE(TScAudio::isPlaying(sound->getMusicChannel()));
    // Kept so that later checks can ask what this very handle plays, even after the manager has
    // moved to another channel.
    const uint32_t channel = sound->getMusicChannel();

    screen->pause();
    screen->resume();
    EXPECT_EQ(sound->getMusicChannel(), channel) << "a pause without plays keeps the channel";
    EXPECT_TRUE(TScAudio::isPlaying(channel));

    screen->pause();
    // Effects started during the pause take the paused channels, the music's too: its handle
    // then plays an effect (told apart by its rate).
    const float musicRate = TScAudio::getBufferFrequency(sound->getMusicPlayer());
    // Up to 16 rounds of four effects fill the mixer until the old handle plays at another rate.
    // The bound stops the loop if that never happens, and the assertion below then fails.
    for (int i = 0; i < 16 && TScAudio::getFrequency(channel) == musicRate; ++i) {
        for (int32_t effect : {SFX_START_LIGHT_SHORT, SFX_START_LIGHT_LONG, SFX_CROWD_OOH, SFX_CROWD_GENERAL})
            sound->playEffect(effect, 0.0f, TScFixed::fromInt(1));
    }
    ASSERT_NE(TScAudio::getFrequency(channel), musicRate) << "the music's channel went to an effect";
    // The screen has to notice that the old handle no longer plays the music and start it again.
    screen->resume();
    EXPECT_TRUE(TScAudio::isPlaying(sound->getMusicChannel()));
    EXPECT_EQ(TScAudio::getFrequency(sound->getMusicChannel()), musicRate) << "the music plays again";
    EXPECT_TRUE(isAtOrder(3)) << "from the order it had";
}

TEST_F(RaceScreenTest, CamerasAndTheRespawnFade) {
    build();
    // The in-car viewport comes from the settings: 40 rows down and 360 high.
    screen->setCameraMode(RaceScreenImpl::kCameraInCar, 1);
    EXPECT_EQ(camera(), "cockpit 0,40,640,360");
    EXPECT_FALSE(player->isEnabled()) << "the car's body is not drawn in the car";
    EXPECT_FALSE(player->orbit);
    EXPECT_TRUE(screen->getHud()->cockpit);
    EXPECT_FALSE(screen->getHud()->outsideNitro);
    // Going back outside has to show the car's body again, and the chase camera follows it without
    // circling.
    screen->setCameraMode(RaceScreenImpl::kCameraOutside, 0);
    EXPECT_EQ(camera(), "chase 0,0,640,400");
    EXPECT_TRUE(player->isEnabled());
    EXPECT_FALSE(player->orbit);
    EXPECT_FALSE(screen->getHud()->cockpit);
    EXPECT_TRUE(screen->getHud()->outsideNitro);
    screen->setCameraMode(2, 1);
    EXPECT_EQ(screen->getCameraMode(), RaceScreenImpl::kCameraOutside) << "only two modes";

    struct Fade {
        int32_t since;
        int32_t opacity;
    };
    // The fade falls by one for every two milliseconds: 255 - 100 / 2 = 205. At 511 it reaches 0,
    // and from 512 on it is held there instead of going below.
    for (const Fade& f : {Fade{0, 255}, Fade{100, 205}, Fade{511, 0}, Fade{512, 0}, Fade{10000, 0}}) {
        // The fade is worked out from the time the car has been running, so setting that is enough
        // and no clock has to move.
        player->runningTime = f.since;
        EXPECT_EQ(screen->getFadeOpacity(), f.opacity) << f.since;
    }
}

TEST(RaceScreenImpl, AnalogueSteeringHasADeadZoneAndAFullLock) {
    // Values up to 2000 either way are the dead zone. Beyond it the steering grows from 0 without
    // a jump: (16000 - 2000) / 28000 = 0.5. Full lock comes at 30000, and larger values, -32768
    // among them, are held at 1 or -1.
    struct Case {
        int32_t stick;
        double steering;
    };
    for (const Case& c :
         {Case{0, 0}, Case{2000, 0}, Case{-2000, 0}, Case{2001, 1.0 / 28000}, Case{16000, 0.5},
          Case{-16000, -0.5}, Case{30000, 1}, Case{32767, 1}, Case{-32768, -1}}) {
        EXPECT_NEAR(RaceScreenImpl::analogSteering(c.stick).raw(), fx(c.steering).raw(), 1) << c.stick;
    }
}

// The HUD of the race screen's fixture, measured with a printer of 6-pixel cells.
class RaceHudTest : public RaceScreenTest {
protected:
    // The cast holds because the stub builder, which is the default one in this fixture, makes
    // cell printers.
    menu_test::CellPrinter* printer() const {
        return static_cast<menu_test::CellPrinter*>(
            gameData->getResourceStack()->getPrinter("game.onscreen.printer"));
    }
    void checkResults(const char* lapFormat);
    // Returns just the texts of one paint, each as "x,y text" in the order they were printed.
    // Earlier prints are dropped first.
    std::vector<std::string> paintedTexts() {
        printer()->prints.clear();
        screen->getHud()->paint();
        return printer()->prints;
    }
};

TEST_F(RaceHudTest, PrefixesMoveTheirLabelsAndSoftRightLabelsMeetTheEdge) {
    build(RACE_QUICK, true, false,
          "game.onscreen.view.prefix = [7]\ngame.pause.exit.prefix = >\nt:game.pause.exit = ,hud.exit\n"
          "game.pause.exit.pos = 300,260,0,0\ngame.pause.exit.softright = 1\n"
          "game.onscreen.pause.prefix =\n");
    const RaceHud* hud = screen->getHud();
    // "[7]" is 18 pixels: the view label moves right by it, the prefix takes its place.
    EXPECT_TRUE(hud->hasPrefix(RaceHud::PREFIX_VIEW));
    EXPECT_EQ(hud->getPrefixRect(RaceHud::PREFIX_VIEW).x, 10);
    EXPECT_EQ(hud->getViewBounds().x, 28);
    EXPECT_FALSE(hud->hasPrefix(RaceHud::PREFIX_PAUSE)) << "an empty prefix is none";
    EXPECT_EQ(hud->getPauseBounds().x, 570);
    // "Exit" is 24 pixels wide at the right edge; its prefix stays where the text was.
    EXPECT_EQ(hud->getPauseExitArea().x, 616);
    // Six pixels for each of the four letters, which is also why the area starts at 640 - 24 =
    // 616.
    EXPECT_EQ(hud->getPauseExitArea().width, 24);
    EXPECT_EQ(hud->getPauseExitPos().x, 616);
    // Only the text moves to the right edge. Its prefix keeps the position from the settings.
    EXPECT_EQ(hud->getPrefixRect(RaceHud::PREFIX_PAUSE_EXIT).x, 300);
    EXPECT_EQ(paintedTexts(), (std::vector<std::string>{"570,10 Pause", "10,10 [7]", "28,10 View"}));

    screen->pause();
    EXPECT_EQ(paintedTexts(), (std::vector<std::string>{"300,260 >", "616,260 Exit"}))
        << "the pause panel hides the buttons; its texts without a key are not printed";
}

TEST_F(RaceHudTest, TheViewButtonSoftRightAndHitTestEdges) {
    build(RACE_QUICK, true, false, "game.onscreen.view.softright = 1\n");
    const RaceHud* hud = screen->getHud();
    // "View" is 24 pixels wide, so its left edge is at 640 - 24. The position from the settings is
    // given up, and the area to tap moves along with the text.
    EXPECT_EQ(hud->getViewBounds().x, 616);
    EXPECT_EQ(hud->getViewBounds().width, 24);
    struct Case {
        int32_t x, y;
        bool inPause;
    };
    // Pause button 570,10 60 x 20.
    for (const Case& c : {Case{570, 10, true}, Case{629, 29, true}, Case{630, 10, false},
                          Case{570, 30, false}, Case{569, 10, false}, Case{570, 9, false}})
        EXPECT_EQ(hud->isInPauseButton(c.x, c.y), c.inPause) << c.x << "," << c.y;
    // 439 is the last column of an area that starts at 200 and is 240 wide, so 440 is already
    // outside.
    EXPECT_TRUE(hud->isInContinueArea(439, 229));
    EXPECT_FALSE(hud->isInContinueArea(440, 229));
    EXPECT_TRUE(hud->isInExitArea(200, 260));
    EXPECT_FALSE(hud->isInExitArea(200, 290));
}

TEST_F(RaceHudTest, ThePlaceIndexCountsCarsAheadAndStaysWithinThreePictures) {
    build(RACE_QUICK, true, false, "", 4);
    struct Case {
        std::vector<double> progress;  // racers 0..3
        int32_t index;
    };
    // Only cars strictly ahead count, so four equal cars give index 0. Three cars ahead would be
    // index 3, but there are pictures for three places, so the index stops at 2.
    for (const Case& c :
         {Case{{0.5, 0.1, 0.2, 0.3}, 0}, Case{{0.5, 0.6, 0.2, 0.3}, 1}, Case{{0.5, 0.5, 0.5, 0.5}, 0},
          Case{{0.5, 0.6, 0.7, 0.3}, 2}, Case{{0.1, 0.6, 0.7, 0.8}, 2}}) {
        for (int32_t racer = 0; racer < 4; ++racer)
            static_cast<FakeCar*>(track->getCar(racer))->progress =
                fx(c.progress[static_cast<size_t>(racer)]);
        EXPECT_EQ(screen->getHud()->getPlaceIndex(), c.index) << ::testing::PrintToString(c.progress);
    }
}

TEST_F(RaceHudTest, MessagesAreCentredRowsThatStopAtTheFirstEmptySlot) {
    build();
    // With the buttons off, only the messages print, and the expected list needs no other texts.
    screen->getHud()->buttons = false;
    race->showMessage(RACE_MESSAGE_GENERAL, 1000, "Lap 2/3");
    race->showMessage(RACE_MESSAGE_WRONG_WAY, 3000, "Wrong way");
    std::vector<std::string> expected;
    // Rows from 480 / 2 - 2 x 12, centred on the in-car viewport's middle (320).
    int32_t y = 216;
    // The expected rows are taken from the race itself, so this checks their layout and not the
    // order in which the race puts its messages.
    for (int32_t slot = 0; slot < RaceHud::kMessageSlots; ++slot) {
        const char* text = race->getMessage(slot);
        if (!text)
            break;
        // Half of a six-pixel cell per letter puts the text's middle at 320: "Lap 2/3" has 7
        // letters and starts at 320 - 21 = 299.
        expected.push_back(std::to_string(320 - static_cast<int32_t>(std::strlen(text)) * 3) + "," +
                           std::to_string(y) + " " + text);
        y += 12;
    }
    // Without this, two empty lists would pass.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(paintedTexts(), expected);
    screen->getHud()->messages = false;
    EXPECT_TRUE(paintedTexts().empty());
}

TEST_F(RaceHudTest, ARaceThatCannotPauseShowsTheEndRacePanel) {
    build(RACE_MULTIPLAYER, false, false,
          "t:game.endrace.title = ,hud.endtitle\ngame.endrace.title.pos = 320,100,0,0\n"
          "t:game.endrace.exit = ,hud.endexit\ngame.endrace.exit.pos = 200,260,0,0\n"
          "t:game.endrace.continue = ,hud.endcontinue\ngame.endrace.continue.pos = 200,200,0,0\n");
    EXPECT_EQ(paintedTexts(), (std::vector<std::string>{"10,10 View"})) << "no pause button";
    // The button is not shown, yet a tap on its place still opens the panel, here with the
    // end-race texts.
    screen->onPointerUp(600, 20);
    EXPECT_EQ(screen->getState(), RACE_SCREEN_PAUSED);
    // The title is centred on its position: "Race over" is 54 pixels wide, so it starts at 320 -
    // 27 = 293. The other two start at theirs.
    EXPECT_EQ(paintedTexts(),
              (std::vector<std::string>{"293,100 Race over", "200,260 Leave", "200,200 Watch"}));
}

// The race's result line over the screen fixture's race.
class RaceResultLineTest : public RaceScreenTest {};

TEST_F(RaceResultLineTest, TypeTrackAndEachRacersOutcome) {
    build();
    race->startClock(1000);
    // Lap times of 30000, 30000 and 31000 from the start at 1000 make a total of 91000 and a best
    // lap of 30000 for racer 1.
    for (int32_t t : {31000, 61000, 92000}) race->lapCompleted(t, 1);
    race->addPoints(0, 250);
    race->wreckCar(0);
    char line[256];
    // Positions are read from the race, since this test is about the line's format and not about
    // the ranking.
    const std::string positions[2] = {std::to_string(race->getRacer(0).position),
                                      std::to_string(race->getRacer(1).position)};
    // Each racer's part holds position, total time, best lap, points and a wrecked flag. Racer 0
    // never finished a lap, so both of its times are 0.
    const std::string expected = "race type=0 track=harbour racers=2 r0=" + positions[0] +
                                 ",0,0,250,1 r1=" + positions[1] + ",91000,30000," +
                                 std::to_string(race->getRacer(1).totalPoints) + ",0\n";
    // The return value counts the characters without the closing zero, as snprintf does.
    EXPECT_EQ(formatRaceResultLine(*race, line, sizeof line), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(std::string(line), expected);

    // A short buffer keeps what fits and tells the whole length.
    char shortLine[20];
    EXPECT_EQ(formatRaceResultLine(*race, shortLine, sizeof shortLine),
              static_cast<int32_t>(expected.size()));
    // 20 bytes hold 19 characters and the closing zero.
    EXPECT_EQ(std::string(shortLine), expected.substr(0, 19));

    // Leaving the race writes it once to the standard output.
    ::testing::internal::CaptureStdout();
    screen->quit();
    // The second leaving state must not write the line again.
    screen->setState(RACE_SCREEN_LEAVING_TOO);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
}

// The results of a three-lap race the player won, with the lap format of that text key.
void RaceHudTest::checkResults(const char* lapFormat) {
    // The panel starts at 100,60 and its rows are 20 pixels apart. The title's row is followed by
    // a wider gap, so the laps begin at y 100.
    const std::string results =
        "game.onscreen.results.pos = 100,60,20,0\nt:game.raceover.1 = ,res.first\nt:game.raceover.2 = "
        ",res.second\n"
        "t:game.results.beststuntjump = ,res.jump\nt:game.results.total = ,res.total\n"
        "t:game.onscreen.points = ,res.points\nt:game.results.new.lap.record = ,res.laprecord\n"
        "t:game.results.new.totaltime.record = ,res.timerecord\n"
        "t:game.results.new.stuntjump.record = ,res.jumprecord\nt:game.results.continue = ,res.continue\n";
    build(RACE_QUICK, true, false, results + "t:game.results.lap = ," + lapFormat + "\n");
    race->startClock(1000);
    for (int32_t t : {31000, 61000, 92000}) race->lapCompleted(t, 0);
    // The best lap would take the second place of its table, the race time the first.
    race->recordPlaces[RECORD_BEST_LAP] = 1;
    // Index 0 is a new record and gets a row. The best lap's index 1 is a place in the table but
    // no record, so the panel says nothing about it.
    race->recordPlaces[RECORD_RACE_TIME] = 0;
    ASSERT_EQ(race->getRacer(0).position, 1u);
    RaceHud* hud = screen->getHud();
    // Only the results are left on, so every printed text belongs to the panel.
    hud->buttons = hud->messages = false;
    hud->results = true;
    // A format reading other arguments than a number and a text prints as its bare key.
    const bool good = std::string(lapFormat) == "res.lap";
    const std::string lap = good ? "Lap " : "res.badlap";
    // The title and the closing line are centred on 320: "First" is 30 pixels wide and starts at
    // 305, "Tap to go on" is 72 wide and starts at 284. The rows between them start at the panel's
    // left edge. Times read minutes, seconds and hundredths, so 91000 ms is 01:31:00.
    const std::vector<std::string> expected = {
        "305,60 First",
        "100,100 " + (good ? lap + "1: 00:30:00" : lap),
        "100,120 " + (good ? lap + "2: 00:30:00" : lap),
        "100,140 " + (good ? lap + "3: 00:31:00" : lap),
        "100,160 Total 01:31:00",
        "100,180 Points " + std::to_string(race->getRacer(0).totalPoints),
        "100,200 Best jump 0",
        "100,220 New race record",
        "284,260 Tap to go on",
    };
    EXPECT_EQ(paintedTexts(), expected);
}

TEST_F(RaceHudTest, TheResultsPanelListsLapsTotalPointsJumpAndFirstPlaceRecords) {
    checkResults("res.lap");
}

TEST_F(RaceHudTest, AResultsLapFormatOfOtherConversionsIsNotUsed) {
    // Handing a number to a %s would read it as a pointer, so the conversions are checked before
    // the format is used and the bare key is printed in its place.
    checkResults("res.badlap");
}

TEST(RaceHud, WheelPictureThresholdsAndNeedleEnds) {
    // Four limits, used on both sides, part the steering into nine pictures: 0 to 3 for left, 4
    // for the middle and 5 to 8 for right.
    const TScFixed limits[4] = {fx(0.1), fx(0.2), fx(0.3), fx(0.4)};
    struct Case {
        double steering;
        int32_t picture;
    };
    // The limits are not symmetric at their exact values. On the right a limit belongs to the next
    // picture, so 0.1 gives 5, while on the left -0.1 still gives the middle picture and -0.4
    // gives 1.
    for (const Case& c :
         {Case{-0.5, 0}, Case{-0.4, 1}, Case{-0.35, 1}, Case{-0.25, 2}, Case{-0.15, 3}, Case{-0.1, 4},
          Case{0, 4}, Case{0.1, 5}, Case{0.25, 6}, Case{0.3, 7}, Case{0.4, 8}, Case{1, 8}}) {
        EXPECT_EQ(RaceHud::wheelPictureIndex(fx(c.steering), limits), c.picture) << c.steering;
    }
    float x = 0, y = 0;
    // Angle 0 points right: 100 + 20 = 120. A quarter turn goes against the screen's downward y,
    // so the needle ends at 50 - 20 = 30.
    RaceHud::needleEnd(100, 50, 20, 0.0f, x, y);
    EXPECT_NEAR(x, 120, 1e-4);
    EXPECT_NEAR(y, 50, 1e-4);
    RaceHud::needleEnd(100, 50, 20, 1.5707963f, x, y);
    EXPECT_NEAR(x, 100, 1e-4);
    EXPECT_NEAR(y, 30, 1e-4) << "up the screen";
}

TEST_F(RaceHudTest, TheCockpitDrawsItsFrameLampNeedlesAndWheel) {
    build(RACE_QUICK, true, false,
          "image:game.onscreen.cockpit.bottom = 640x100.tga\ngame.onscreen.cockpit.bottom.pos = 0,380,0,0\n"
          "image:game.onscreen.cockpit.light = 12x12.tga\ngame.onscreen.nitro.light = 300,400,0,0\n"
          "image:game.onscreen.wheel.middle = 64x64.tga\nimage:game.onscreen.wheel.right.1 = 65x64.tga\n"
          "game.onscreen.wheel.area = 288,400,64,64\ngame.onscreen.wheel.limit.1 = 0.1\n"
          "game.onscreen.wheel.limit.2 = 0.2\ngame.onscreen.wheel.limit.3 = 0.3\n"
          "game.onscreen.wheel.limit.4 = 0.4\n"
          "game.onscreen.nitro.meter.start = -90\ngame.onscreen.nitro.meter.range = 180\n"
          "game.onscreen.velocity.meter.start = 0\ngame.onscreen.velocity.meter.range = 90\n");
    // The frame, the needles and the wheel belong to the cockpit view. The outside view would draw
    // none of them.
    screen->setCameraMode(RaceScreenImpl::kCameraInCar, 0);
    RaceHud* hud = screen->getHud();
    hud->buttons = false;
    player->nitroAmount = fx(0.5);
    player->nitroCharge = fx(1);
    // 0.045 x (10 + 10) = 0.9 rad, within the 90 degree range; smoothed to a fifth in the first frame.
    player->rearSpin = fx(10);
    player->steering = fx(0.3);
    // A value other than the one the frame uses, so that putting it back can be told from leaving
    // it alone.
    device.setRenderState(RS_ALPHA_FUNC, CMP_GREATER);
    // Both logs are emptied after the set-up, so they hold this one paint only.
    device.log.clear();
    builder.log.draws.clear();
    hud->paint();
    // The frame passes every alpha for its pictures and needles; the test comes back.
    EXPECT_NE(std::find(device.log.begin(), device.log.end(), "state 38=8"), device.log.end());
    EXPECT_EQ(device.state(RS_ALPHA_FUNC), CMP_GREATER);
    // Nitro: 90 degrees less half of 180; speed: 0 less 0.2 x 0.9.
    EXPECT_NEAR(hud->getNitroAngle(), 0.0f, 1e-3);
    // Negative because the needle turns clockwise as the speed grows: a fifth of 0.9 is 0.18.
    EXPECT_NEAR(hud->getSpeedAngle(), -0.18f, 1e-3);
    // The smoothed steering 0.12 picks the first right picture (65 wide); no lamp without nitro.
    std::vector<std::string> drawn;
    for (const tsc_test::FakeImageDraw& d : builder.log.draws)
        drawn.push_back(std::to_string(d.image->getWidth()) + "@" + std::to_string(d.x) + "," +
                        std::to_string(d.y));
    // The frame comes before the wheel, so the wheel lies over it. The lamp's 12-pixel picture is
    // missing because the nitro is charged but not in use.
    EXPECT_EQ(drawn, (std::vector<std::string>{"640@0,380", "65@288,400"}));
}

TEST_F(RaceScreenTest, TheViewTakesTheLevelsSkyOutOfTheTreeAndDrawsIt) {
    withSky = true;
    build();
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(screen->getView()->getSkyNode(), sky);
    // If the sky stayed in the tree, the graph's own drawing would draw it as well.
    EXPECT_EQ(sky->getParentGroup(), nullptr) << "only the view draws it";
    EXPECT_EQ(screen->getView()->getBackdrop(), nullptr);
    // The log is emptied so that states set while the screen was entered cannot pass for the
    // sky's.
    device.log.clear();
    screen->paint();
    EXPECT_TRUE(drewSky());
}

TEST_F(RaceScreenTest, WithoutSkyOrBackdropOnlyTheGraphIsDrawn) {
    build();
    EXPECT_EQ(screen->getView()->getSkyNode(), nullptr);
    EXPECT_EQ(screen->getView()->getBackdrop(), nullptr) << "the track names no backdrop";
    device.log.clear();
    screen->paint();
    // Also shows that the run of states looked for does not come from the ordinary drawing of the
    // graph.
    EXPECT_FALSE(drewSky());
}

TEST(RaceHud, TheDamageMeterShowsTheLowerRowsOfTheDamageDone) {
    struct Case {
        double condition;
        int32_t y, height;
    };
    // A 10 x 40 meter: intact shows nothing, wrecked all of it.
    for (const Case& c : {Case{1, 40, 0}, Case{0.75, 30, 10}, Case{0.5, 20, 20}, Case{0, 0, 40},
                          Case{-0.5, 0, 40}, Case{1.5, 40, 0}}) {
        // The height is the damage times 40 and y is what remains above it: a condition of 0.75
        // leaves 10 rows from y 30. Conditions outside 0 to 1 are held at the ends, so the
        // rectangle never leaves the picture.
        const TScRectangle r = RaceHud::damageMeterSource(10, 40, fx(c.condition));
        EXPECT_EQ(r.x, 0) << c.condition;
        EXPECT_EQ(r.width, 10) << c.condition;
        EXPECT_EQ(r.y, c.y) << c.condition;
        EXPECT_EQ(r.height, c.height) << c.condition;
    }
}

TEST_F(RaceHudTest, TheDamageMeterDrawsMovedDownByItsHiddenRows) {
    build(RACE_QUICK, true, false,
          "image:game.onscreen.damage.meter = 10x40.tga\ngame.onscreen.damage.meter.pos = 600,100,0,0\n");
    RaceHud* hud = screen->getHud();
    hud->buttons = false;
    player->condition = fx(0.75);
    builder.log.draws.clear();
    hud->paint();
    ASSERT_EQ(builder.log.draws.size(), 1u);
    EXPECT_EQ(builder.log.draws[0].x, 600);
    // Thirty of the forty rows are hidden, so the visible part starts at 100 + 30 and the meter
    // seems to fill from the bottom.
    EXPECT_EQ(builder.log.draws[0].y, 130);
    player->condition = fx(1);
    builder.log.draws.clear();
    hud->paint();
    EXPECT_TRUE(builder.log.draws.empty()) << "an intact car shows no meter";
}

TEST_F(RaceScreenTest, APeerLeavingFinishesTheRaceAndAnAbortLeavesForItsState) {
    build(RACE_MULTIPLAYER, false);
    // Reason 1 finishes the race on this side without ending it, so the count of ends stays 0.
    screen->onPeerLeft(1);
    EXPECT_EQ(screen->getState(), RACE_SCREEN_FINISHED);
    EXPECT_EQ(race->ends, 0);
    screen->leave();
    screen->enter();
    // Reason 2 ends the race and asks for the abort state in place of the usual next state. The
    // screen itself only goes to finished.
    screen->onPeerLeft(2);
    EXPECT_EQ(race->ends, 1);
    EXPECT_EQ(gameData->getRequestedState(), STATE_MP_RACE_ABORTED);
    EXPECT_EQ(screen->getState(), RACE_SCREEN_FINISHED);
}

namespace {

// One digit quad of a triangle-list draw: its top-left in pixels and its texture origin in
// sixteenths of the font.
struct DigitQuad {
    int32_t x, y;
    // A cell is four sixteenths wide, so column and row of the font's 4 x 4 grid are these values
    // divided by 4.
    int32_t u16, v16;
    bool operator==(const DigitQuad& o) const { return x == o.x && y == o.y && u16 == o.u16 && v16 == o.v16; }
};

// Lets a failed comparison print the quads in readable form.
std::ostream& operator<<(std::ostream& out, const DigitQuad& q) {
    return out << "(" << q.x << "," << q.y << " cell " << q.u16 << "," << q.v16 << ")";
}

// Turns a recorded draw back into quads, using the first vertex of every six as the quad's top
// left corner.
std::vector<DigitQuad> digitQuads(const tsc_test::DrawRecord& draw) {
    std::vector<DigitQuad> quads;
    // Positions are in 1/256 pixel, texture coordinates 16.16.
    for (size_t q = 0; q + 6 <= draw.vertices.size(); q += 6) {
        // Adding 0x8000 before the shift rounds to the nearest sixteenth: a quarter is 0x4000,
        // times 16 is 0x40000, which gives 4.
        quads.push_back({draw.positions[3 * q] / 256, draw.positions[3 * q + 1] / 256,
                         (draw.texCoords[2 * q] * 16 + 0x8000) >> 16,
                         (draw.texCoords[2 * q + 1] * 16 + 0x8000) >> 16});
    }
    return quads;
}

}  // namespace

// "62:03:45": digits 15 pixels apart, a colon 6 pixels left of the pen and 12 on; the font's 16-pixel
// cells are a quarter of its 64 pixels, cell n at column n mod 4 and row n / 4.
TEST_F(RaceHudTest, TheDigitsOfARaceTimeAreCellsOfTheNumericFont) {
    build();
    RaceHud* hud = screen->getHud();
    device.draws.clear();
    hud->beginDigits();
    // beginDigits() binds the font, so the texture current on the device now is the one the draw
    // must use.
    TScTexture* font = device.texture;
    ASSERT_NE(font, nullptr);
    hud->drawDigits("62:03:45", 100, 50);
    EXPECT_TRUE(device.draws.empty()) << "drawn only when flushed";
    hud->flushDigits();
    ASSERT_EQ(device.draws.size(), 1u);
    const tsc_test::DrawRecord& draw = device.draws[0];
    EXPECT_EQ(draw.primitive, PRIM_TRIANGLES);
    // Eight characters of two triangles each: 8 x 6 vertices.
    EXPECT_EQ(draw.count, 48);
    EXPECT_EQ(draw.texture, font);
    // '6' is cell 6, column 2 of row 1, hence 8,4. The pen is at 130 after "62", so the colon goes
    // to 124 and the next digit to 124 + 12 = 136. The colon uses cell 11. Every quad lies one
    // pixel above the given y of 50.
    const std::vector<DigitQuad> expected = {{100, 49, 8, 4}, {115, 49, 8, 0},  {124, 49, 12, 8},
                                             {136, 49, 0, 0}, {151, 49, 12, 0}, {160, 49, 12, 8},
                                             {172, 49, 0, 4}, {187, 49, 4, 4}};
    EXPECT_EQ(digitQuads(draw), expected);
    // Each quad spans one cell: 16 pixels and a quarter of the font both ways, in white.
    EXPECT_EQ(draw.positions[3 * 4] - draw.positions[0], 16 * 256);
    // Vertex 4 is the corner opposite to vertex 0, so the differences are the quad's full size.
    EXPECT_EQ(draw.positions[3 * 4 + 1] - draw.positions[1], 16 * 256);
    EXPECT_EQ(draw.texCoords[2 * 4] - draw.texCoords[0], 0x4000);
    for (uint32_t c : draw.colours) ASSERT_EQ(c, 0xFFFFFFFFu);
    // Anything else takes the cell of its low four bits: 'A' (0x41) is cell 1.
    EXPECT_EQ(RaceHud::digitCell('A'), 1);
    // The slash has a cell of its own, since its low four bits would give 15.
    EXPECT_EQ(RaceHud::digitCell('/'), 10);
}

TEST_F(RaceHudTest, TheDigitBatchIsDrawnEachTimeItHoldsAHundredTriangles) {
    build();
    RaceHud* hud = screen->getHud();
    struct Case {
        int32_t digits;
        std::vector<int32_t> counts;  // vertices of each draw, the flush's last
    };
    // 50 digits are 100 triangles or 300 vertices. Exactly 50 give one draw, so the flush adds no
    // empty one, and the 51st digit goes into a new batch of 6 vertices.
    for (const Case& c : {Case{49, {294}}, Case{50, {300}}, Case{51, {300, 6}}, Case{101, {300, 300, 6}}}) {
        device.draws.clear();
        hud->beginDigits();
        hud->drawDigits(std::string(static_cast<size_t>(c.digits), '7').c_str(), 0, 20);
        hud->flushDigits();
        std::vector<int32_t> counts;
        for (const tsc_test::DrawRecord& d : device.draws) counts.push_back(d.count);
        EXPECT_EQ(counts, c.counts) << c.digits;
    }
}

// The values start right of the widest label's column: times x + "Best lap" (8 cells of 6) + the
// spacing; the points right of their label. The device's matrices, buffers and states come back.
TEST_F(RaceHudTest, TimesAndPointsAreDrawnAsDigitsBesideTheirLabels) {
    build(RACE_QUICK, true, false, kTimesSettings);
    RaceHud* hud = screen->getHud();
    // What is left on is the times and the points, so that the last draw recorded is the digit
    // batch.
    hud->buttons = hud->cockpit = hud->damage = hud->messages = false;
    TScMatrix4 projection;
    projection.setIdentity();
    // A scale no HUD would set, so an unrestored projection shows in the check at the end. The
    // filter and the cull mode below are set for the same reason.
    projection[0] = TScFixed::fromInt(3);
    device.setMatrix(MATRIX_PROJECTION, projection);
    device.setRenderState(RS_MAG_FILTER, 0);
    device.setRenderState(RS_CULL_MODE, CULL_CW);
    device.draws.clear();
    hud->paint();
    ASSERT_FALSE(device.draws.empty());
    const tsc_test::DrawRecord& draw = device.draws.back();
    const std::vector<DigitQuad> quads = digitQuads(draw);
    // Three times of eight characters, "1/3" and the points "0".
    ASSERT_EQ(quads.size(), 28u);
    // The left edge of the times, the width of the widest label and the spacing: 57.
    const int32_t x = 4 + 48 + 5;
    // The three times have eight characters each, so quads 0, 8 and 16 start their rows, and quad
    // 24 is the first character of the lap counter.
    for (int32_t row = 0; row < 4; ++row) {
        EXPECT_EQ(quads[8 * row].x, x) << row;
        EXPECT_EQ(quads[8 * row].y, 2 + 12 * row - 1) << row;
    }
    // The second character of "1/3", 15 pixels on and in the fourth row: 2 + 3 x 12 - 1 = 37.
    EXPECT_EQ(quads[25], (DigitQuad{x + 15, 25 + 12, 8, 8})) << "the lap counter's slash";
    // The label starts at 500, "Points" is 36 pixels wide and the spacing is 5, which puts the
    // single zero at 541.
    EXPECT_EQ(quads[27], (DigitQuad{500 + 5 + 36, 1, 0, 0})) << "the points";
    // Orthographic over the screen in 1/256 pixel: x 640 maps to 1.
    // 2 / 2.5 and -2 / 1.875: the screen is 2.5 by 1.875 units, y down.
    EXPECT_NEAR(draw.projection[0].raw(), 52429, 2);
    // -2 / 1.875 in 16.16 is -69905. The tolerance of 2 allows for fixed-point rounding.
    EXPECT_NEAR(draw.projection[5].raw(), -69905, 2);
    EXPECT_EQ(device.projection[0].raw(), TScFixed::fromInt(3).raw());
    EXPECT_EQ(device.state(RS_MAG_FILTER), 0);
    EXPECT_EQ(device.state(RS_CULL_MODE), CULL_CW);

    hud->times = false;
    device.draws.clear();
    hud->paint();
    EXPECT_TRUE(device.draws.empty()) << "no values with the times off";
}

// The labels are printed once into the back buffer and kept as keyed textures of power-of-two sides;
// the back buffer is left black. Each is drawn as a quad of its used part.
TEST_F(RaceHudTest, LabelTexturesAreMadeOnceFromTheBackBuffer) {
    build(RACE_QUICK, true, false, kTimesSettings);
    // A second device is used so that its textures, clears and draws hold nothing from the
    // screen's own HUD.
    tsc_test::Fake2DDevice direct(640, 480, true);
    std::unique_ptr<RaceHud> hud(RaceHud::create(graph.get(), context.get(), &direct));
    ASSERT_NE(hud, nullptr);
    hud->buttons = hud->cockpit = hud->damage = hud->messages = false;
    // Textures made when the HUD is created come first in the list. The label textures are counted
    // from here.
    const size_t fonts = direct.created.size();
    printer()->prints.clear();
    hud->prepare();
    // The second call must find the textures made and do nothing, so each text below is printed
    // once.
    hud->prepare();
    // The four time labels keep their place on the screen. The points label is printed at the
    // corner, because it has a texture to itself.
    EXPECT_EQ(printer()->prints, (std::vector<std::string>{"4,2 Lap", "4,14 Total", "4,26 Best lap",
                                                           "4,38 Laps", "0,0 Points"}));
    ASSERT_EQ(direct.created.size(), fonts + 2) << "made once";
    ASSERT_EQ(direct.clears.size(), 3u);
    // One clear to the key colour before each of the two label blocks, then a last one to black.
    EXPECT_EQ(direct.clears[0].colour, 0x0000FFu);
    EXPECT_EQ(direct.clears[1].colour, 0x0000FFu);
    EXPECT_EQ(direct.clears[2].colour, 0x000000u);
    // Times: 4 + 48 wide, 2 + 4 x 12 + 10 + 4 high; points: 36 wide, 12 + 4 high.
    int32_t w = 0, h = 0;
    direct.created[fonts]->getInfo(nullptr, nullptr, &w, &h);
    // The used width of 52 is rounded up to the next power of two. The height is 64 already.
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    direct.created[fonts + 1]->getInfo(nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 16);
    // The back buffer's part is copied; the rest is key, transparent.
    EXPECT_EQ(direct.created[fonts]->pixel(1, 1) >> 24, 0xFFu);
    // Column 60 lies beyond the 52 used ones.
    EXPECT_EQ(direct.created[fonts]->pixel(60, 60), 0u);

    direct.draws.clear();
    hud->paint();
    ASSERT_GE(direct.draws.size(), 3u);
    const tsc_test::DrawRecord& times = direct.draws[0];
    EXPECT_EQ(times.primitive, PRIM_TRIANGLE_FAN);
    EXPECT_EQ(times.texture, direct.created[fonts]);
    // Vertex 2 of the fan is the corner opposite to the first. The quad covers only the used 52 x
    // 64 pixels, not the whole texture.
    EXPECT_EQ(times.positions[3 * 2] / 256, 52);
    EXPECT_EQ(times.positions[3 * 2 + 1] / 256, 64);
    // 52 of 64 columns in 16.16, so the unused right part is not stretched into the quad.
    EXPECT_EQ(times.texCoords[2 * 2], 52 * 65536 / 64);
    const tsc_test::DrawRecord& points = direct.draws[1];
    EXPECT_EQ(points.texture, direct.created[fonts + 1]);
    // The label was printed at the corner of its texture and is moved to its place on the screen
    // only here: x 500 to 536, and down to 2 + 16 = 18.
    EXPECT_EQ(points.positions[0] / 256, 500);
    EXPECT_EQ(points.positions[3 * 2] / 256, 536);
    EXPECT_EQ(points.positions[3 * 2 + 1] / 256, 18);
    EXPECT_EQ(points.texCoords[2 * 2 + 1], 16 * 65536 / 16);
    hud.reset();
}

// The times and points over a grey view on the GL device (Mesa llvmpipe), kept as
// build/test-artifacts/race-hud-mesa.tga: the labels, printed by a printer that draws nothing, are
// all key and let the view through; a digit's block is white and the key around it invisible.
TEST_F(RaceHudTest, TimesAndPointsOnMesa) {
    build(RACE_QUICK, true, false, kTimesSettings);
    TScGLDevice gl;
    ASSERT_TRUE(tscOpenMesaDevice(gl, 640, 480));
    {
        // The inner block destroys the HUD while the GL device it belongs to is still open.
        std::unique_ptr<RaceHud> hud(RaceHud::create(graph.get(), context.get(), &gl));
        ASSERT_NE(hud, nullptr);
        hud->buttons = hud->cockpit = hud->damage = hud->messages = false;
        gl.beginScene();
        hud->prepare();
        // Preparing the labels uses the back buffer, so the grey view is laid down after it and
        // before the paint.
        gl.clear(0x404040u, TScFixed::fromInt(1), CLEAR_COLOUR | CLEAR_DEPTH);
        hud->paint();
        gl.endScene();
        const std::vector<uint32_t> frame = tscReadBackFrame(gl, "race-hud-mesa");
        ASSERT_EQ(frame.size(), 640u * 480u);
        // The frame is stored row by row, 640 pixels each.
        auto at = [&](int32_t x, int32_t y) {
            return frame[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)];
        };
        // The first time's first digit: its cell at (57, 1), the block over cell pixels 4-11 of rows 2-13.
        EXPECT_TRUE(tscNear565(at(57 + 6, 1 + 8), 0xFFFFFFu));
        // Colours are compared with the tolerance of a 16-bit 5-6-5 picture.
        EXPECT_TRUE(tscNear565(at(57 + 1, 1 + 8), 0x404040u)) << "the key beside the block";
        // The rows are 12 apart, closer than the cells: below the last row's block lies key.
        EXPECT_TRUE(tscNear565(at(57 + 6, 37 + 13), 0xFFFFFFu));
        // The fourth row's cell starts at y 37, so row 15 of it is below the block, and no later
        // row covers it.
        EXPECT_TRUE(tscNear565(at(57 + 6, 37 + 15), 0x404040u)) << "the key below the last row";
        // The points "0" at 500 + 5 + 36.
        EXPECT_TRUE(tscNear565(at(541 + 6, 1 + 8), 0xFFFFFFu));
        EXPECT_TRUE(tscNear565(at(10, 10), 0x404040u)) << "the label texture's key";
        EXPECT_TRUE(tscNear565(at(320, 240), 0x404040u));
    }
    // The GL device goes out of scope here, so the fixture's own device is made the current one
    // again before the tear-down.
    tscSetGraphicsDevice(&device);
}

// The HUD with its printer drawing a real font through the GL device's 2D layer (Mesa llvmpipe).
class RaceHudMesaTest : public RaceHudTest {
protected:
    static constexpr uint32_t kInk = 0xFF8000u;
    static constexpr int32_t kCell = 12;
    // Each glyph's cell: an 8 x 8 block at (2, 2) in kInk, opaque inside a ring of alpha kRim.
    static constexpr uint32_t kRim = 0x80u;

    // The GL device and its 2D layer as the current ones, as in the game where they are the only ones.
    class OnGl {
    public:
        // Both pointers are saved before they are replaced. They are switched as a pair, because
        // the layer draws through the device.
        OnGl(TScGraphicsDevice* device, TSc2DImageManager* layer)
            : context(TScCore::getContext()),
              savedDevice(context->graphicsDevice),
              savedImages(context->imageManager) {
            context->graphicsDevice = device;
            context->imageManager = layer;
        }
        // Restoring in the destructor also covers a test that returns early from a failed
        // assertion.
        ~OnGl() {
            context->graphicsDevice = savedDevice;
            context->imageManager = savedImages;
        }
        // A copy would restore the saved pointers a second time, at the wrong moment.
        OnGl(const OnGl&) = delete;
        OnGl& operator=(const OnGl&) = delete;

    private:
        TScContext* context;
        TScGraphicsDevice* savedDevice;
        TSc2DImageManager* savedImages;
    };

    // Pictures stay stubs; the printer's glyphs are images of the GL device's 2D layer.
    class GlyphBuilder : public menu_test::StubBuilder {
    public:
        // The real builder is called with the GL device and layer current, so that the glyph
        // images are made there and not in the fixture's fakes.
        TScFontPrinter* buildPrinter(const char* font, int32_t spacing, uint32_t key) override {
            const OnGl current(&gl, layer.get());
            return TScGraphicsResourceBuilder::get()->buildPrinter(font, spacing, key);
        }
        // Destroyed under the same device and layer it was built with.
        void destroyPrinter(TScFontPrinter* printer) override {
            const OnGl current(&gl, layer.get());
            TScGraphicsResourceBuilder::get()->destroyPrinter(printer);
        }
        TScGLDevice gl;
        // Declared after the device, so it is destroyed before the device it draws through.
        std::unique_ptr<TScDevice2DImageManager> layer;
    };

    void SetUp() override {
        RaceHudTest::SetUp();
        TScTgaLoader::create();
        // Replaces the stub builder that the base set-up installed, before build() asks for the
        // printer.
        TScResourceDatabase::setDefaultBuilder(&glyphs);
        tsc_tools::TgaFileLayout font;
        font.depth = 32;
        font.topDown = true;
        font.width = kCell;
        // One cell for each character from '!' to 'z', stacked downwards: 90 cells of 12 rows make
        // 1080.
        font.height = kCell * ('z' - '!' + 1);
        for (int32_t y = 0; y < font.height; ++y) {
            for (int32_t x = 0; x < kCell; ++x) {
                const int32_t row = y % kCell;
                // Columns and rows 2 to 9 of a cell. The other pixels are 0, which is fully
                // transparent.
                const bool block = x >= 2 && x <= 9 && row >= 2 && row <= 9;
                const bool rim = x == 2 || x == 9 || row == 2 || row == 9;
                // The rim has the same ink as the core and differs only in alpha, so an edge mixed
                // with the wrong background would change its colour.
                font.stored.push_back(block ? (rim ? kRim : 0xFFu) << 24 | kInk : 0u);
            }
        }
        const std::vector<uint8_t> bytes = tsc_tools::makeTga(font);
        // The font has to be in place before build() starts the game and its printer loads it.
        putFile("font.tga", std::string(bytes.begin(), bytes.end()));
        ASSERT_TRUE(tscOpenMesaDevice(glyphs.gl, 640, 480));
        // The screen build() gives, which the layer takes its size from.
        tscWinceState().screenWidth = 640;
        tscWinceState().screenHeight = 480;
        glyphs.layer.reset(TScDevice2DImageManager::create(&glyphs.gl));
        ASSERT_NE(glyphs.layer, nullptr);
    }
    void TearDown() override {
        // The base tear-down runs first because destroying the printers still needs the layer.
        RaceHudTest::TearDown();
        glyphs.layer.reset();
    }

    GlyphBuilder glyphs;
};

// A label's glyph keeps the printer's colour over a white and over a black view: its core opaque,
// its rim the font's coverage of that colour over the view, never the key's blue. Frames kept as
// build/test-artifacts/race-hud-labels-<view>.tga.
TEST_F(RaceHudMesaTest, LabelsShowThePrinterColourOverAnyView) {
    build(RACE_QUICK, true, false, kTimesSettings);
    TScGLDevice& gl = glyphs.gl;
    // Stays in force for the whole test, so printing and painting both go to the GL device.
    const OnGl current(&gl, glyphs.layer.get());
    std::unique_ptr<RaceHud> hud(RaceHud::create(graph.get(), context.get(), &gl));
    ASSERT_NE(hud, nullptr);
    hud->buttons = hud->cockpit = hud->damage = hud->messages = false;
    gl.beginScene();
    // The labels are printed through the 2D layer, so preparing them has to happen between its
    // begin and end.
    glyphs.layer->begin2D();
    hud->prepare();
    glyphs.layer->end2D();
    // The colour expected where ink of that alpha lies over a view, worked out channel by channel
    // with rounding. The green 0x80 at alpha 0x80 over black gives (128 x 128 + 127) / 255 = 64.
    auto over = [](uint32_t view, uint32_t alpha) {
        uint32_t mixed = 0;
        for (int32_t shift : {16, 8, 0}) {
            const uint32_t ink = (kInk >> shift) & 0xFF, under = (view >> shift) & 0xFF;
            mixed |= ((ink * alpha + under * (255 - alpha) + 127) / 255) << shift;
        }
        return mixed;
    };
    struct Probe {
        const char* what;
        int32_t x, y;
        uint32_t alpha;
    };
    // "Lap" at (4, 2) and "Points" at (500, 2): a glyph's block spans x + 0..7, y + 2..9; the
    // next glyph starts 8 + 1 to the right.
    const Probe probes[] = {{"the L's core", 7, 7, 255},     {"the L's left rim", 4, 7, kRim},
                            {"the L's top rim", 7, 4, kRim}, {"between L and a", 12, 7, 0},
                            {"the P's core", 503, 8, 255},   {"the P's bottom rim", 503, 11, kRim},
                            {"below the P", 503, 12, 0}};
    // Two opposite views, because a rim mixed with one fixed background could still look right
    // over the other. The labels are prepared once and serve both.
    for (const uint32_t view : {0xFFFFFFu, 0x000000u}) {
        gl.clear(view, TScFixed::fromInt(1), CLEAR_COLOUR | CLEAR_DEPTH);
        hud->paint();
        const std::string name = view ? "race-hud-labels-white" : "race-hud-labels-black";
        const std::vector<uint32_t> frame = tscReadBackFrame(gl, name.c_str());
        ASSERT_EQ(frame.size(), 640u * 480u);
        for (const Probe& p : probes) {
            // An alpha of 0 expects the bare view, 255 the pure ink and the rim a mix of the two.
            EXPECT_TRUE(tscNear565(frame[static_cast<size_t>(p.y) * 640 + p.x], over(view, p.alpha)))
                << p.what << " over " << name;
        }
    }
    gl.endScene();
}

TEST_F(RaceScreenTest, APeerQuittingTakesTheScreenOutOfTheRaceOnce) {
    build(RACE_MULTIPLAYER, false);
    // Checked before the call, so the flag is known to come from the peer's leaving and not from
    // build().
    EXPECT_FALSE(screen->isLeaving());
    // Takes the race straight to leaving, without the finished state that onPeerLeft() goes to.
    screen->leaveWithPeer();
    EXPECT_EQ(screen->getState(), RACE_SCREEN_LEAVING);
    EXPECT_TRUE(screen->isLeaving());
}
