/*
 * Drives an image slider with a 100-pixel track and checks how its value, thumb, pointer input,
 * keys and painted frames act on each other. The plain tests build sliders through makeSlider and
 * call them directly or through a root component, while an EventLog records what listeners hear.
 * The fixture adds a focus group and a fake millisecond count, because a held key moves the value
 * when a frame is painted, not when the key arrives. In the pointer and repeat sequences one
 * slider keeps its state, so expected values build on the steps before.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "engine/gui/TSeGuiFocusGroup.h"
#include "engine/gui/widgets/TSeGuiImageSlider.h"
#include "engine/gui/widgets/TSeGuiSlider.h"
#include "tests/engine/core/ShellTestSupport.h"
#include "tests/engine/gui/GuiTestSupport.h"

using namespace tsc_test;

namespace {

// A horizontal slider at (10, 20), 120 x 10, thumb 20 x 10, track centres 10 to 110 (100 px).
std::unique_ptr<TSeGuiImageSlider> makeSlider(TSeGuiComponent* parent, TSeGuiFocusGroup* group, int32_t min,
                                              int32_t max, int32_t value, uint8_t orientation = 1) {
    return std::unique_ptr<TSeGuiImageSlider>(
        TSeGuiImageSlider::create(parent, nullptr, nullptr, nullptr, nullptr, group, orientation, 10, 20, min,
                                  max, value, -1, -1, 10, -1, 110, -1, 20, 10, 120, 10, 0, 0));
}

}  // namespace

TEST(TSeGuiSlider, ValueAndThumbFollowEachOtherOverA100PixelTrack) {
    TSeGuiComponent root;
    ASSERT_TRUE(root.init(nullptr, 0, 0, 640, 480, 0, true, nullptr, 0));
    auto slider = makeSlider(&root, nullptr, 0, 65536, 32768);
    ASSERT_TRUE(slider);
    EventLog log;
    log.listenTo(slider.get(), "s");
    EXPECT_EQ(slider->getValuePerPixel(), 655);
    EXPECT_EQ(slider->getThumbX(), 60) << "0.5 puts the thumb 50 px from the track start";
    EXPECT_EQ(slider->getThumbY(), 5);

    // Rows run in order on one slider, so moving one changes what the later ones expect. Pointer x
    // counts from the root and thumbX from the slider's left edge at 10: x 125 is 115 inside,
    // right of a thumb covering 50 to 70, so the value pages by 13100 from 32768 to 45868. While
    // dragging, the thumb takes the pointer's place, not the value's: 37 px give 24235, which
    // would map back to 46, yet 47 is expected. The far end likewise gives 100 x 655 = 65500, not
    // 65536.
    struct Step {
        const char* what;
        char kind;  // d/m/u pointer through the root
        int32_t x;
        int32_t value, thumbX;
        bool dragging;
        int32_t actions;
    };
    // Expected values from a model of the mapping: step 20 x 655; thumb = 10 + ((100 << 32) / 65536
    // * value) >> 32.
    const Step steps[] = {
        {"a tap right of the thumb pages up", 'd', 125, 45868, 79, false, 1},
        {"the release after a page does nothing", 'u', 125, 45868, 79, false, 0},
        {"a tap left of the thumb pages down", 'd', 12, 32768, 60, false, 1},
        {"", 'u', 12, 32768, 60, false, 0},
        {"", 'd', 12, 19668, 40, false, 1},
        {"", 'u', 12, 19668, 40, false, 0},
        {"", 'd', 12, 6568, 20, false, 1},
        {"", 'u', 12, 6568, 20, false, 0},
        {"paging stops at the minimum", 'd', 12, 0, 10, false, 1},
        {"", 'u', 12, 0, 10, false, 0},
        {"a press on the thumb starts a drag", 'd', 12, 0, 10, true, 0},
        {"the thumb follows the pointer pixel by pixel", 'm', 49, 37 * 655, 47, true, 1},
        {"a drag past the end stops at the track end", 'm', 500, 65500, 110, true, 1},
        {"the release ends the drag there", 'u', 500, 65500, 110, false, 1},
    };
    // The y of 25 is halfway down the slider, which spans 20 to 30. The last move and release at x
    // 500 lie far outside it and must still reach it, because the drag is under way.
    for (const Step& s : steps) {
        s.kind == 'd'   ? root.onPointerDown(s.x, 25)
        : s.kind == 'm' ? root.onPointerMove(s.x, 25)
                        : root.onPointerUp(s.x, 25);
        int32_t actions = 0;
        for (const std::string& e : log.take()) actions += e == "action(s)";
        EXPECT_EQ(slider->getValue(), s.value) << s.what << " " << s.kind << s.x;
        EXPECT_EQ(slider->getThumbX(), s.thumbX) << s.what << " " << s.kind << s.x;
        EXPECT_EQ(slider->isDragging(), s.dragging) << s.what << " " << s.kind << s.x;
        EXPECT_EQ(actions, s.actions) << s.what << " " << s.kind << s.x;
    }
}

TEST(TSeGuiSlider, MappingStaysIn64BitsOverTheWholeInt32Range) {
    // The scale (100 << 32) / (2^32 - 1) rounds down to 100. At INT32_MAX the product shifted
    // right by 32 is therefore 99, one pixel short of the track end, which gives 109 and not 110.
    struct Case {
        int32_t value;
        int32_t thumbX;
    };
    // Range 2^32 - 1 over 100 px: 42949672 per pixel.
    const Case cases[] = {{INT32_MIN, 10}, {0, 60}, {INT32_MAX, 109}};
    for (const Case& c : cases) {
        auto slider = makeSlider(nullptr, nullptr, INT32_MIN, INT32_MAX, c.value);
        ASSERT_TRUE(slider);
        EXPECT_EQ(slider->getValuePerPixel(), 42949672);
        EXPECT_EQ(slider->getThumbX(), c.thumbX) << c.value;
    }
    // A page past either end clamps instead of wrapping; at the maximum the thumb is at 109, so
    // x 129 lies right of it.
    auto slider = makeSlider(nullptr, nullptr, INT32_MIN, INT32_MAX, INT32_MAX);
    slider->onPointerDown(129, 25);
    EXPECT_EQ(slider->getValue(), INT32_MAX);
    // x 20 is 10 inside the slider, left of a thumb covering 99 to 119. One page is 20 x 42949672
    // = 858993440, which still fits in 32 bits.
    slider->onPointerDown(20, 25);
    EXPECT_EQ(slider->getValue(), INT32_MAX - 20 * 42949672);
    // At the minimum the thumb reaches the slider's own left edge, so a press to its left has to
    // lie outside, at x 5. Calling the slider directly gets it there without a parent's routing.
    slider->setValue(INT32_MIN);
    slider->onPointerDown(5, 25);
    EXPECT_EQ(slider->getValue(), INT32_MIN);
    // Values outside the range are clamped; the range may be empty.
    auto empty = makeSlider(nullptr, nullptr, 5, 5, 99);
    // An empty range leaves nothing to divide by, so the thumb rests at the track start and a
    // pixel is worth 0.
    EXPECT_EQ(empty->getValue(), 5);
    EXPECT_EQ(empty->getThumbX(), 10);
    EXPECT_EQ(empty->getValuePerPixel(), 0);
}

TEST(TSeGuiSlider, KeysByOrientationAndADisabledSliderConsumesEverything) {
    struct Case {
        uint8_t orientation;
        int32_t key;
        bool sliderKey;
    };
    // Orientation 1 answers to 37 and 39, orientation 0 to 38 and 40, and orientation 2 to neither
    // of the two tried.
    const Case cases[] = {
        {1, 37, true},  {1, 39, true},  {1, 38, false}, {1, 40, false}, {0, 38, true},  {0, 40, true},
        {0, 37, false}, {0, 39, false}, {2, 37, false}, {2, 38, false}, {1, 65, false},
    };
    for (const Case& c : cases) {
        auto slider = makeSlider(nullptr, nullptr, 0, 100, 50, c.orientation);
        EventLog log;
        log.listenTo(slider.get(), "s");
        // The return value tells whether the slider used the key. Listeners hear the key in both
        // cases.
        EXPECT_EQ(slider->onKeyDown(c.key), c.sliderKey) << int(c.orientation) << " " << c.key;
        EXPECT_EQ(log.take(), std::vector<std::string>{"keyDown(s," + std::to_string(c.key) + ")"});
    }

    // Value 100 of 65536 is under one pixel, so the thumb covers x 10 to 30 and both presses below
    // land on it. If enabled, the slider would start a drag there and the move to 100 would change
    // the value.
    auto slider = makeSlider(nullptr, nullptr, 0, 65536, 100);
    EventLog log;
    log.listenTo(slider.get(), "s");
    slider->setEnabled(false);
    EXPECT_TRUE(slider->onKeyDown(39));
    EXPECT_TRUE(slider->onKeyUp(39));
    EXPECT_TRUE(slider->onPointerDown(15, 25));
    EXPECT_TRUE(slider->onPointerDown(25, 25));
    EXPECT_TRUE(slider->onPointerMove(100, 25));
    EXPECT_TRUE(slider->onPointerUp(100, 25));
    EXPECT_EQ(slider->getValue(), 100);
    EXPECT_FALSE(slider->isDragging());
    EXPECT_TRUE(log.take().empty());
}

namespace {

// The engine clock runs on the fake platform's millisecond count.
class TSeGuiSliderTest : public TScWinceShell {
protected:
    void SetUp() override {
        TScWinceShell::SetUp();
        fake->tickCount = 10000;
        TScAppPrefs prefs{};
        TScCore::createContext(&prefs);
        group.reset(TSeGuiFocusGroup::create());
        slider = makeSlider(nullptr, group.get(), 0, 65536, 16384);
        // The slider joined the group first and holds the focus from the start; this second member
        // exists to take it away.
        ASSERT_TRUE(other.init(nullptr, 0, 0, 1, 1, 0, true, group.get(), 1));
        log.listenTo(slider.get(), "s");
    }
    void TearDown() override {
        // The slider was built with a pointer to the group, so it goes before the group, and both
        // go before the shell is torn down.
        slider.reset();
        group.reset();
        TScWinceShell::TearDown();
    }
    // One painted frame after ms milliseconds; true when the value stepped.
    bool frameAfter(uint32_t ms) {
        fake->tickCount += ms;
        // A step is seen as a changed value, so one clamped at either end would go unnoticed. From
        // 16384, three steps up reach 55684, still inside the range; a fourth would not be.
        const int32_t before = slider->getValue();
        slider->paint();
        return slider->getValue() != before;
    }

    std::unique_ptr<TSeGuiFocusGroup> group;
    std::unique_ptr<TSeGuiImageSlider> slider;
    TSeGuiComponent other;
    EventLog log;
};

}  // namespace

TEST_F(TSeGuiSliderTest, AutoRepeatStepsOnPaintedFramesStrictlyMoreThan100MsApart) {
    const int32_t step = 20 * 655;
    ASSERT_TRUE(slider->hasFocus());
    EXPECT_TRUE(slider->onKeyDown(39));
    EXPECT_EQ(slider->getValue(), 16384) << "the press itself changes nothing";
    EXPECT_FALSE(frameAfter(0)) << "a frame in the same millisecond";
    EXPECT_TRUE(frameAfter(1)) << "the first painted frame after the press";
    EXPECT_EQ(slider->getValue(), 16384 + step);
    EXPECT_FALSE(frameAfter(100)) << "exactly 100 ms later";
    // This frame comes 101 ms after the last step, just over the limit.
    EXPECT_TRUE(frameAfter(1));
    EXPECT_EQ(slider->getValue(), 16384 + 2 * step);
    EXPECT_FALSE(frameAfter(50));
    EXPECT_TRUE(slider->onKeyDown(37)) << "a second slider key changes nothing";
    // 110 ms after the last step the value still goes up, so 39 remains the repeating key although
    // 37 was pressed later.
    EXPECT_TRUE(frameAfter(60));
    EXPECT_EQ(slider->getValue(), 16384 + 3 * step);
    int32_t actions = 0;
    for (const std::string& e : log.take()) actions += e == "action(s)";
    EXPECT_EQ(actions, 3);

    // The released key is not the one held down, and the repeat ends all the same.
    slider->onKeyUp(65);
    EXPECT_FALSE(frameAfter(500)) << "any key release stops it";

    EXPECT_TRUE(slider->onKeyDown(37));
    EXPECT_TRUE(frameAfter(1));
    EXPECT_EQ(slider->getValue(), 16384 + 2 * step);
    group->setFocus(&other);
    EXPECT_FALSE(frameAfter(500)) << "losing the focus stops it";
    EXPECT_FALSE(frameAfter(500));

    // Without frames nothing advances, however long the key is held.
    group->setFocus(slider.get());
    EXPECT_TRUE(slider->onKeyDown(39));
    fake->tickCount += 5000;
    EXPECT_EQ(slider->getValue(), 16384 + 2 * step);
    // The 5000 ms without a frame span many repeat intervals but yield a single step; missed ones
    // are not made up.
    EXPECT_TRUE(frameAfter(0));
    EXPECT_EQ(slider->getValue(), 16384 + 3 * step) << "one step per frame";
}
