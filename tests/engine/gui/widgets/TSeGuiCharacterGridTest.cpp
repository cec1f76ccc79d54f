/*
 * Checks an on-screen keyboard laid out as a grid: its size, what it refuses, taps, cursor moves
 * and painting. Cells are numbered row by row from 0, with the key characters first, then
 * backspace and enter if they have an icon. Taps go in at the root in screen coordinates, and the
 * characters they produce come out in the log of a separate target component. Cursor calls act on
 * the grid directly, and painting is read back from the fake images and printer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/gui/widgets/TSeGuiCharacterGrid.h"
#include "tests/engine/gui/GuiTestSupport.h"

using namespace tsc_test;

namespace {

// Cells 10 x 12 with gaps of 2 and 3: a step of 12 across and 15 down.
class GridFixture {
public:
    // The target has no parent and is not under the root, so what it hears was sent to it by the
    // grid and did not arrive through the tree.
    GridFixture() {
        EXPECT_TRUE(root.init(nullptr, 0, 0, 640, 480, 0, true, nullptr, 0));
        EXPECT_TRUE(target.init(nullptr, 0, 0, 1, 1, 0, true, nullptr, 0));
        log.listenTo(&target, "target");
        cell = images.make(10, 12);
        pressedCell = images.make(10, 12);
        cursorCell = images.make(10, 12);
        backspace = images.make(6, 6);
        enter = images.make(4, 8);
    }
    // Builds a grid at (100, 50) under the root. It uses the fixture's root, target, images and
    // printer, so declare the grid after the fixture, which makes it go first. Rows and columns of
    // -1 are worked out from the number of cells.
    std::unique_ptr<TSeGuiCharacterGrid> make(const char* keys, bool withBackspace, bool withEnter,
                                              int32_t rows = -1, int32_t columns = -1, int32_t hSpacing = 2,
                                              int32_t vSpacing = 3) {
        return std::unique_ptr<TSeGuiCharacterGrid>(
            TSeGuiCharacterGrid::create(&root, &target, cell, pressedCell, cursorCell, keys, &printer, 100,
                                        50, withBackspace ? backspace : nullptr, withEnter ? enter : nullptr,
                                        rows, columns, hSpacing, vSpacing, 1, 2, 0));
    }

    FakeImages images;
    MeasuringPrinter printer;
    TSeGuiComponent root, target;
    EventLog log;
    FakeImage *cell, *pressedCell, *cursorCell, *backspace, *enter;
};

// Screen position of a point inside cell (column, row) of a grid at (100, 50).
int32_t cellX(int32_t column, int32_t dx = 5) {
    // The default lands mid-cell: column 1 gives 100 + 12 + 5 = 117. An offset of 10 or 11 reaches
    // the two gap pixels. The step of 12 holds only for the default spacing.
    return 100 + column * 12 + dx;
}
int32_t cellY(int32_t row, int32_t dy = 6) {
    return 50 + row * 15 + dy;
}

}  // namespace

// The free layout is close to a square: 26 keys and two extras make 28 cells, the smallest square
// side that holds them is 6, and 28 / 6 rounded up gives 5 rows. With one side given, the other is
// the count divided by it, rounded up: 9 keys in 2 rows need 5 columns.
TEST(TSeGuiCharacterGrid, SizingAsColumnsTimesRows) {
    struct Case {
        const char* what;
        const char* keys;
        bool backspace, enter;
        int32_t rows, columns;
        int32_t wantColumns, wantRows;  // 0 = no grid
    };
    // The cases keep a pointer into this string, so it must outlive them and stay unchanged.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const Case cases[] = {
        {"26 keys, backspace and enter", alphabet.c_str(), true, true, -1, -1, 6, 5},
        {"9 keys", "123456789", false, false, -1, -1, 3, 3},
        {"10 keys", "0123456789", false, false, -1, -1, 4, 3},
        {"1 key", "x", false, false, -1, -1, 1, 1},
        {"only an enter cell", "", false, true, -1, -1, 1, 1},
        {"rows given", "123456789", false, false, 2, -1, 5, 2},
        {"columns given", "123456789", false, false, -1, 4, 4, 3},
        {"both given, even too few", "123456789", false, false, 2, 2, 2, 2},
        {"no cells at all", "", false, false, -1, -1, 0, 0},
        {"rows 0", "123", false, false, 0, -1, 0, 0},
        {"columns 0", "123", false, false, -1, 0, 0, 0},
        {"rows 0 with columns given", "123", false, false, 0, 3, 0, 0},
        {"negative rows", "123", false, false, -3, 2, 0, 0},
    };
    for (const Case& c : cases) {
        GridFixture f;
        auto grid = f.make(c.keys, c.backspace, c.enter, c.rows, c.columns);
        // Only -1 means "work it out". A side of 0 or -3 is refused, even when the other side is
        // valid, and so is a grid with no cells.
        if (c.wantColumns == 0) {
            EXPECT_FALSE(grid) << c.what;
            continue;
        }
        ASSERT_TRUE(grid) << c.what;
        EXPECT_EQ(grid->getColumns(), c.wantColumns) << c.what;
        EXPECT_EQ(grid->getRows(), c.wantRows) << c.what;
        // Gaps lie between cells and not after the last one: 6 columns measure 2 * 5 + 10 * 6 =
        // 70.
        EXPECT_EQ(grid->getWidth(), 2 * (c.wantColumns - 1) + 10 * c.wantColumns) << c.what;
        EXPECT_EQ(grid->getHeight(), 3 * (c.wantRows - 1) + 12 * c.wantRows) << c.what;
    }

    GridFixture f;
    auto grid = f.make(alphabet.c_str(), true, true);
    ASSERT_TRUE(grid);
    // cellAt() takes a point relative to the grid and returns the character there. This point is
    // in column 2 of row 4, so its cell is 4 * 6 + 2 = 26.
    EXPECT_EQ(grid->cellAt(2 * 12 + 1, 4 * 15 + 1), 8) << "cell 26 is backspace";
    EXPECT_EQ(grid->cellAt(3 * 12 + 1, 4 * 15 + 1), 13) << "cell 27 is enter";
    EXPECT_EQ(grid->cellAt(4 * 12 + 1, 4 * 15 + 1), 0) << "cells 28 and 29 stay empty";
    EXPECT_EQ(grid->cellAt(1 * 12 + 1, 4 * 15 + 1), 'Z');
    // The 6 x 5 layout has 30 places, but the two empty ones at the end are not counted.
    EXPECT_EQ(grid->getCellCount(), 28);
}

TEST(TSeGuiCharacterGrid, RefusesWhatItCannotLayOut) {
    GridFixture f;
    // The step from one cell to the next must be at least 1: 10 - 10 = 0 is refused, while 10 - 9
    // = 1 and 12 - 11 = 1 pass below.
    EXPECT_FALSE(f.make("abc", false, false, -1, -1, -10, 0)) << "a cell and its gap under one pixel wide";
    EXPECT_FALSE(f.make("abc", false, false, -1, -1, 0, -12)) << "nor high";
    EXPECT_TRUE(f.make("abc", false, false, -1, -1, -9, -11)) << "one pixel is enough";
    // Null keys are refused even with both extra cells, unlike an empty string, which may still
    // make a grid of extras.
    EXPECT_FALSE(f.make(nullptr, true, true));
    // This call lacks a target and the next one a printer. The null parent is not the cause, since
    // the grid built after them has none either.
    EXPECT_FALSE(TSeGuiCharacterGrid::create(nullptr, nullptr, f.cell, nullptr, nullptr, "abc", &f.printer, 0,
                                             0, nullptr, nullptr, -1, -1, 0, 0, 0, 0, 0));
    EXPECT_FALSE(TSeGuiCharacterGrid::create(nullptr, &f.target, f.cell, nullptr, nullptr, "abc", nullptr, 0,
                                             0, nullptr, nullptr, -1, -1, 0, 0, 0, 0, 0));
    // Without a cell image the cells are the size of "W" (6 x 10 here).
    auto grid = TSeGuiCharacterGrid::create(nullptr, &f.target, nullptr, nullptr, nullptr, "abcd", &f.printer,
                                            0, 0, nullptr, nullptr, -1, -1, 1, 1, 0, 0, 0);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->getCellWidth(), 6);
    EXPECT_EQ(grid->getCellHeight(), 10);
    // Four keys make 2 columns, so the width is 2 * 6 + 1 = 13.
    EXPECT_EQ(grid->getWidth(), 13);
    // create() hands over a raw pointer and, with no parent here, the test must delete the grid
    // itself.
    delete grid;
}

// A character is sent on release, when the pointer went down on that cell and never left it.
// Leaving cancels the press for good, even if the pointer returns. The cursor follows the tap only
// when something is sent, so the silent cases expect it still at 0.
TEST(TSeGuiCharacterGrid, Taps) {
    // "ABCDEFG", backspace, enter: A B C / D E F / G backspace enter.
    struct Step {
        char kind;  // d/m/u
        int32_t x, y;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> sent;
        int32_t cursor;
    };
    // The sent numbers are character codes: column 1 of row 1 is cell 1 + 3 * 1 = 4, which holds
    // 'E', 69. At the edges, x = 110 still counts as cell 0, 111 hits nothing, and cellX(3) = 141
    // lies beyond the 34 pixel wide grid.
    const Case cases[] = {
        {"down and up on one cell sends it and puts the cursor there",
         {{'d', cellX(1), cellY(1)}, {'u', cellX(1, 9), cellY(1, 11)}},
         {"char(target,69)"},
         4},
        {"down and up on different cells send nothing",
         {{'d', cellX(0), cellY(0)}, {'u', cellX(1), cellY(0)}},
         {},
         0},
        {"the enter cell sends 13",
         {{'d', cellX(2), cellY(2)}, {'u', cellX(2), cellY(2)}},
         {"char(target,13)"},
         8},
        {"the backspace cell sends 8",
         {{'d', cellX(1), cellY(2)}, {'u', cellX(1), cellY(2)}},
         {"char(target,8)"},
         7},
        {"released outside the grid", {{'d', cellX(0), cellY(0)}, {'u', 500, 400}}, {}, 0},
        {"moved off and back before the release",
         {{'d', cellX(2), cellY(0)},
          {'m', cellX(1), cellY(0)},
          {'m', cellX(2), cellY(0)},
          {'u', cellX(2), cellY(0)}},
         {},
         0},
        {"moving within the cell keeps the press",
         {{'d', cellX(2), cellY(0)}, {'m', cellX(2, 0), cellY(0, 0)}, {'u', cellX(2), cellY(0)}},
         {"char(target,67)"},
         2},
        {"the first pixel of a gap belongs to the cell before it",
         {{'d', cellX(0, 10), cellY(0, 12)}, {'u', cellX(0, 10), cellY(0, 12)}},
         {"char(target,65)"},
         0},
        {"the second pixel of a gap belongs to no cell",
         {{'d', cellX(0, 11), cellY(0)}, {'u', cellX(0, 11), cellY(0)}},
         {},
         0},
        {"a tap right of the grid sends nothing",
         {{'d', cellX(3), cellY(0)}, {'u', cellX(3), cellY(0)}},
         {},
         0},
    };
    for (const Case& c : cases) {
        GridFixture f;
        auto grid = f.make("ABCDEFG", true, true);
        ASSERT_TRUE(grid);
        // The cell coordinates in the steps assume three columns, so another layout would make the
        // cases meaningless.
        ASSERT_EQ(grid->getColumns(), 3);
        for (const Step& s : c.steps) {
            if (s.kind == 'd')
                f.root.onPointerDown(s.x, s.y);
            else if (s.kind == 'm')
                f.root.onPointerMove(s.x, s.y);
            else
                f.root.onPointerUp(s.x, s.y);
        }
        EXPECT_EQ(f.log.take(), c.sent) << c.what;
        EXPECT_EQ(grid->getCursorIndex(), c.cursor) << c.what;
        EXPECT_FALSE(grid->isPressedChar(grid->cursorChar())) << c.what << ": nothing stays pressed";
    }
}

// Bytes above 127 are negative where char is signed, so the grid has to treat keys as unsigned:
// 0xE9 must be heard as 233, not as -23.
TEST(TSeGuiCharacterGrid, Latin1KeysByTapAndByCursorKey) {
    GridFixture f;
    auto grid = f.make("a\xE9\xFC", false, false);
    ASSERT_TRUE(grid);
    // a é / ü
    f.root.onPointerDown(cellX(0), cellY(1));
    // Checked between down and up, because the release ends the press.
    EXPECT_TRUE(grid->isPressedChar(0xFC));
    f.root.onPointerUp(cellX(0), cellY(1));
    // The tap left the cursor on cell 2, so it is moved to cell 1 before the cursor key is tried.
    grid->setCursor(1, 0);
    EXPECT_EQ(grid->cursorChar(), 0xE9);
    grid->pressCursorKey();
    EXPECT_TRUE(grid->isPressedChar(0xE9));
    grid->releaseCursorKey();
    grid->moveCursorToChar(0xFC);
    EXPECT_EQ(grid->getCursorIndex(), 2);
    // Two sends are expected, from the tap and the cursor key; moving the cursor to a character
    // sends nothing. take() also empties the log, so the check at the end sees later events alone.
    EXPECT_EQ(f.log.take(), (std::vector<std::string>{"char(target,252)", "char(target,233)"}));

    // A release of another cell's key, or while disabled, sends nothing.
    grid->pressCursorKey();
    // The press was on cell 2 and the cursor is now on cell 1, so the release no longer matches
    // it.
    grid->cursorPrevious();
    grid->releaseCursorKey();
    grid->setEnabled(false);
    grid->pressCursorKey();
    EXPECT_FALSE(grid->isPressedChar(grid->cursorChar()));
    grid->releaseCursorKey();
    EXPECT_TRUE(f.log.take().empty());
}

TEST(TSeGuiCharacterGrid, CursorMovesWrap) {
    struct Case {
        const char* what;
        const char* keys;  // with backspace and enter: 9 keys and no extras, or 7 and both, make 3 x 3
        bool extras;
        std::function<void(TSeGuiCharacterGrid&)> move;
        int32_t cursor;
    };
    // The grid is 3 x 3 and the index is column + 3 * row. A column that runs over wraps inside
    // its own row, so (3, 1) is cell 3 and not cell 6. Next and previous instead run through all
    // the cells in order.
    const Case cases[] = {
        {"a column one past the last wraps to column 0 of that row", "ABCDEFG", true,
         [](TSeGuiCharacterGrid& g) { g.setCursor(3, 1); }, 3},
        {"a column before the first wraps to the last", "ABCDEFG", true,
         [](TSeGuiCharacterGrid& g) { g.setCursor(-1, 1); }, 5},
        {"a row past the last wraps to row 0", "ABCDEFG", true,
         [](TSeGuiCharacterGrid& g) { g.setCursor(1, 3); }, 1},
        {"up from the top row", "ABCDEFG", true, [](TSeGuiCharacterGrid& g) { g.cursorUp(); }, 6},
        {"down from the bottom row", "ABCDEFG", true,
         [](TSeGuiCharacterGrid& g) {
             g.setCursor(2, 2);
             g.cursorDown();
         },
         2},
        {"left and right wrap within the row", "ABCDEFG", true,
         [](TSeGuiCharacterGrid& g) {
             g.setCursor(0, 1);
             g.cursorLeft();
             // Checked midway because right undoes left: if neither call did anything, the cursor
             // would also end at 3.
             EXPECT_EQ(g.getCursorIndex(), 5);
             g.cursorRight();
         },
         3},
        {"next wraps from the last cell to the first", "ABCDEFG", true,
         [](TSeGuiCharacterGrid& g) {
             g.setCursor(2, 2);
             g.cursorNext();
         },
         0},
        {"previous wraps from the first cell to the last", "ABCDEFG", true,
         [](TSeGuiCharacterGrid& g) { g.cursorPrevious(); }, 8},
        {"a cell past the cell count becomes the last cell", "ABCDEFGH", false,
         [](TSeGuiCharacterGrid& g) { g.setCursor(2, 2); }, 7},
        {"moving to backspace and enter", "ABCDEFG", true,
         [](TSeGuiCharacterGrid& g) {
             // The extra cells are found by the codes they send, 8 and 13, just like ordinary
             // keys.
             g.moveCursorToChar(8);
             EXPECT_EQ(g.getCursorIndex(), 7);
             g.moveCursorToChar(13);
         },
         8},
        {"moving to a missing character changes nothing", "ABCDEFG", true,
         [](TSeGuiCharacterGrid& g) {
             // The cursor is moved off cell 0 first, so that a failed search which reset it would
             // be noticed.
             g.setCursor(1, 1);
             g.moveCursorToChar('z');
         },
         4},
        {"without an enter cell 13 finds nothing", "ABCDEFGH", false,
         [](TSeGuiCharacterGrid& g) { g.moveCursorToChar(13); }, 0},
    };
    for (const Case& c : cases) {
        GridFixture f;
        auto grid = f.make(c.keys, c.extras, c.extras);
        ASSERT_TRUE(grid);
        ASSERT_EQ(grid->getColumns(), 3) << c.what;
        c.move(*grid);
        EXPECT_EQ(grid->getCursorIndex(), c.cursor) << c.what;
        int32_t column = 0, row = 0;
        grid->getCursor(column, row);
        // The column and row must describe the same cell as the index, also after a wrap or a
        // clamp.
        EXPECT_EQ(column + 3 * row, c.cursor) << c.what;
    }
}

TEST(TSeGuiCharacterGrid, PaintsEachCellWithItsBackgroundAndCentredContent) {
    GridFixture f;
    // A B / backspace enter (2 x 2).
    auto grid = f.make("AB", true, true);
    ASSERT_TRUE(grid);
    // The cursor is on B and the press on enter, so one paint shows the plain, cursor and pressed
    // backgrounds together.
    grid->setCursor(1, 0);
    // There is no release, so enter stays pressed through both paints and the cursor stays where
    // it was set.
    f.root.onPointerDown(cellX(1), cellY(1));  // presses enter

    // Draws are expected row by row, each background before its icon. Characters go to the printer
    // instead, which leaves four backgrounds and two icons. Content is centred by halving the
    // spare room: the backspace icon gets (10 - 6) / 2 = 2 and (12 - 6) / 2 = 3.
    struct Expected {
        FakeImage* image;
        int32_t x, y;
    };
    // Characters (6 x 10) sit at (2, 1) in their 10 x 12 cell, the backspace icon (6 x 6) at (2, 3),
    // the enter icon (4 x 8) at (3, 2); the pressed cell's content is shifted by (1, 2).
    const std::vector<Expected> withCursor{
        {f.cell, 100, 50},      {f.cursorCell, 112, 50},  {f.cell, 100, 65},
        {f.backspace, 102, 68}, {f.pressedCell, 112, 65}, {f.enter, 112 + 3 + 1, 65 + 2 + 2},
    };
    for (bool shown : {true, false}) {
        grid->setCursorShown(shown);
        f.images.draws().clear();
        f.printer.prints.clear();
        grid->paint();
        ASSERT_EQ(f.images.draws().size(), withCursor.size());
        for (size_t i = 0; i < withCursor.size(); ++i) {
            // Hiding the cursor only swaps the cursor background for the plain one; positions,
            // order and the pressed cell stay the same.
            FakeImage* want = !shown && withCursor[i].image == f.cursorCell ? f.cell : withCursor[i].image;
            EXPECT_EQ(f.images.draws()[i].image, want) << i << " shown " << shown;
            EXPECT_EQ(f.images.draws()[i].x, withCursor[i].x) << i;
            EXPECT_EQ(f.images.draws()[i].y, withCursor[i].y) << i;
        }
        // Only A and B are printed, at their cell's corner plus (2, 1): 100 + 2 = 102 for A and
        // 112 + 2 = 114 for B.
        ASSERT_EQ(f.printer.prints.size(), 2u);
        EXPECT_EQ(f.printer.prints[0].text, "A");
        EXPECT_EQ(f.printer.prints[0].x, 102);
        EXPECT_EQ(f.printer.prints[0].y, 51);
        EXPECT_EQ(f.printer.prints[1].text, "B");
        EXPECT_EQ(f.printer.prints[1].x, 114);
        EXPECT_EQ(f.printer.prints[1].opacity, 127);
    }
}
