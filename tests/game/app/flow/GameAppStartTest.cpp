// GameApp's start-up steps and their fatal texts, the seed, the state flow's start and an orderly
// end, over recording parts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math/TScRandom.h"
#include "engine/core/shell/TScListenerList.h"
#include "tests/game/app/flow/GameAppTestSupport.h"

using app_test::GameAppTest;
using Notes = std::vector<std::string>;

// The formula gives every month 31 days, so it orders dates but is no exact count of elapsed
// seconds. June 15, 2024 gives 12 * 21 + 5 = 257 months, 257 * 31 + 14 = 7981 days, and with
// 12:34:56 the seed 689603696. The year 2140 reaches 4403289600, which wraps past 2^32 to
// 108322304.
TEST(GameApp, SeedCountsSecondsFrom2003InThirtyTwoBits) {
    struct Case {
        int32_t year, month, day, hour, minute, second;
        uint32_t seed;
    };
    // ((((12 (y - 2003) + m - 1) 31 + d - 1) 24 + h) 60 + min) 60 + s, modulo 2^32.
    const Case cases[] = {
        {2003, 1, 1, 0, 0, 0, 0u},   {2024, 6, 15, 12, 34, 56, 689603696u}, {2140, 1, 1, 0, 0, 0, 108322304u},
        {2003, 1, 1, 0, 0, 59, 59u}, {2003, 2, 1, 0, 0, 0, 31u * 86400u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameApp::seedFromDate(c.year, c.month, c.day, c.hour, c.minute, c.second), c.seed)
            << c.year;
}

TEST_F(GameAppTest, StartUpBuildsTheGameInOrderAndStartsTheFlow) {
    writeContent();
    // The third number is the day of the week, Saturday as 6, and the day of the month follows it.
    // The seed must skip the weekday, or it would not match the one expected below.
    fake->localTime = TScSystemTime{2024, 6, 6, 15, 12, 34, 56, 0};
    startApp();
    // The order matters as much as the names: the device comes first, the graph exists before the
    // parts that are put into it, and the reader is made before the loader is given it.
    EXPECT_EQ(take(), (Notes{"device", "connect images", "graph", "render context", "sound scape", "ticker",
                             "visibility", "audio manager", "loader", "collision", "reader", "loader reader",
                             "physics"}));
    TSeGraph* graph = app->getGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->getDefaultBoundsKind(), 2);
    EXPECT_EQ(graph->getDefaultGroupBoundsKind(), 2);
    EXPECT_EQ(graph->getStateManager(), hub);
    EXPECT_NE(graph->getTicker(), nullptr);
    // The step is in milliseconds: 1000 / 40 = 25.
    EXPECT_EQ(graph->getTicker()->getStep(), 40) << "25 steps a second";
    EXPECT_NE(graph->getVisibilityManager(), nullptr);
    EXPECT_NE(graph->getAudioManager(), nullptr);
    EXPECT_EQ(graph->getResourceManager(), app_test::loader());
    EXPECT_NE(graph->getCollisionManager(), nullptr);
    EXPECT_NE(graph->getPhysicsManager(), nullptr);
    // Fixed point with 16 fraction bits, so 4 << 16 stands for 4.0.
    EXPECT_EQ(app->getSoundScape()->getDopplerScale().raw(), 4 << 16);
    ASSERT_NE(app->getRenderContext(), nullptr);
    EXPECT_EQ(app->getRenderContext()->getGraph(), graph);
    EXPECT_EQ(app->getRenderContext()->getDevice(), &device);
    EXPECT_TRUE(app->getRenderContext()->getFlatTextured());
    EXPECT_FALSE(app->getRenderContext()->getNoTextures());
    // The screen was cleared to black with depth 1.0.
    ASSERT_FALSE(device.clears.empty());
    EXPECT_EQ(device.clears[0].colour, 0u);
    EXPECT_EQ(device.clears[0].depth, 1 << 16);
    EXPECT_EQ(device.clears[0].flags, 7u);
    EXPECT_NE(TScCore::getImageManager(), nullptr);
    // The random generator starts from the date's seed.
    std::unique_ptr<TScRandom> reference(TScRandom::create(689603696u));
    // Compares the first number of each generator, so it also fails if some start-up step has
    // already drawn one.
    EXPECT_EQ(app->random(), reference->next());
    // Audio opened, the boot state entered and the engine splash requested.
    EXPECT_TRUE(mixer()->isStarted());
    EXPECT_EQ(hub->getState(), STATE_BOOT);
    // The splash is only requested at this point; no screen exists until the first frame enters
    // its state.
    EXPECT_EQ(hub->getRequestedState(), STATE_ENGINE_SPLASH);
    EXPECT_EQ(app->getScreen(), nullptr);
    // One controller is registered after the start; the orderly end must bring this back to 0.
    EXPECT_EQ(TScCore::getContext()->frameControllers->commit(), 1);
}

// A part whose factory is null is optional: its slot stays null and the start goes on. This
// differs from a factory that is there but fails, which ends the game.
TEST_F(GameAppTest, WithoutTheLaterPartsTheirSlotsStayEmpty) {
    writeContent();
    GameParts parts = app_test::recordingParts();
    parts.createLevelLoader = nullptr;
    parts.createCollisionManager = nullptr;
    parts.createPhysicsManager = nullptr;
    parts.createRecordReader = nullptr;
    parts.createSoundScape = nullptr;
    parts.createRenderContext = nullptr;
    // Built by hand instead of through startApp(), because the changed set of parts has to be
    // passed to the constructor.
    app = new GameApp(parts);
    app->onInit();
    // Without a reader and a loader, the step that joins the two is left out as well.
    EXPECT_EQ(take(), (Notes{"device", "connect images", "graph", "ticker", "visibility", "audio manager"}));
    EXPECT_EQ(app->getGraph()->getResourceManager(), nullptr);
    EXPECT_EQ(app->getGraph()->getCollisionManager(), nullptr);
    EXPECT_EQ(app->getGraph()->getPhysicsManager(), nullptr);
    EXPECT_EQ(app->getSoundScape(), nullptr);
    EXPECT_EQ(app->getRenderContext(), nullptr);
}

// Makes one part fail at a time and expects the text for that part, so a failure that slips
// through to a later step shows up as the wrong message.
TEST_F(GameAppTest, EveryStartUpFailureIsFatal) {
    struct Case {
        const char* part;
        const char* text;
    };
    const Case cases[] = {
        {"device", "Unable to initialize GL!"},
        {"graph", "Unable to initialize game graph! Please reinstall the game."},
        {"render context", "Unable to initialize rendering! Please reinstall the game."},
        {"sound scape", "Unable to initialize rendering! Please reinstall the game."},
        {"ticker", "Unable to initialize! Please reinstall the game."},
        {"visibility", "Unable to initialize! Please reinstall the game."},
        {"audio manager", "Unable to initialize! Please reinstall the game."},
        {"loader", "Unable to initialize! Please reinstall the game."},
        {"collision", "Unable to initialize! Please reinstall the game."},
        {"reader", "Unable to initialize! Please reinstall the game."},
        {"physics", "Unable to initialize! Please reinstall the game."},
    };
    writeContent();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // Names the one part whose factory is to fail; it replaces the name set by the case
        // before.
        app_test::failing() = c.part;
        EXPECT_GAME_FATAL(startApp(), c.text);
    }
    // The last failure is cleared, so that the missing library is the only thing left that can
    // stop the start. This case comes last because it deletes the content the others need.
    app_test::failing().clear();
    std::remove(path(kGameDataLibrary).c_str());
    EXPECT_GAME_FATAL(startApp(), "Unable to open game data! Please reinstall the game.");
}

TEST_F(GameAppTest, TheFlowGoesThroughBothSplashesToTheFirstProfileOrTheMainMenu) {
    for (const bool withProfile : {false, true}) {
        SCOPED_TRACE(withProfile ? "with a profile" : "without a profile");
        writeContent();
        startApp();
        // The profile is added after the start but before the title splash, which is when the
        // state to follow is chosen.
        if (withProfile)
            useProfile();
        take();
        frameAfter(16);
        EXPECT_EQ(hub->getState(), STATE_ENGINE_SPLASH);
        // Read after the frame, because the splash's end is an absolute time: the tick at which
        // its state was entered plus 1500 ms.
        const uint32_t now = static_cast<uint32_t>(TScCore::getTick());
        EXPECT_EQ(take(), (Notes{"make ImageScreen", "image tessera.tga", "end " + std::to_string(now + 1500),
                                 "fade in " + std::to_string(0xFF102030u) + " 200",
                                 "fade out " + std::to_string(0xFF000000u) + " 300",
                                 "enter ImageScreen next 2 back 65535"}));
        // The splash asks for its next state itself, without the blank.
        hub->TScAppState::requestState(STATE_TITLE_SPLASH, 0);
        frameAfter(16);
        EXPECT_EQ(hub->getState(), STATE_TITLE_SPLASH);
        const uint32_t later = static_cast<uint32_t>(TScCore::getTick());
        // The title splash passes this choice to its screen as the next state, so it shows in the
        // note before the state is entered.
        const int32_t next = withProfile ? STATE_MAIN_MENU : STATE_FIRST_PROFILE;
        // The old image screen is deleted before the new one is made, so the two never exist
        // together.
        EXPECT_EQ(take(), (Notes{"delete ImageScreen", "make ImageScreen", "image title.tga",
                                 "end " + std::to_string(later + 2500),
                                 "fade in " + std::to_string(0xFF000000u) + " 400",
                                 "fade out " + std::to_string(0xFFFFFFFFu) + " 500",
                                 "enter ImageScreen next " + std::to_string(next) + " back 65535"}));
        // The title starts the menu music from the top, looping orders 1 to 12.
        SoundManager* sound = hub->getSoundManager();
        EXPECT_EQ(app->getMusicInPlay(), 1);
        EXPECT_STREQ(sound->getMusicName(), "music.all");
        EXPECT_TRUE(sound->isMusicPlaying());
        EXPECT_EQ(sound->getLoopStart(), 1);
        EXPECT_EQ(sound->getLoopEnd(), 12);
        // The qualified name calls the base class version directly and so bypasses the override in
        // the derived class, which would go through the blank.
        hub->TScAppState::requestState(next, 0);
        frameAfter(16);
        EXPECT_EQ(hub->getState(), next);
        // The menu resources are in place as soon as the first state after the splashes is
        // entered.
        EXPECT_NE(hub->getMenuResources(), nullptr);
        const Notes made = take();
        // Guards the access to the first and last note. What is recorded between them is left
        // open, so that this test does not depend on how the menu screen is built.
        ASSERT_GE(made.size(), 3u);
        EXPECT_EQ(made[0], "delete ImageScreen");
        EXPECT_EQ(made.back(), withProfile ? "enter MainMenuScreen next 65535 back 65535"
                                           : "enter InputNameScreen next 4 back 88");
        endApp();
    }
}

TEST_F(GameAppTest, AnOrderlyEndReleasesEverythingAndTheGraphLast) {
    writeContent();
    startApp();
    // The app takes over the race; its deletion shows up in the notes of the end.
    hub->setRaceMode(new app_test::FakeRace(RACE_QUICK));
    ASSERT_TRUE(app->setNetworkEnabled(true));
    // Runs one frame, so that the splash screen exists and the end has a screen to delete.
    frameAfter(16);
    take();
    app->onDeinit();
    // The users go before what they use: the screen and the race first, then the session before
    // the network it runs on, and after these the parts held by the graph.
    EXPECT_EQ(take(), (Notes{"delete ImageScreen", "delete race", "delete session", "network stop",
                             "delete ticker", "delete visibility", "delete loader", "delete collision",
                             "delete physics", "delete reader"}));
    EXPECT_EQ(app->getGraph(), nullptr);
    EXPECT_EQ(app->getGameData(), nullptr);
    // Both lists of the shell must be empty, or the next frame or input would reach an object that
    // is gone.
    EXPECT_EQ(TScCore::getContext()->frameControllers->commit(), 0);
    EXPECT_EQ(TScCore::getContext()->inputListeners->commit(), 0);
    // onDeinit() releases the parts but not the app itself, so the test deletes it. The pointers
    // in the context and the fixture are then cleared, so that neither is left with a freed
    // object.
    delete app;
    TScCore::getContext()->app = nullptr;
    app = nullptr;
}
