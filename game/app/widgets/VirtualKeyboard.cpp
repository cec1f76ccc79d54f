/*
 * Builds the keyboard on the engine's character grid and moves its cursor. The four direction
 * methods go through step, which reads the cursor and passes the neighbouring cell to moveCursor;
 * there the row is clamped and the column wrapped before the grid stores them. The result reports
 * a row edge only, so a sideways move within the grid's rows returns false even when it wraps.
 */
#include "game/app/widgets/VirtualKeyboard.h"

#include <new>

namespace {
// The grid computes a dimension given as -1.
int32_t givenOrDerived(int32_t count) {
    // Rows 0 with columns 10 reach the grid as -1 and 10, so the grid works out the rows.
    return count > 0 ? count : -1;
}
}  // namespace

VirtualKeyboard* VirtualKeyboard::create(TSeGuiComponent* parent, TSeGuiComponent* target,
                                         TSc2DImage* keyImage, TSc2DImage* pressedKeyImage,
                                         TSc2DImage* focusedKeyImage, const char* keys, TScPrinter* printer,
                                         int32_t x, int32_t y, TSc2DImage* backspaceImage,
                                         TSc2DImage* enterImage, int32_t rows, int32_t columns,
                                         int32_t spacingX, int32_t spacingY, int32_t pressedShiftX,
                                         int32_t pressedShiftY, int32_t layer) {
    VirtualKeyboard* keyboard = new (std::nothrow) VirtualKeyboard();
    if (!keyboard)
        return nullptr;
    if (!keyboard->setup(parent, target, keyImage, pressedKeyImage, focusedKeyImage, keys, printer, x, y,
                         backspaceImage, enterImage, givenOrDerived(rows), givenOrDerived(columns), spacingX,
                         spacingY, pressedShiftX, pressedShiftY, layer)) {
        delete keyboard;
        return nullptr;
    }
    return keyboard;
}

VirtualKeyboard::~VirtualKeyboard() = default;

bool VirtualKeyboard::moveUp() {
    return step(0, -1);
}

bool VirtualKeyboard::moveDown() {
    return step(0, 1);
}

bool VirtualKeyboard::moveLeft() {
    return step(-1, 0);
}

bool VirtualKeyboard::moveRight() {
    return step(1, 0);
}

bool VirtualKeyboard::step(int32_t dx, int32_t dy) {
    int32_t column = 0;
    int32_t row = 0;
    getCursor(column, row);
    return moveCursor(column + dx, row + dy);
}

bool VirtualKeyboard::moveCursor(int32_t column, int32_t row) {
    bool edge = false;
    // With 4 rows, moving down from row 3 asks for row 4, is put back to 3 and returns true.
    if (row < 0) {
        row = 0;
        edge = true;
    } else if (row >= getRows()) {
        row = getRows() - 1;
        edge = true;
    }
    // With 10 columns, -1 becomes 9 and 10 becomes 0. This is no modulo: a column of 12 also lands
    // on 0.
    if (column < 0)
        column = getColumns() - 1;
    else if (column >= getColumns())
        column = 0;
    // In range now, so the grid only moves an index past the last cell to the last cell.
    setCursor(column, row);
    return edge;
}
