// The options screen in process: volume keys and sliders, the two switches with the music they
// restart, the language change with its darkened frame, the ways out, and faded disabled widgets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gui/widgets/TSeGuiCheckBox.h"
#include "engine/gui/widgets/TSeGuiImageSlider.h"
#include "engine/gui/widgets/TSeGuiPicture.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/PersistentData.h"
#include "game/app/flow/GameState.h"
#include "game/menus/info/OptionsScreen.h"
#include "tests/game/app/sound/TestModule.h"
#include "tests/game/menus/info/InfoTestSupport.h"

using namespace info_test;
using menus_test::kLeft;
using menus_test::kRight;

namespace {

// Full volume as a raw 16.16 value, 65536. The other volumes here are on the same scale: 0.6 is
// 39321 after cutting the fraction, and 0.5 is 32768.
constexpr int32_t kOne = 0x10000;

// Runs the options screen on a real sound manager and save, so a test can check that the widget,
// the saved value and the sound manager agree.
class OptionsScreenTest : public InfoScreensTest {
protected:
    // The game with a sixteen-order menu tune loaded, and the options entered.
    OptionsScreen* enterOptions() {
        // The tune has orders 0 to 15, so the loop from 1 to 12 that the switch test expects lies
        // inside it. It joins the game's files before the start and is loaded before the screen is
        // entered, so there is music to stop and restart.
        gameFiles.push_back({"song.xm", game_test::silentModule(16)});
        startInfo("music:music.all=song.xm,22050,1,1\n");
        gameData->getSoundManager()->loadMusic("music.all", false);
        return enter(OptionsScreen::create(&device, graph));
    }
    // Valid only once enterOptions has put an options screen into the fixture.
    OptionsScreen* options() const { return static_cast<OptionsScreen*>(screen); }
    PersistentData* save() const { return gameData->getSaveData(); }
    SoundManager* sound() const { return gameData->getSoundManager(); }
    TSeGuiImageSlider* slider(const char* name) const { return menuSlider(*screen, name); }
    TSeGuiCheckBox* box(const char* name) const { return menuCheckBox(*screen, name); }
    void focus(const char* name) { screen->getFocusGroup()->setFocus(widget(name)); }
};

}  // namespace

TEST_F(OptionsScreenTest, EntryShowsTheSavedOptions) {
    enterOptions();
    // The defaults of a new save: effects 0.6, music 0.5, both on.
    EXPECT_EQ(slider("fxsli")->getValue(), 39321);
    EXPECT_EQ(slider("volsli")->getValue(), 32768);
    EXPECT_EQ(box("checkfx")->getState(), 0);
    EXPECT_EQ(box("checkmusic")->getState(), 0);
    EXPECT_STREQ(labelText("langname"), "English");
    EXPECT_EQ(focusedName(), "fxbut");
}

TEST_F(OptionsScreenTest, VolumeKeysStepAnEighthWithinNoneAndFull) {
    enterOptions();
    // One step is 65536 / 8 = 8192: 39321 goes up to 47513 and down to 31129. A step that would
    // pass an end stops there, so 60000 + 8192 = 68192 becomes 65536, and 5000 - 8192 becomes 0.
    const struct {
        const char* button;
        const char* slider;
        int32_t from;
        int32_t key;
        int32_t to;
    } cases[] = {
        {"fxbut", "fxsli", 39321, kRight, 47513}, {"fxbut", "fxsli", 39321, kLeft, 31129},
        {"fxbut", "fxsli", kOne, kRight, kOne},   {"fxbut", "fxsli", 60000, kRight, kOne},
        {"musicbut", "volsli", 0, kLeft, 0},      {"musicbut", "volsli", 5000, kLeft, 0},
        {"musicbut", "volsli", 0, kRight, 8192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " from " + std::to_string(c.from) + " key " +
                     std::to_string(c.key));
        // The key acts for the focused button, not for the slider, which can't take the focus in
        // this layout.
        focus(c.button);
        // Sets the starting point in the widget alone; the save keeps its old value until the key
        // press applies the new one.
        slider(c.slider)->setValue(c.from);
        // Read before the press, because the sound is recognised by the channel value changing.
        const uint32_t select = channel(SFX_MENU_SELECT);
        press(c.key);
        EXPECT_EQ(slider(c.slider)->getValue(), c.to);
        const bool music = std::string(c.slider) == "volsli";
        EXPECT_EQ(music ? save()->getMusicVolume() : save()->getEffectsVolume(), c.to);
        EXPECT_EQ(music ? sound()->getMusicVolume().raw() : sound()->getEffectsVolume().raw(), c.to);
        EXPECT_NE(channel(SFX_MENU_SELECT), select) << "applying plays the select sound";
    }
    // Left and right elsewhere change no volume.
    focus("ok");
    press(kRight);
    // 8192 is what the last case left behind, so the press on "ok" added nothing.
    EXPECT_EQ(slider("volsli")->getValue(), 8192);
}

TEST_F(OptionsScreenTest, ASliderAppliesItsValueWhenReleased) {
    enterOptions();
    // Stands for the drag: the widget moves, but nothing is applied until the pointer is released.
    slider("volsli")->setValue(20000);
    EXPECT_EQ(save()->getMusicVolume(), 32768) << "not while dragged";
    options()->onPointerUp(widget("volsli"), 0, 0);
    EXPECT_EQ(save()->getMusicVolume(), 20000);
    EXPECT_EQ(sound()->getMusicVolume().raw(), 20000);
    EXPECT_EQ(save()->getEffectsVolume(), 39321) << "the other slider's value is applied as it stands";
}

TEST_F(OptionsScreenTest, SwitchesApplyAndTheMusicRestartsAtOrderOneLoopingOneToTwelve) {
    enterOptions();
    // The music button inverts its box: unticked (on) becomes ticked, and the music stops.
    activate("musicbut");
    // State 0, unticked, means on and state 1 means off, the reverse of the saved flag. This holds
    // for both boxes.
    EXPECT_EQ(box("checkmusic")->getState(), 1);
    EXPECT_FALSE(save()->isMusicEnabled());
    EXPECT_FALSE(sound()->isMusicPlaying());
    EXPECT_EQ(sound()->getMusicState(), 0);
    // Ticked before means on now: from order 1 with state 1, looping over 1-12.
    activate("musicbut");
    EXPECT_EQ(box("checkmusic")->getState(), 0);
    EXPECT_TRUE(save()->isMusicEnabled());
    EXPECT_TRUE(sound()->isMusicPlaying());
    EXPECT_EQ(game_test::playedOrder(sound()), 1);
    EXPECT_EQ(sound()->getMusicState(), 1);
    EXPECT_EQ(sound()->getLoopStart(), 1);
    EXPECT_EQ(sound()->getLoopEnd(), 12);

    // A box clicked has flipped before it tells: its new state is applied, inverted.
    box("checkfx")->setState(1);
    activate("checkfx");
    EXPECT_FALSE(save()->isSoundEnabled());
    EXPECT_FALSE(sound()->areEffectsEnabled());
    EXPECT_TRUE(save()->isMusicEnabled()) << "the other switch stays";
    // The button beside the box takes the other path: here the screen itself flips the box from 1
    // to 0 and then applies it.
    activate("fxbut");
    EXPECT_EQ(box("checkfx")->getState(), 0);
    EXPECT_TRUE(save()->isSoundEnabled());
    EXPECT_TRUE(sound()->areEffectsEnabled());
}

TEST_F(OptionsScreenTest, LanguagesWrapAfterOneDarkenedFrame) {
    enterOptions();
    ContentRegistry* registry = gameData->getContentRegistry();
    // Three languages: English, Deutsch, Francais.
    const struct {
        int32_t from;
        const char* how;  // a widget, or "left" / "right" on "language"
        int32_t to;
        const char* name;
    } cases[] = {
        {1, "prevlang", 3, "Francais"}, {3, "nextlang", 1, "English"}, {1, "nextlang", 2, "Deutsch"},
        {2, "left", 1, "English"},      {1, "left", 3, "Francais"},    {3, "right", 1, "English"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " from " + std::to_string(c.from));
        // Each case starts from its own language whatever the last one left. The registry is
        // reloaded so that it matches the save before the step is asked for.
        save()->setLanguage(static_cast<uint16_t>(c.from));
        registry->reloadLanguage();
        if (std::string(c.how) == "left" || std::string(c.how) == "right") {
            focus("language");
            press(std::string(c.how) == "left" ? kLeft : kRight);
        } else {
            activate(c.how);
            screen->update();
        }
        // The change takes three stages: the input only requests it, the next paint darkens the
        // frame, and the update after that paint switches the language. Without a paint between
        // them, the request would not have reached the darkened phase.
        EXPECT_EQ(options()->getLanguagePhase(), OptionsScreen::LANGUAGE_REQUESTED);
        EXPECT_EQ(save()->getLanguage(), c.from) << "nothing changes before the dark frame";
        // Emptied so that the single fill counted below belongs to this paint.
        images.log.fills.clear();
        screen->paint();
        ASSERT_EQ(images.log.fills.size(), 1u);
        const tsc_test::FakeFill dark = images.log.fills[0];
        EXPECT_EQ(std::vector<uint32_t>({uint32_t(dark.x), uint32_t(dark.y), uint32_t(dark.width),
                                         uint32_t(dark.height), dark.colour}),
                  std::vector<uint32_t>({0, 0, 640, 480, 0x80000000u}));
        EXPECT_EQ(options()->getLanguagePhase(), OptionsScreen::LANGUAGE_DARKENED);
        screen->update();
        EXPECT_EQ(options()->getLanguagePhase(), OptionsScreen::LANGUAGE_IDLE);
        // The save, the registry and the label must all have moved by now; a case from 1 by
        // "prevlang" ends with 3 in both and "Francais" on the label.
        EXPECT_EQ(save()->getLanguage(), c.to);
        EXPECT_EQ(registry->getLanguage(), c.to);
        EXPECT_STREQ(labelText("langname"), c.name);
        images.log.fills.clear();
        screen->paint();
        EXPECT_TRUE(images.log.fills.empty()) << "one dark frame only";
    }
}

TEST_F(OptionsScreenTest, CreditsAtOnceProfilesAndBackThroughTheBlankScreen) {
    enterOptions();
    // The credits come first because they alone skip the blank screen; the later request for the
    // profiles then has to turn it on.
    activate("creds");
    EXPECT_EQ(requested(), STATE_OPTIONS_CREDITS);
    EXPECT_FALSE(throughBlank());
    activate("career");
    EXPECT_EQ(requested(), STATE_PROFILE_MENU);
    EXPECT_TRUE(throughBlank());
    activate("ok");
    EXPECT_EQ(requested(), 59);
    screen->back(nullptr, menus_test::kBack);
    EXPECT_EQ(requested(), 59);
}

TEST_F(OptionsScreenTest, DisabledWidgetsAreFadedWithTheBackground) {
    enterOptions();
    widget("career")->setEnabled(false);
    widget("musicbut")->setEnabled(false);
    // Drops what was logged up to here, so that draws and calls both describe the one paint below.
    lines.log.draws.clear();
    lines.log.calls.clear();
    screen->paint();
    const TSeGuiPicture* background = menuPicture(*screen, "background");
    ASSERT_NE(background, nullptr);
    std::vector<std::string> faded;
    for (const tsc_test::FakeImageDraw& d : lines.log.draws) {
        // Both conditions are needed: the background is also drawn as a picture of its own, and
        // only the fading draws use it at opacity 127. Their positions are those the layout gives
        // the two buttons.
        if (d.image == background->getImage() && d.opacity == 127) {
            EXPECT_EQ(d.mode, BLEND_ALPHA);
            faded.push_back(std::to_string(d.x) + "," + std::to_string(d.y));
        }
    }
    // Newest widget first: "career" at 0,180, then "musicbut" at 0,30.
    EXPECT_EQ(faded, (std::vector<std::string>{"0,180", "0,30"}));
    // Each from its own region of the background, whose source, mode and opacity return after.
    std::vector<std::string> sources;
    // Keeps only the changes of source region, in the order they were made; other logged calls
    // don't matter here.
    for (const std::string& call : lines.log.calls) {
        if (call.rfind("source", 0) == 0)
            sources.push_back(call);
    }
    // Each widget takes two calls: its own 40 by 20 region, then the full 640 by 480 again. Left
    // narrowed, the image would show only that piece at its next draw.
    EXPECT_EQ(sources, (std::vector<std::string>{"source 0,180,40,20", "source 0,0,640,480",
                                                 "source 0,30,40,20", "source 0,0,640,480"}));
    EXPECT_EQ(background->getImage()->getOpacity(), 255);
    EXPECT_EQ(background->getImage()->getBlendMode(), BLEND_COPY);
}
