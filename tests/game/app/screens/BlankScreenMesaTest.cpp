// The blank screen on the real GL device (Mesa llvmpipe, headless): a frame of colour becomes
// black, and input changes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/shell/TScKeys.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "game/app/screens/BlankScreen.h"
#include "tests/engine/graphics/TScMesaTestSupport.h"

TEST(BlankScreen, ClearsTheFrameToBlackAndIgnoresInput) {
    TScGLDevice device;
    ASSERT_TRUE(tscOpenMesaDevice(device, 64, 48));
    EXPECT_EQ(BlankScreen::create(nullptr, nullptr), nullptr);
    std::unique_ptr<BlankScreen> screen(BlankScreen::create(&device, nullptr));
    ASSERT_NE(screen, nullptr);
    device.clear(0xFF8020, TScFixed::fromInt(1), 7);
    screen->enter();
    EXPECT_FALSE(screen->onControlKeyDown(static_cast<int32_t>(TSC_KEY_A)));
    EXPECT_FALSE(screen->onPointerDown(10, 10));
    screen->update();
    screen->paint();
    const std::vector<uint32_t> frame = tscReadBackFrame(device, "blank-screen");
    ASSERT_EQ(frame.size(), 64u * 48u);
    for (uint32_t pixel : frame) {
        ASSERT_EQ(pixel & 0xFFFFFF, 0u);
    }
    screen->leave();
}
