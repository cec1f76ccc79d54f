// GameApp's system events: focus loss and return in a pausable race, the two-device race and the
// menus, with the sound switches on and off; audio interruption, close and device reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/shell/TScContext.h"
#include "tests/game/app/flow/GameAppTestSupport.h"

using app_test::GameAppTest;
using Notes = std::vector<std::string>;

// Each state is played with sound on and off in a freshly started app, since the switches decide
// whether there is any music to interrupt and later bring back.
TEST_F(GameAppTest, FocusLossPausesSilencesAndFocusReturnResumes) {
    struct Case {
        int32_t state;
        bool pauses;    // the race pauses, the power stays on while away
        bool releases;  // the player's controls are let go
    };
    // The race that pauses is the one that must keep the screen lit. The two-device race only lets
    // go of the controls, and the menu does neither.
    const Case cases[] = {
        {STATE_QUICK_RACE_RUNNING, true, true},
        {STATE_MP_RUNNING, false, true},
        {STATE_MAIN_MENU, false, false},
    };
    for (const Case& c : cases) {
        for (const bool soundOn : {true, false}) {
            SCOPED_TRACE("state " + std::to_string(c.state) + (soundOn ? ", sound on" : ", sound off"));
            writeContent();
            startApp();
            TScContext* context = TScCore::getContext();
            PersistentData* save = hub->getSaveData();
            save->setSoundEnabled(soundOn);
            save->setMusicEnabled(soundOn);
            hub->applyState(c.state);
            // Drops the request that entering the state may have left, so that the frames run
            // below do not carry the app into another state.
            hub->cancelRequest();
            app->playMenuMusic(5);
            const bool musicPlaying = hub->getSoundManager()->isMusicPlaying();
            EXPECT_EQ(musicPlaying, soundOn);
            const int32_t order = hub->getSoundManager()->getMusicOrder();
            // Power saving is switched on first, so that a change seen after the focus loss can
            // only come from the event.
            TScCore::setPowerMode(GameApp::kPowerSaving);
            // Empties the recorded notes; the comparisons below expect exactly what the focus
            // events add.
            take();

            EXPECT_FALSE(app->onSystemEvent(TSC_EVENT_FOCUS_LOST, 1, 0));
            EXPECT_FALSE(app->isActive());
            Notes expected;
            if (c.pauses)
                expected.push_back("race pause");
            if (c.releases)
                expected.push_back("race release");
            EXPECT_EQ(take(), expected);
            EXPECT_EQ(context->powerSaving, !c.pauses) << "the backlight stays on in a paused race";
            // The interrupted mark is set only if music was really playing, so with the switches
            // off there is nothing to restart later.
            EXPECT_EQ(app->isMusicInterrupted(), musicPlaying);
            if (musicPlaying) {
                EXPECT_EQ(app->getRememberedOrder(), order);
            }
            EXPECT_FALSE(mixer()->isStarted()) << "stopped and suspended";
            EXPECT_TRUE(app->isAudioSuspended());
            // While away, frames only wait.
            frameAfter(5000);
            EXPECT_FALSE(mixer()->isStarted());

            EXPECT_FALSE(app->onSystemEvent(TSC_EVENT_FOCUS_GAINED, 0, 0));
            EXPECT_TRUE(app->isActive());
            EXPECT_FALSE(app->isAudioSuspended());
            EXPECT_TRUE(context->powerSaving) << "the device's own time-outs again";
            if (c.pauses) {
                EXPECT_EQ(take(), (Notes{"race resume pending 1"}));
                // -1 means that no resume is scheduled, which is why even 5000 ms of frames leave
                // the mixer stopped here.
                EXPECT_EQ(app->getAudioResumeTime(), -1) << "the race's pause resumes the audio";
                frameAfter(5000);
                EXPECT_FALSE(mixer()->isStarted());
            } else {
                const int32_t resume = app->getAudioResumeTime();
                // Outside a pausable race the return sets a deadline 1000 ms ahead. It has to be
                // passed, not just reached: the frame at exactly 1000 does nothing and the one at
                // 1001 starts the audio.
                EXPECT_EQ(resume, TScCore::getTick() + 1000);
                frameAfter(1000);
                EXPECT_FALSE(mixer()->isStarted()) << "not before 1000 ms";
                frameAfter(1);
                EXPECT_EQ(mixer()->isStarted(), soundOn) << "both switches off: never again";
                // With both switches off the deadline simply stays in place, because no frame ever
                // gets to clear it.
                EXPECT_EQ(app->getAudioResumeTime(), soundOn ? -1 : resume);
                EXPECT_EQ(hub->getSoundManager()->isMusicPlaying(), soundOn) << "the music comes back";
                EXPECT_EQ(app->isMusicInterrupted(), false);
            }
            // The app is ended inside the loop because the next combination writes its content and
            // starts again.
            endApp();
        }
    }
}

TEST_F(GameAppTest, InterruptionCloseAndDeviceReset) {
    writeContent();
    startApp();
    hub->applyState(STATE_MAIN_MENU);
    hub->cancelRequest();
    EXPECT_TRUE(hub->getSoundManager()->isMusicPlaying());
    // An audio interruption takes the same path as a focus loss for the sound alone: mixer
    // stopped, music marked, resume 1000 ms later.
    EXPECT_FALSE(app->onSystemEvent(TSC_EVENT_AUDIO_INTERRUPTED, 0, 0));
    EXPECT_FALSE(mixer()->isStarted());
    EXPECT_TRUE(app->isMusicInterrupted());
    EXPECT_EQ(app->getAudioResumeTime(), TScCore::getTick() + 1000);
    EXPECT_TRUE(app->isActive()) << "the window keeps the focus";
    frameAfter(1001);
    EXPECT_TRUE(mixer()->isStarted());
    EXPECT_TRUE(hub->getSoundManager()->isMusicPlaying());

    // Close asks for the quit state at once, without the blank.
    EXPECT_FALSE(app->onSystemEvent(TSC_EVENT_CLOSE, 0, 0));
    EXPECT_EQ(hub->getRequestedState(), STATE_QUIT);
    // Due now and with a blank time of 0, the quit state needs no waiting time before the next
    // frame can enter it.
    EXPECT_EQ(hub->getDueTime(), TScCore::getTick());
    EXPECT_EQ(hub->getBlankTime(), 0);
    EXPECT_FALSE(app->onSystemEvent(7, 0, 0));
    // The fake platform turns the exit into an exception. Reaching the line after the call means
    // that the game went on, so that counts as a failure.
    try {
        app->onSystemEvent(TSC_EVENT_DEVICE_RESET, 0, 0);
        ADD_FAILURE() << "type 9 ends the game";
    } catch (const TScFakeExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    // The game has ended inside the call, so the fixture's pointer is cleared and no later step
    // goes through it.
    app = nullptr;
}
