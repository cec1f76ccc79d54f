#pragma once
// The on-screen keyboard of the name entry (layout type "virtualkeyboard"): a character grid
// built from a keys text, with optional backspace and enter cells, whose characters go to a
// target widget. The menu moves its cursor with the direction keys: rows stop at the top and
// bottom edges (which the menu takes as a focus move), columns wrap within the row.

#include <cstdint>

#include "engine/gui/widgets/TSeGuiCharacterGrid.h"

class VirtualKeyboard : public TSeGuiCharacterGrid {
public:
    // Rows and columns of 0 or less count as not given: with neither, columns = ceil(sqrt(n)) and
    // rows = ceil(n / columns) for n cells; with one, the other is ceil(n / it). Null without
    // target, keys text or printer, for a keyboard without a cell, or when memory runs out.
    static VirtualKeyboard* create(TSeGuiComponent* parent, TSeGuiComponent* target, TSc2DImage* keyImage,
                                   TSc2DImage* pressedKeyImage, TSc2DImage* focusedKeyImage, const char* keys,
                                   TScPrinter* printer, int32_t x, int32_t y, TSc2DImage* backspaceImage,
                                   TSc2DImage* enterImage, int32_t rows, int32_t columns, int32_t spacingX,
                                   int32_t spacingY, int32_t pressedShiftX, int32_t pressedShiftY,
                                   int32_t layer);
    ~VirtualKeyboard() override;

    // One cell from the cursor; true when the cursor met the top or bottom edge (and stayed).
    bool moveUp();
    bool moveDown();
    bool moveLeft();
    bool moveRight();
    // A row beyond the grid is clamped to it (true: an edge was met); a column beyond it wraps;
    // an index past the last cell becomes the last cell.
    bool moveCursor(int32_t column, int32_t row);

private:
    VirtualKeyboard() = default;
    // Moves by (dx, dy) cells from the cursor.
    bool step(int32_t dx, int32_t dy);
};
