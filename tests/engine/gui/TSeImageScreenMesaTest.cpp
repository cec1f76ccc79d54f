// The splash screen on the real GL device (Mesa llvmpipe, surfaceless pbuffer): an image of
// another size stretched over the whole screen, half faded in from a colour, then plain. The
// frames are kept as test artifacts (test-artifacts/image-screen-1.tga and -2.tga).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/layer2d/TScDevice2DImageManager.h"
#include "engine/gui/TSeImageScreen.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/managers/TSeGraphStateManager.h"
#include "tests/engine/core/ShellTestSupport.h"
#include "tests/engine/graphics/ImageFileSupport.h"
#include "tests/engine/graphics/TScMesaTestSupport.h"

using namespace tsc_test;

namespace {

constexpr int32_t W = 64;
constexpr int32_t H = 48;

// The engine clock needs a context; the context hands out the Mesa device and its 2D layer.
class TSeImageScreenMesaTest : public TScWinceShell {
protected:
    void setClock(int32_t ms) {
        TScContext* c = TScCore::getContext();
        c->clock = ms;
        c->lastTickCount = fake->tickCount;
    }
};

}  // namespace

TEST_F(TSeImageScreenMesaTest, StretchesTheImageOverTheScreenAndFadesItIn) {
    ImageFiles files;
    // 32 x 24: left half red, right half green.
    TgaFileLayout splash;
    splash.topDown = true;
    splash.width = 32;
    splash.height = 24;
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 32; ++x) splash.stored.push_back(x < 16 ? 0xFFFF0000 : 0xFF00FF00);
    }
    files.put("splash.tga", makeTga(splash));

    // With a context the device takes its size from the shell.
    tscWinceState().screenWidth = W;
    tscWinceState().screenHeight = H;
    TScGLDevice device;
    ASSERT_TRUE(tscOpenMesaDevice(device, W, H));
    std::unique_ptr<TScDevice2DImageManager> manager(TScDevice2DImageManager::create(&device));
    ASSERT_TRUE(manager);
    TScAppPrefs prefs{};
    TScCore::createContext(&prefs);
    // The context installs a file system of its own: point it at the scratch folder.
    TScCore::getContext()->fileSystem->setDataRoot(files.root.c_str());
    TScCore::getContext()->graphicsDevice = &device;
    TScCore::getContext()->imageManager = manager.get();

    TSeGraphStateManager state;
    ASSERT_TRUE(state.init());
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    ASSERT_TRUE(graph);
    graph->setStateManager(&state);
    std::unique_ptr<TSeImageScreen> screen(TSeImageScreen::create(&device, graph.get()));
    ASSERT_TRUE(screen);
    screen->load("splash.tga");
    screen->setFadeInTime(500);
    screen->setFadeInColour(0xFF0000FF);
    setClock(1000);
    screen->enter();

    auto frame = [&](int32_t ms, const char* name) {
        setClock(1000 + ms);
        manager->begin2D();
        screen->paint();
        manager->end2D();
        return tscReadBackFrame(device, name);
    };
    auto at = [](const std::vector<uint32_t>& pixels, int32_t x, int32_t y) {
        return pixels[size_t(y) * W + x];
    };

    // Halfway: opacity 127 of 255 over the blue the screen was cleared to.
    const std::vector<uint32_t> half = frame(250, "image-screen-1");
    ASSERT_EQ(half.size(), size_t(W) * H);
    EXPECT_TRUE(tscNear565(at(half, 1, 1), 0x7F0080));
    EXPECT_TRUE(tscNear565(at(half, W - 2, H - 2), 0x007F80));
    const std::vector<uint32_t> full = frame(600, "image-screen-2");
    ASSERT_EQ(full.size(), size_t(W) * H);
    for (auto [x, y] : {std::pair{0, 0}, {1, H - 1}, {W / 2 - 3, H / 2}}) {
        EXPECT_TRUE(tscNear565(at(full, x, y), 0xFF0000)) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{W - 1, 0}, {W - 1, H - 1}, {W / 2 + 3, H / 2}}) {
        EXPECT_TRUE(tscNear565(at(full, x, y), 0x00FF00)) << x << "," << y;
    }

    // The layer's buffers go back to the device the context names, so it is named until then.
    screen.reset();
    TScCore::getContext()->imageManager = nullptr;
    manager.reset();
    TScCore::getContext()->graphicsDevice = nullptr;
    tscSetGraphicsDevice(nullptr);
}
