// The game's own widgets: the masked button, the blend label, the panel and the virtual keyboard.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/shell/TScKeys.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "game/app/widgets/BlendLabel.h"
#include "game/app/widgets/MaskedButton.h"
#include "game/app/widgets/PanelWidget.h"
#include "game/app/widgets/VirtualKeyboard.h"
#include "tests/engine/gui/GuiTestSupport.h"

using namespace tsc_test;

namespace {

// An image whose pixels can be locked for reading, as layout masks are made; `lockable` false
// stands for a device image that kept no surface.
class MaskImage : public FakeImage {
public:
    MaskImage(TScSurface* s, FakeImageLog* l) : FakeImage(s, 0, l) {}
    TScSurface* lock(uint32_t) override {
        if (!lockable || locked)
            return nullptr;
        locked = true;
        ++locks;
        return surface;
    }
    void unlock() override {
        if (locked)
            ++unlocks;
        locked = false;
    }
    bool lockable = true;
    bool locked = false;
    int32_t locks = 0;
    int32_t unlocks = 0;
};

// A mask of `rows` strings, '#' a set pixel, '.' a zero one, in the given format.
std::unique_ptr<MaskImage> makeMask(const std::vector<std::string>& rows, int32_t format, FakeImageLog* log) {
    const int32_t width = static_cast<int32_t>(rows[0].size());
    const int32_t height = static_cast<int32_t>(rows.size());
    TScSurface* surface = TScSurface::create(width, height, format);
    surface->clear(0xFF000000u);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (rows[y][x] == '#')
                surface->fillRect(x, y, 1, 1, 0xFFFFFFFFu);
        }
    }
    return std::make_unique<MaskImage>(surface, log);
}

class MaskedButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        group.reset(TSeGuiFocusGroup::create());
        ASSERT_TRUE(root.init(nullptr, 0, 0, 640, 480, 0, true, nullptr, 0));
        root.setKeysWithoutFocus(true);
    }
    // A 6 x 4 button at (10, 20) over the mask (none when null).
    MaskedButton* make(TSc2DImage* mask) {
        root.removeAllChildren();
        group.reset(TSeGuiFocusGroup::create());
        button.reset(MaskedButton::create(&root, nullptr, nullptr, nullptr, mask, nullptr, nullptr,
                                          group.get(), 10, 20, -1, -1, 0, 0, 0, 0, 6, 4, 0, 0));
        log.listenTo(button.get(), "b");
        return button.get();
    }

    void TearDown() override { root.removeAllChildren(); }

    FakeImages images;
    std::unique_ptr<TSeGuiFocusGroup> group;
    TSeGuiComponent root;
    std::unique_ptr<MaskedButton> button;
    EventLog log;
};

}  // namespace

// The mask's left half is set, its right half zero; its last column lies beyond a 3-pixel-wide
// mask row in the narrow case.
TEST_F(MaskedButtonTest, HitsOnlyOverSetMaskPixelsInsideTheRectangle) {
    struct Case {
        const char* what;
        int32_t format;
        std::vector<std::string> mask;
        int32_t x, y;
        bool hit;
    };
    const std::vector<std::string> half = {"###...", "###...", "###...", "###..."};
    const Case cases[] = {
        {"set pixel", PF_RGB555_16, half, 11, 21, true},
        {"zero pixel inside the rectangle", PF_RGB555_16, half, 14, 21, false},
        {"outside the rectangle", PF_RGB555_16, half, 9, 21, false},
        {"beyond the mask's width", PF_RGB555_16, {"###", "###", "###", "###"}, 14, 21, false},
        {"beyond the mask's height", PF_RGB555_16, {"######", "######"}, 11, 23, false},
        // A 32-bit mask is read through a 16-bit lock.
        {"32-bit mask, set pixel", PF_ARGB8888, half, 12, 23, true},
        {"32-bit mask, zero pixel", PF_ARGB8888, half, 15, 23, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto mask = makeMask(c.mask, c.format, &images.manager.log);
        MaskedButton* b = make(mask.get());
        EXPECT_EQ(b->hitTest(c.x, c.y), c.hit);
        EXPECT_EQ(mask->locks, mask->unlocks) << "unlocked in every case";
        EXPECT_FALSE(mask->locked);
    }
    // Without a mask the whole rectangle counts.
    MaskedButton* plain = make(nullptr);
    EXPECT_TRUE(plain->hitTest(15, 23));
    EXPECT_FALSE(plain->hitTest(16, 23));
}

TEST_F(MaskedButtonTest, PressesAndReleasesFollowTheMask) {
    auto mask = makeMask({"###...", "###...", "###...", "###..."}, PF_RGB555_16, &images.manager.log);
    make(mask.get());
    // A press over a zero pixel does not reach the button.
    root.onPointerDown(14, 21);
    root.onPointerUp(14, 21);
    EXPECT_TRUE(log.take().empty());
    // Pressed over the set half, released over the zero half: no action.
    root.onPointerDown(11, 21);
    root.onPointerUp(14, 21);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"down(b,1,1)", "up(b,4,1)"}));
    root.onPointerDown(11, 21);
    root.onPointerUp(12, 22);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"down(b,1,1)", "action(b)", "up(b,2,2)"}));
}

TEST_F(MaskedButtonTest, AMaskThatCannotBeReadCountsAsTheRectangle) {
    auto mask = makeMask({"......", "......", "......", "......"}, PF_RGB555_16, &images.manager.log);
    mask->lockable = false;
    MaskedButton* b = make(mask.get());
    EXPECT_TRUE(b->hitTest(14, 21));
    EXPECT_FALSE(b->hitTest(17, 21));
    EXPECT_EQ(mask->unlocks, 0) << "a failed lock is not undone";
    // A mask locked elsewhere is not unlocked by the test either.
    mask->lockable = true;
    mask->locked = true;
    EXPECT_TRUE(b->hitTest(14, 21));
    EXPECT_TRUE(mask->locked);
}

TEST(BlendLabel, MeasuresMissingSizesAndPrintsWithItsBlend) {
    MeasuringPrinter printer;
    TSeGuiComponent root;
    ASSERT_TRUE(root.init(nullptr, 0, 0, 640, 480, 0, true, nullptr, 0));
    EXPECT_EQ(BlendLabel::create(&root, "x", nullptr, BLEND_ALPHA, 255, 0, 0, -1, -1, 0), nullptr);

    std::unique_ptr<BlendLabel> empty(
        BlendLabel::create(&root, nullptr, &printer, BLEND_ALPHA, 255, 0, 0, -1, 7, 0));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getWidth(), 1);
    EXPECT_EQ(empty->getHeight(), 7) << "only the -1 dimension is measured";
    EXPECT_TRUE(empty->getKeysWithoutFocus());
    empty->paint();
    EXPECT_TRUE(printer.prints.empty());

    std::unique_ptr<BlendLabel> label(
        BlendLabel::create(&root, "Ladder", &printer, BLEND_ALPHA, 255, 30, 40, -1, -1, 0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getWidth(), 6 * MeasuringPrinter::kCharWidth);
    EXPECT_EQ(label->getHeight(), MeasuringPrinter::kLineHeight);
    label->setBlendValue(128);
    label->paint();
    ASSERT_EQ(printer.prints.size(), 1u);
    const MeasuringPrinter::Print& p = printer.prints[0];
    EXPECT_EQ(p.text, "Ladder");
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 40);
    EXPECT_EQ(p.mode, int32_t(BLEND_ALPHA));
    EXPECT_EQ(p.opacity, 128);
    EXPECT_FALSE(p.clipped);
    root.removeAllChildren();
}

TEST(PanelWidget, ShowsHidesEnablesAndDisablesItsChildrenWithIt) {
    FakeImages images;
    TSeGuiComponent root;
    ASSERT_TRUE(root.init(nullptr, 0, 0, 640, 480, 0, true, nullptr, 0));
    std::unique_ptr<PanelWidget> panel(PanelWidget::create(&root, images.make(50, 30), 5, 6, -1, 12, 0));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getWidth(), 50);
    EXPECT_EQ(panel->getHeight(), 12);
    EXPECT_TRUE(panel->getKeysWithoutFocus());
    TSeGuiComponent a, b;
    ASSERT_TRUE(a.init(panel.get(), 0, 0, 5, 5, 0, true, nullptr, 0));
    ASSERT_TRUE(b.init(panel.get(), 5, 0, 5, 5, 0, true, nullptr, 0));

    panel->setVisible(false);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(a.isVisible());
    EXPECT_FALSE(b.isVisible());
    panel->setVisible(true);
    EXPECT_TRUE(a.isVisible() && b.isVisible() && panel->isVisible());
    panel->setEnabled(false);
    EXPECT_FALSE(a.isEnabled() || b.isEnabled() || panel->isEnabled());
    panel->setEnabled(true);
    EXPECT_TRUE(a.isEnabled() && b.isEnabled() && panel->isEnabled());
    panel->removeAllChildren();
    root.removeAllChildren();
}

namespace {

// 26 letters plus a backspace and an enter cell: 28 cells.
class VirtualKeyboardTest : public ::testing::Test {
protected:
    VirtualKeyboard* make(int32_t rows, int32_t columns, bool icons = true, const char* keys = kLetters) {
        // Components leave their parent's list only when told.
        root.removeAllChildren();
        keyboard.reset(VirtualKeyboard::create(&root, &target, nullptr, nullptr, nullptr, keys, &printer, 0,
                                               0, icons ? images.make(8, 8) : nullptr,
                                               icons ? images.make(8, 8) : nullptr, rows, columns, 2, 3, 1, 1,
                                               0));
        return keyboard.get();
    }
    static constexpr const char* kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

    void TearDown() override { root.removeAllChildren(); }

    FakeImages images;
    MeasuringPrinter printer;
    TSeGuiComponent root, target;
    std::unique_ptr<VirtualKeyboard> keyboard;
};

}  // namespace

TEST_F(VirtualKeyboardTest, RowsAndColumnsFromTheCellCount) {
    struct Case {
        int32_t rows, columns;
        int32_t wantRows, wantColumns;
    };
    // Values of 0 or less count as not given; golden values are ceilings of 28 / n and sqrt(28).
    const Case cases[] = {
        {-1, -1, 5, 6}, {0, 0, 5, 6}, {-7, -7, 5, 6}, {4, -1, 4, 7},  {4, 0, 4, 7},
        {-1, 5, 6, 5},  {0, 9, 4, 9}, {3, 3, 3, 3},   {2, 20, 2, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns));
        VirtualKeyboard* k = make(c.rows, c.columns);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->getRows(), c.wantRows);
        EXPECT_EQ(k->getColumns(), c.wantColumns);
        EXPECT_EQ(k->getCellCount(), 28);
    }
    // Cells of "W" (6 x 10) with gaps of 2 and 3: 6 columns and 5 rows.
    VirtualKeyboard* k = make(-1, -1);
    EXPECT_EQ(k->getWidth(), 6 * 6 + 5 * 2);
    EXPECT_EQ(k->getHeight(), 5 * 10 + 4 * 3);
}

TEST_F(VirtualKeyboardTest, NotMadeWithoutTargetKeysPrinterOrCells) {
    EXPECT_EQ(make(-1, -1, false, ""), nullptr) << "no cell at all";
    EXPECT_EQ(make(0, 0, false, ""), nullptr);
    EXPECT_EQ(make(-1, -1, false, nullptr), nullptr);
    EXPECT_EQ(VirtualKeyboard::create(&root, nullptr, nullptr, nullptr, nullptr, "AB", &printer, 0, 0,
                                      nullptr, nullptr, -1, -1, 0, 0, 0, 0, 0),
              nullptr);
    EXPECT_EQ(VirtualKeyboard::create(&root, &target, nullptr, nullptr, nullptr, "AB", nullptr, 0, 0, nullptr,
                                      nullptr, -1, -1, 0, 0, 0, 0, 0),
              nullptr);
    // Only the icons: two cells.
    VirtualKeyboard* icons = make(-1, -1, true, "");
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(icons->getCellCount(), 2);
}

TEST_F(VirtualKeyboardTest, CursorWrapsWithinTheRowAndStopsAtTopAndBottom) {
    VirtualKeyboard* k = make(-1, -1);
    int32_t column = -1, row = -1;
    // Right from the last cell of the first row wraps to its first cell.
    EXPECT_FALSE(k->moveCursor(5, 0));
    EXPECT_FALSE(k->moveRight());
    EXPECT_EQ(k->getCursorIndex(), 0);
    EXPECT_FALSE(k->moveLeft());
    EXPECT_EQ(k->getCursorIndex(), 5);
    // Up from the top row: the edge, the cursor stays.
    EXPECT_TRUE(k->moveUp());
    EXPECT_EQ(k->getCursorIndex(), 5);
    // Down to the last row, whose fourth cell (index 27, enter) is its last.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(k->moveDown());
    EXPECT_EQ(k->getCursorIndex(), 23);
    EXPECT_FALSE(k->moveDown()) << "row 4 exists";
    EXPECT_EQ(k->getCursorIndex(), 27) << "past the last cell: the last cell";
    k->getCursor(column, row);
    EXPECT_EQ(row, 4);
    EXPECT_TRUE(k->moveDown()) << "the bottom edge";
    EXPECT_EQ(k->getCursorIndex(), 27);
    EXPECT_EQ(k->cursorChar(), 13);
}
