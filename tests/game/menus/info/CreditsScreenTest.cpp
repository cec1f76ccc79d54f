// The credits in process: the scroll position over time with its re-entry from below, the
// particle picture against its formula, the hidden touch spot and key sequences, the fountain
// that follows the stylus, and the ways out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/pixels/TScSurface.h"
#include "game/app/data/ResourceStack.h"
#include "game/menus/info/CreditsScreen.h"
#include "game/menus/info/CreditsScroller.h"
#include "tests/engine/graphics/Fake2DLayer.h"
#include "tests/game/menus/info/InfoTestSupport.h"

using namespace info_test;
using menus_test::kBack;
using menus_test::kDown;
using menus_test::kLeft;
using menus_test::kRight;
using menus_test::kStart;
using menus_test::kUp;

namespace {

constexpr int32_t kOther = static_cast<int32_t>(TSC_KEY_B);

class CreditsScreenTest : public InfoScreensTest {
protected:
    // The credits over a text of `lines` lines (10 pixels each), rising 100 pixels per second
    // from y = 400 on the 640 x 480 screen.
    CreditsScreen* enterCredits(int32_t lines = 60) {
        gameFiles.push_back({"credits.txt", numberedLines(lines)});
        startInfo(
            "image:menu.default.background=640x480.tga\nmenu.credits.printer=p1\n"
            "menu.credits.text.file=credits.txt\nmenu.credits.scrollspeed=100\n"
            "menu.credits.scrollstart=400\nmenu.credits.top.margin=30\nmenu.credits.bottom.margin=20\n"
            "menu.credits.left.margin=50\nmenu.credits.exit.delay.ms=5000\n");
        return enter(CreditsScreen::create(&device, graph, gameData->getResourceStack()));
    }
    CreditsScreen* credits() const { return static_cast<CreditsScreen*>(screen); }
    void tap(int32_t x, int32_t y) {
        screen->onPointerDown(x, y);
        screen->onPointerUp(x, y);
    }
    void release(const std::vector<int32_t>& keys) {
        for (int32_t key : keys) screen->onControlKeyUp(key);
    }
    // The clock run on by `steps` particle steps, with an update after each.
    void runSteps(int32_t steps) {
        for (int32_t i = 0; i < steps; ++i) {
            advanceClock(CreditsScreen::kStepMs);
            screen->update();
        }
    }
    int32_t visibleParticles() const {
        int32_t visible = 0;
        for (int32_t i = 0; i < CreditsScreen::kParticles; ++i)
            visible += credits()->getParticles()[i].visible;
        return visible;
    }
};

}  // namespace

// y = H - ((speed t / 1000 + H - start) mod (H + text height)) with H = 480, speed 100, start
// 400 and a text 600 pixels high: one pass takes 10.8 s, the first 10 s from the start.
TEST_F(CreditsScreenTest, TheTextRisesAndReentersFromBelowOnceWhollyGone) {
    enterCredits(60);
    ASSERT_EQ(credits()->getScroller()->getTextHeight(), 600);
    const struct {
        uint32_t ms;
        int32_t y;
    } cases[] = {{0, 400},     {1000, 300},  {4000, 0},    {9999, -599},
                 {10000, 480}, {10100, 470}, {21600, 400}, {22600, 300}};
    uint32_t clock = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        advanceClock(c.ms - clock);
        clock = c.ms;
        printer()->prints.clear();
        screen->paint();
        ASSERT_EQ(printer()->prints.size(), 1u);
        const Print& text = printer()->prints[0];
        EXPECT_EQ(text.y, c.y);
        EXPECT_EQ(text.x, 50);
        ASSERT_TRUE(text.clipped);
        EXPECT_EQ(std::vector<int32_t>({text.clip.x, text.clip.y, text.clip.width, text.clip.height}),
                  std::vector<int32_t>({0, 30, 640, 430}));
    }
}

TEST_F(CreditsScreenTest, WithoutItsFileThereIsNoTextAndNothingPrints) {
    startInfo("menu.credits.printer=p1\nmenu.credits.text.file=gone.txt\nmenu.credits.scrollspeed=100\n");
    enter(CreditsScreen::create(&device, graph, gameData->getResourceStack()));
    EXPECT_EQ(credits()->getScroller()->getText(), nullptr);
    screen->paint();
    EXPECT_TRUE(printer()->prints.empty());
}

// Grey o = 255 (1 - d)^3 with d the distance of (16 - x - 0.5, 15.5 - y) over 15.5, 0 beyond;
// the picture's surface has the default format, which keeps five bits of each channel.
TEST_F(CreditsScreenTest, TheParticlePictureIsASoftDisc) {
    std::unique_ptr<TSc2DImage> made(CreditsScreen::createParticleImage());
    auto* image = dynamic_cast<tsc_test::FakeImage*>(made.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->flags, 7177u);
    EXPECT_EQ(image->pivot.x.raw(), 0);
    EXPECT_EQ(image->pivot.y.raw(), 0);
    ASSERT_EQ(image->surface->getWidth(), 32);
    ASSERT_EQ(image->surface->getHeight(), 32);
    // Every grey level as a surface of the default format stores it.
    std::unique_ptr<TScSurface> levels(TScSurface::create(256, 1, 0));
    ASSERT_NE(levels, nullptr);
    void* pixels = nullptr;
    ASSERT_NE(levels->lock(&pixels, PF_XRGB8888, 0), 0);
    for (uint32_t g = 0; g < 256; ++g) static_cast<uint32_t*>(pixels)[g] = g * 0x010101u;
    levels->unlock();
    ASSERT_NE(levels->lock(&pixels, PF_XRGB8888, 0), 0);
    std::vector<uint32_t> stored(static_cast<uint32_t*>(pixels), static_cast<uint32_t*>(pixels) + 256);
    levels->unlock();
    auto storedGrey = [&](int32_t level) { return stored[size_t(std::clamp(level, 0, 255))] & 0xFFFFFF; };

    const int32_t pitch = image->surface->lock(&pixels, PF_XRGB8888, 0);
    ASSERT_NE(pitch, 0);
    for (int32_t y = 0; y < 32; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels) + y * pitch);
        for (int32_t x = 0; x < 32; ++x) {
            const uint32_t pixel = row[x] & 0xFFFFFF;
            const double d = std::hypot(16 - x - 0.5, 15.5 - y) / 15.5;
            const int32_t want = d <= 1 ? int32_t(255 * std::pow(1 - d, 3)) : 0;
            // 16.16 arithmetic may round a level either way before it is stored.
            EXPECT_TRUE(pixel == storedGrey(want) || pixel == storedGrey(want - 1) ||
                        pixel == storedGrey(want + 1))
                << x << "," << y << ": " << std::hex << pixel << " for level " << std::dec << want;
        }
    }
    image->surface->unlock();
}

// The spot: x from the screen's width less 20, y within 10 of the middle (240).
TEST_F(CreditsScreenTest, TheTouchSpotSwitchesAndCyclesTheEffects) {
    enterCredits();
    const struct {
        int32_t x, y;
        int32_t effect;
    } presses[] = {
        {619, 240, 0}, {620, 229, 0}, {620, 251, 0}, {620, 240, 1}, {639, 230, 2},
        {625, 250, 3}, {300, 240, 3}, {630, 245, 1}, {619, 240, 1},
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        screen->onPointerDown(p.x, p.y);
        EXPECT_EQ(credits()->getEffect(), p.effect);
        if (p.effect != 0) {
            EXPECT_EQ(credits()->getEmitterX(), p.x);
            EXPECT_EQ(credits()->getEmitterY(), p.y);
            EXPECT_TRUE(credits()->isFollowing());
        }
        // Releases of the misses while off would leave: only the ones with an effect on.
        if (p.effect != 0)
            screen->onPointerUp(p.x, p.y);
    }
    EXPECT_EQ(requested(), -1);
}

// Each case starts afresh; `on` first switches the first effect on at the spot.
TEST_F(CreditsScreenTest, KeySequencesSwitchTheEffects) {
    enterCredits();
    const struct {
        const char* what;
        bool on;
        std::vector<int32_t> keys;
        int32_t effect;
    } cases[] = {
        {"the first, then three more", false, {kUp, kUp, kDown, kLeft, kOther, kRight, kRight}, 0},
        {"the first, then four more", false, {kUp, kUp, kDown, kLeft, kOther, kRight, kRight, kBack}, 2},
        {"the first amid others", false, {kDown, kDown, kUp, kUp, kDown, kLeft, kUp, kUp, kUp, kUp}, 2},
        {"the first, too late", false, {kUp, kUp, kDown, kLeft, kOther, kRight, kRight, kBack, kUp}, 2},
        {"the first from the third", true, {kUp, kUp, kDown, kLeft, kUp, kUp, kUp, kUp}, 2},
        {"a near miss", false, {kUp, kUp, kDown, kRight, kUp, kUp, kUp, kUp}, 0},
        {"the second while off", false, {kDown, kUp, kUp, kDown, kLeft, kRight, kUp, kUp}, 0},
        {"the second while on", true, {kDown, kUp, kUp, kDown, kLeft, kRight, kUp, kUp}, 3},
        {"the second, one key short", true, {kUp, kUp, kDown, kLeft, kRight, kUp, kUp}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        screen->leave();
        screen->enter();
        if (c.on)
            tap(630, 240);
        release(c.keys);
        EXPECT_EQ(credits()->getEffect(), c.effect);
    }
}

// In the first effect new particles show only while the stylus is down, where it is.
TEST_F(CreditsScreenTest, TheFirstEffectFollowsTheStylus) {
    enterCredits();
    runSteps(120);
    EXPECT_EQ(visibleParticles(), 0) << "nothing runs while off";
    screen->onPointerDown(630, 240);
    screen->onPointerMove(100, 200);
    EXPECT_EQ(credits()->getEmitterX(), 100);
    EXPECT_EQ(credits()->getEmitterY(), 200);
    // Every particle is restarted within 100 steps.
    runSteps(100);
    EXPECT_EQ(visibleParticles(), CreditsScreen::kParticles);
    screen->onPointerUp(100, 200);
    EXPECT_FALSE(credits()->isFollowing());
    runSteps(100);
    EXPECT_EQ(visibleParticles(), 0);
    screen->onPointerDown(300, 100);
    EXPECT_TRUE(credits()->isFollowing());
    int32_t restarted = 0;
    for (int32_t step = 0; step < 100 && restarted == 0; ++step) {
        runSteps(1);
        for (int32_t i = 0; i < CreditsScreen::kParticles; ++i) {
            const CreditsScreen::Particle& p = credits()->getParticles()[i];
            // Restarted at the stylus and moved once: at most 2 across, 5 up.
            if (p.visible) {
                ++restarted;
                EXPECT_NEAR(p.x / 65536.0, 300, 2.01);
                EXPECT_NEAR(p.y / 65536.0, 97.5, 2.51);
            }
        }
    }
    EXPECT_GT(restarted, 0);
}

TEST_F(CreditsScreenTest, TapsLeaveOnlyWithTheEffectOffAndKeysAlways) {
    enterCredits();
    tap(630, 240);
    tap(200, 100);
    EXPECT_EQ(requested(), -1) << "a tap only moves the fountain";
    EXPECT_EQ(credits()->getEmitterX(), 200);
    screen->onControlKeyDown(kBack);
    EXPECT_EQ(requested(), 60);
    screen->setNextState(61);
    screen->onControlKeyDown(kStart);
    EXPECT_EQ(requested(), 61);
    screen->leave();
    screen->setNextState(62);
    screen->enter();
    tap(200, 100);
    EXPECT_EQ(requested(), 62);
    EXPECT_TRUE(throughBlank());
}
