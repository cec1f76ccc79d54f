// The splash screen: its fades by the engine clock, the end time, skipping by a tap or a key, and
// the fatal stop for a picture that does not load.
#include <gtest/gtest.h>

#include <memory>

#include "game/menus/splash/ImageScreenImpl.h"
#include "tests/game/menus/MenusTestSupport.h"

using namespace menus_test;

namespace {

// Each test begins with the splash already entered and its picture loaded. Fades and end time are
// set afterwards by the test, so they have to take effect on a screen that is already showing.
class ImageScreenImplTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        gameFiles.push_back({"splash.tga", tga(64, 48, 0xFF8040C0)});
        start();
        splash = ImageScreenImpl::create(&device, graph);
        ASSERT_NE(splash, nullptr);
        splash->setImage("splash.tga");
        // Taken right before the screen is entered, so it is also the tick at which the fade-in
        // begins. End times are absolute ticks and are given relative to it.
        start0 = static_cast<uint32_t>(TScCore::getTick());
        enter(splash);
    }
    ImageScreenImpl* splash = nullptr;
    uint32_t start0 = 0;
};

}  // namespace

TEST_F(ImageScreenImplTest, ThePictureLoadsWithFadeAbilitiesAndItsPivotAtTheCorner) {
    ASSERT_EQ(images.created.size(), 1u);
    EXPECT_EQ(images.created[0]->flags, 7176u);
    EXPECT_EQ(images.created[0]->getWidth(), 64);
    EXPECT_EQ(splash->getImage(), images.created[0]);
    EXPECT_NE(std::find(images.log.calls.begin(), images.log.calls.end(), "pivot 0,0"),
              images.log.calls.end());
}

// Alpha = int(t x 255) over the fade-in, 255 - int(t x 255) over the fade-out, t clamped to 0..1;
// the values are 255 x elapsed / length rounded down.
TEST_F(ImageScreenImplTest, OpacityFollowsTheFadesAndThePictureShowsPlainlyBetweenThem) {
    splash->setFadeIn(0xFF102030, 400);
    splash->setFadeOut(0xFFFFFFFF, 300);
    splash->setEndTime(static_cast<int32_t>(start0 + 2000));
    struct Case {
        uint32_t at;
        bool fading;
        int32_t opacity;
        uint32_t colour;
    };
    // At 100 of 400 ms, 63.75 rounds down to 63; at 399 it is 254. The fade-out begins at 2000 -
    // 300 = 1700: at 1775 a quarter has passed, 255 - 63 = 192, and at 1999 it is 255 - 254 = 1.
    // Exactly 400 and exactly 1700 count as no fade, and times after the end stay at opacity 0.
    const Case cases[] = {
        {0, true, 0, 0xFF102030},    {100, true, 63, 0xFF102030}, {399, true, 254, 0xFF102030},
        {400, false, 0, 0},          {1700, false, 0, 0},         {1775, true, 192, 0xFFFFFFFF},
        {1999, true, 1, 0xFFFFFFFF}, {2000, true, 0, 0xFFFFFFFF}, {2600, true, 0, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        // Starts at a value no fade gives, so a result that was never written would show.
        int32_t opacity = -1;
        uint32_t colour = 0;
        EXPECT_EQ(splash->fadeAt(start0 + c.at, &opacity, &colour), c.fading) << c.at;
        if (c.fading) {
            EXPECT_EQ(opacity, c.opacity) << c.at;
            EXPECT_EQ(colour, c.colour) << c.at;
        }
    }
    // Without fades the picture shows plainly from the start to the end.
    splash->setFadeIn(0xFF000000, 0);
    splash->setFadeOut(0xFF000000, 0);
    // A length of 0 means no fade at all. Nothing may be divided by it, and even past the end time
    // the picture is not reported as fading.
    for (uint32_t at : {0u, 1000u, 1999u, 2500u}) {
        int32_t opacity = 0;
        uint32_t colour = 0;
        EXPECT_FALSE(splash->fadeAt(start0 + at, &opacity, &colour)) << at;
    }
}

TEST_F(ImageScreenImplTest, PaintClearsToTheFadeColourUnderTheRisingPictureThenDrawsItPlainly) {
    splash->setFadeIn(0xFF102030, 400);
    advanceClock(100);
    splash->paint();
    ASSERT_EQ(device.clears.size(), 1u);
    // The clear takes the fade colour without its top byte: 0xFF102030 becomes 0x102030.
    EXPECT_EQ(device.clears[0].colour, 0x102030u);
    EXPECT_EQ(device.clears[0].flags, 1u) << "the colour only";
    ASSERT_EQ(images.log.draws.size(), 1u);
    EXPECT_EQ(images.log.draws[0].mode, BLEND_ALPHA);
    EXPECT_EQ(images.log.draws[0].opacity, 63);
    EXPECT_EQ(images.log.draws[0].x, 0);

    // Opacity 0 clears only.
    device.clears.clear();
    images.log.draws.clear();
    splash->setFadeIn(0xFF102030, 400);
    // Takes back the 100 ms advanced above and enters again, so paint() finds no time elapsed and
    // an opacity of 0.
    fake->tickCount -= 100;
    splash->enter();
    splash->paint();
    EXPECT_EQ(device.clears.size(), 1u);
    EXPECT_TRUE(images.log.draws.empty());

    // 500 ms is past the 400 ms fade-in, so the picture is copied at full opacity with no clear
    // before it.
    advanceClock(500);
    device.clears.clear();
    splash->paint();
    EXPECT_TRUE(device.clears.empty());
    ASSERT_EQ(images.log.draws.size(), 1u);
    EXPECT_EQ(images.log.draws[0].mode, BLEND_COPY);
    EXPECT_EQ(images.log.draws[0].opacity, 255);
}

TEST_F(ImageScreenImplTest, TheEndTimeFinishesAtOnceWithoutTheBlankScreen) {
    splash->setEndTime(static_cast<int32_t>(start0 + 1000));
    // One tick before the end nothing may be requested; the tick that equals the end time already
    // counts as reached.
    advanceClock(999);
    splash->update();
    EXPECT_EQ(requested(), -1);
    advanceClock(1);
    splash->update();
    EXPECT_EQ(requested(), 60);
    EXPECT_FALSE(throughBlank());
}

TEST_F(ImageScreenImplTest, ATapOrAnEngineKeySkipsTheSplashAtOnce) {
    splash->setFadeIn(0xFF000000, 1000);
    splash->setEndTime(static_cast<int32_t>(start0 + 5000));
    // Only 10 ms into a fade-in of 1000, with the end far off: skipping must not wait for either.
    advanceClock(10);
    splash->onPointerUp(5, 5);
    EXPECT_EQ(requested(), 60);
    EXPECT_FALSE(throughBlank());

    gameData->cancelRequest();
    splash->onControlKeyDown(kDown);
    EXPECT_EQ(requested(), 60) << "the screen hears its own root";
    // Left, the screen no longer listens.
    gameData->cancelRequest();
    // Leaving does two things checked below: it ends the listening, so the same key asks for
    // nothing, and it gives up the picture.
    splash->leave();
    splash->onControlKeyDown(kDown);
    EXPECT_EQ(requested(), -1);
    EXPECT_EQ(splash->getImage(), nullptr) << "the picture goes with the screen";
}

TEST_F(ImageScreenImplTest, APictureThatDoesNotLoadEndsTheGameNamingIt) {
    EXPECT_GAME_FATAL(splash->setImage("missing.tga"), "ImageScreen: Unable to load image missing.tga");
    // Names from the data are refused outside the data.
    EXPECT_GAME_FATAL(splash->setImage("../splash.tga"), "ImageScreen: Unable to load image ../splash.tga");
}
