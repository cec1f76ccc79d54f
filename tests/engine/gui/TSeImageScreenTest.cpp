/*
 * Tests the splash screen by setting the engine clock by hand and looking at what the screen
 * records or requests at chosen moments. Painting is judged by the clears on a fake device and the
 * draws on a fake image manager, which together show the fades. Leaving the screen is judged by
 * the state manager, which the screen reaches through its scene graph and asks for the next state
 * when the end time comes or the user skips. The fixture enters no screen itself; tests that
 * depend on the fade timing load an image and call enter first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/gui/TSeImageScreen.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/managers/TSeGraphStateManager.h"
#include "tests/engine/core/ShellTestSupport.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tests/engine/graphics/ImageFileSupport.h"
#include "tests/engine/gui/GuiTestSupport.h"

using namespace tsc_test;

namespace {

// Makes an opaque grey image file. The content does not matter to these tests, only the size.
Bytes tgaOfSize(int32_t width, int32_t height) {
    TgaFileLayout s;
    s.width = width;
    s.height = height;
    s.stored.assign(size_t(width) * height, 0xFF808080);
    return makeTga(s);
}

// A 320 x 240 screen over the recording image manager, the engine clock under the test's control,
// and a scene graph whose state manager receives the screen's requests.
class TSeImageScreenTest : public TScWinceShell {
protected:
    // The order matters: the context must exist before its file system and image manager can be
    // replaced, and both must be in place before a test loads an image.
    void SetUp() override {
        TScWinceShell::SetUp();
        TScAppPrefs prefs{};
        TScCore::createContext(&prefs);
        // The context installs a file system of its own: point it at the scratch folder.
        TScCore::getContext()->fileSystem->setDataRoot(files.root.c_str());
        TScCore::getContext()->imageManager = &images.manager;
        ASSERT_TRUE(state.init());
        graph.reset(TSeGraph::create());
        ASSERT_TRUE(graph);
        graph->setStateManager(&state);
        files.put("splash.tga", tgaOfSize(320, 240));
        files.put("small.tga", tgaOfSize(64, 48));
        screen.reset(TSeImageScreen::create(&device, graph.get()));
        ASSERT_TRUE(screen);
        // Sets the moment at which the tests enter the screen, and paintAt counts from the same
        // 5000.
        setClock(5000);
    }
    void TearDown() override {
        // The screen goes first, while the context still names the image manager its image came
        // from. The pointer is then cleared so that the base teardown does not find a manager
        // owned by the fixture.
        screen.reset();
        if (TScContext* c = TScCore::getContext())
            c->imageManager = nullptr;
        TScWinceShell::TearDown();
    }
    // Sets the clock and marks the current tick count as already counted, so no elapsed time is
    // added and the engine clock reads exactly ms.
    void setClock(int32_t ms) {
        TScContext* c = TScCore::getContext();
        c->clock = ms;
        c->lastTickCount = fake->tickCount;
    }
    void load(const char* name) { screen->load(name); }
    // Paints at `ms` after the screen was entered at 5000.
    void paintAt(int32_t ms) {
        setClock(5000 + ms);
        // Earlier recordings are dropped, so the counts a test reads afterwards belong to this one
        // frame.
        device.clears.clear();
        images.draws().clear();
        screen->paint();
    }

    ImageFiles files;
    Fake2DDevice device{320, 240};
    FakeImages images;
    TSeGraphStateManager state;
    std::unique_ptr<TSeGraph> graph;
    // Declared last and so destroyed first, because it holds pointers to the device and the graph
    // above.
    std::unique_ptr<TSeImageScreen> screen;
};

// One expected frame. Mode 0 is a plain draw and mode 1 a draw with opacity, so drawnOpacity
// counts only for mode 1.
struct Frame {
    int32_t at;         // ms after enter
    bool cleared;       // cleared to the fade colour first
    int32_t drawnMode;  // -1: the image is not drawn
    int32_t drawnOpacity;
};

}  // namespace

// Walks through a fade in of 500 ms, a plain stretch and a fade out over the last 1000 ms. At 250
// the opacity is 0.5 * 255 = 127.5, cut to 127. At 2250 a quarter of the fade out has passed,
// 63.75 is cut to 63, and 255 - 63 leaves 192. At 0 and from 3000 on the opacity is 0, so the
// screen is cleared and no image drawn.
TEST_F(TSeImageScreenTest, FadesInFromTheColourAndOutToTheOther) {
    load("splash.tga");
    screen->setFadeInTime(500);
    screen->setFadeInColour(0xFF102030);
    screen->setFadeOutTime(1000);
    screen->setFadeOutColour(0xFF405060);
    // The end time is a clock value and not a duration. With a fade out of 1000 the sinking starts
    // at 7000, which is 2000 in the table.
    screen->setEndTime(5000 + 3000);
    screen->enter();
    // Opacity: (int)(t x 255) rising, 255 minus it sinking.
    const Frame frames[] = {
        {0, true, -1, 0},    {250, true, 1, 127},  {499, true, 1, 254},  {500, false, 0, 0},
        {2000, false, 0, 0}, {2250, true, 1, 192}, {2500, true, 1, 128}, {2999, true, 1, 1},
        {3000, true, -1, 0}, {3500, true, -1, 0},
    };
    FakeImage* image = static_cast<FakeImage*>(screen->getImage());
    for (const Frame& f : frames) {
        paintAt(f.at);
        ASSERT_EQ(device.clears.size(), f.cleared ? 1u : 0u) << f.at;
        if (f.cleared) {
            // The fade in is over at 500, so any clear before that uses its colour and any later
            // one belongs to the fade out.
            EXPECT_EQ(device.clears[0].colour, f.at < 500 ? 0xFF102030u : 0xFF405060u) << f.at;
            EXPECT_EQ(device.clears[0].depth, 65536);
            EXPECT_EQ(device.clears[0].flags, 7u);
        }
        ASSERT_EQ(images.draws().size(), f.drawnMode < 0 ? 0u : 1u) << f.at;
        if (f.drawnMode >= 0) {
            EXPECT_EQ(images.draws()[0].image, image);
            EXPECT_EQ(images.draws()[0].mode, f.drawnMode) << f.at;
            if (f.drawnMode == 1) {
                EXPECT_EQ(images.draws()[0].opacity, f.drawnOpacity) << f.at;
            }
        }
    }

    // Without fades the image is only drawn; without an end time it never fades out.
    screen->setFadeInTime(0);
    // The value -1 stands for no end time. The paint at 100000 lies far beyond the old end and
    // still gives a plain draw.
    screen->setEndTime(-1);
    paintAt(100000);
    EXPECT_TRUE(device.clears.empty());
    ASSERT_EQ(images.draws().size(), 1u);
    EXPECT_EQ(images.draws()[0].mode, 0);

    // Leaving drops the image, and a paint afterwards must cope with having none: it neither
    // clears nor draws.
    screen->leave();
    EXPECT_EQ(screen->getImage(), nullptr);
    paintAt(0);
    EXPECT_TRUE(device.clears.empty());
    EXPECT_TRUE(images.draws().empty());
}

TEST_F(TSeImageScreenTest, RequestsTheNextStateFromTheEndTimeOnEveryUpdate) {
    screen->setNextState(7);
    screen->enter();
    screen->update();
    EXPECT_EQ(state.getDueTime(), -1) << "no end time: stays until skipped";

    screen->setEndTime(6000);
    // One millisecond before the end nothing is requested, and at exactly 6000 the request is
    // made, so the end time itself counts as reached.
    setClock(5999);
    screen->updateAndPaint();
    EXPECT_EQ(state.getDueTime(), -1);
    setClock(6000);
    screen->update();
    EXPECT_EQ(state.getRequestedState(), 7);
    EXPECT_EQ(state.getDueTime(), 6000) << "due at once";
    // The screen only files a request. The state changes when the state manager is updated and
    // finds the request due.
    state.update();
    EXPECT_EQ(state.getState(), 7);
    // The screen does not remember having asked, so a later update files the request again with
    // the new clock value as its due time.
    setClock(6040);
    screen->update();
    EXPECT_EQ(state.getDueTime(), 6040) << "asked again until the screen is replaced";
}

TEST_F(TSeImageScreenTest, PointerAndControlKeyReleasesSkipUnlessLocked) {
    screen->setNextState(3);
    struct Case {
        const char* what;
        bool locked;
        std::function<void(TSeScreen&)> input;
        bool requested;
    };
    const Case cases[] = {
        {"a pointer release skips", false, [](TSeScreen& s) { s.onPointerUp(10, 10); }, true},
        {"a control-key release skips", false, [](TSeScreen& s) { s.onControlKeyUp(int32_t(TSC_KEY_C)); },
         true},
        {"presses, moves and platform keys do not", false,
         [](TSeScreen& s) {
             s.onPointerDown(10, 10);
             s.onPointerMove(10, 10);
             s.onKeyDown(13);
             s.onKeyUp(13);
             s.onControlKeyDown(int32_t(TSC_KEY_C));
         },
         false},
        {"a locked screen ignores releases", true,
         [](TSeScreen& s) {
             s.onPointerUp(10, 10);
             s.onControlKeyUp(int32_t(TSC_KEY_C));
         },
         false},
    };
    for (const Case& c : cases) {
        // Cancelling sets the due time back to -1, so a request left by the previous case cannot
        // pass for one made by this case.
        state.cancelRequest();
        screen->setSkipLocked(c.locked);
        c.input(*screen);
        EXPECT_EQ(state.getDueTime() != -1, c.requested) << c.what;
    }
    screen->setSkipLocked(false);
    // Calling skip directly makes the same request as a release does, here for the state 3 set at
    // the start.
    screen->skip();
    EXPECT_EQ(state.getRequestedState(), 3);
}

// Loads one image of the screen's size and one of 64 x 48. Both must end up at 320 x 240, and the
// second load replaces the first without a leave in between.
TEST_F(TSeImageScreenTest, ImagesTakeTheScreenSize) {
    for (const char* name : {"splash.tga", "small.tga"}) {
        load(name);
        auto* image = static_cast<FakeImage*>(screen->getImage());
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->getWidth(), 320) << name;
        EXPECT_EQ(image->getHeight(), 240) << name;
        EXPECT_EQ(image->pivot.x.raw(), 0) << name << ": drawn from its top-left corner";
        EXPECT_EQ(image->pivot.y.raw(), 0) << name;
        // The mask keeps just the two bits the fades rely on, so other flags may vary without
        // failing the test.
        EXPECT_EQ(image->flags & (TSC_2D_BLEND_MODE | TSC_2D_OPACITY), TSC_2D_BLEND_MODE | TSC_2D_OPACITY)
            << name << ": the fades need blend mode and opacity";
    }
}

TEST_F(TSeImageScreenTest, AMissingImageIsFatal) {
    int32_t code = 0;
    // The fake shell throws in place of ending the process, which lets the test go on and read the
    // exit code. As code starts at 0, a load that merely returned would fail the check for 1.
    try {
        screen->load("missing.tga");
    } catch (const TScFakeExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(fake->filtered({"MessageBox"}),
              (std::vector<std::string>{
                  "MessageBox(TSeImageScreen: Unable to load image missing.tga|Tessera/WinCE|16)"}));
}

TEST_F(TSeImageScreenTest, WithoutAStateManagerNothingIsRequested) {
    screen->setNextState(4);
    // The state manager still exists but the graph no longer names it, so its due time staying at
    // -1 proves that skip asked nobody.
    graph->setStateManager(nullptr);
    screen->skip();
    EXPECT_EQ(state.getDueTime(), -1);

    // A screen may also be created without a graph. Skipping must then do nothing instead of
    // following a null pointer.
    std::unique_ptr<TSeImageScreen> graphless(TSeImageScreen::create(&device, nullptr));
    ASSERT_TRUE(graphless);
    graphless->skip();
    EXPECT_EQ(state.getDueTime(), -1);

    graph->setStateManager(&state);
    screen->skip();
    EXPECT_EQ(state.getRequestedState(), 4) << "the graph's current state manager is asked each time";
}

// The graph passed in is valid, so the null device alone must be what makes create return null.
TEST(TSeImageScreen, CreateNeedsADevice) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    EXPECT_EQ(TSeImageScreen::create(nullptr, graph.get()), nullptr);
}
