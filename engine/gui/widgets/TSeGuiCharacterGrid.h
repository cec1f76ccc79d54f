#pragma once
// An on-screen keyboard: the characters of a text in a grid of equal cells, row by row, optionally
// followed by a backspace cell and an enter cell, with a cursor cell for key navigation. A tap
// (down and up on the same cell) or a press and release of the cursor cell sends the cell's
// character (8 for backspace, 13 for enter) to the target's onChar. Characters are bytes, so
// Latin-1 keys work. The keys text is a copy the grid owns; target, images and printer are not
// owned. The grid never takes the focus itself.

#include <cstdint>

#include "engine/gui/TSeGuiComponent.h"

class TSc2DImage;
class TScPrinter;

class TSeGuiCharacterGrid : public TSeGuiComponent {
public:
    // Rows or columns of -1 are computed from the cell count (both -1: a near-square grid). Null
    // without target, keys or printer, for an empty grid, for fewer than one row or column, for a
    // cell plus its spacing under one pixel, for a size beyond 32 bits, or when memory runs out.
    // Cells take the cell image's size, else the printer's size of "W".
    static TSeGuiCharacterGrid* create(TSeGuiComponent* parent, TSeGuiComponent* target,
                                       TSc2DImage* cellImage, TSc2DImage* pressedCellImage,
                                       TSc2DImage* cursorCellImage, const char* keys, TScPrinter* printer,
                                       int32_t x, int32_t y, TSc2DImage* backspaceImage,
                                       TSc2DImage* enterImage, int32_t rows, int32_t columns,
                                       int32_t horizontalSpacing, int32_t verticalSpacing,
                                       int32_t pressedShiftX, int32_t pressedShiftY, int32_t layer);
    ~TSeGuiCharacterGrid() override;

    TSeGuiComponent* getTarget() const { return m_target; }
    void setTarget(TSeGuiComponent* target) { m_target = target; }
    int32_t getRows() const { return m_rows; }
    int32_t getColumns() const { return m_columns; }
    int32_t getCellWidth() const { return m_cellWidth; }
    int32_t getCellHeight() const { return m_cellHeight; }
    // Characters plus the backspace and enter cells that are present.
    int32_t getCellCount() const;

    void getCursor(int32_t& column, int32_t& row) const;
    int32_t getCursorIndex() const { return m_cursor; }
    // Columns and rows wrap around the grid; an index past the last cell becomes the last cell.
    void setCursor(int32_t column, int32_t row);
    // Next and previous wrap over the cells; up, down, left and right wrap around the grid.
    void cursorNext();
    void cursorPrevious();
    void cursorUp();
    void cursorDown();
    void cursorLeft();
    void cursorRight();
    // 0 when the cursor is past the last cell.
    int32_t cursorChar() const;
    // 8 to the backspace cell, 13 to the enter cell, another character to its first cell;
    // unchanged when there is no such cell.
    void moveCursorToChar(int32_t ch);
    // The key equivalent of a tap on the cursor cell.
    void pressCursorKey();
    void releaseCursorKey();

    bool isCursorShown() const { return m_showCursor; }
    void setCursorShown(bool shown) { m_showCursor = shown; }
    // The character of the cell under a point relative to the grid, or 0 for none.
    int32_t cellAt(int32_t x, int32_t y) const;
    bool isPressedChar(int32_t ch) const { return m_pressedChar != 0 && m_pressedChar == (ch & 0xFF); }
    // Presses ch, or with false releases whatever is pressed.
    void setPressedChar(bool pressed, int32_t ch) { m_pressedChar = pressed ? (ch & 0xFF) : 0; }

    void paint() override;
    bool onPointerDown(int32_t x, int32_t y) override;
    bool onPointerUp(int32_t x, int32_t y) override;
    bool onPointerMove(int32_t x, int32_t y) override;

protected:
    TSeGuiCharacterGrid() = default;
    // What create does after allocating, for derived grids; false where create gives null.
    bool setup(TSeGuiComponent* parent, TSeGuiComponent* target, TSc2DImage* cellImage,
               TSc2DImage* pressedCellImage, TSc2DImage* cursorCellImage, const char* keys,
               TScPrinter* printer, int32_t x, int32_t y, TSc2DImage* backspaceImage, TSc2DImage* enterImage,
               int32_t rows, int32_t columns, int32_t horizontalSpacing, int32_t verticalSpacing,
               int32_t pressedShiftX, int32_t pressedShiftY, int32_t layer);

private:
    // The character of cell `index` (8 backspace, 13 enter), 0 for an empty cell.
    int32_t charOfCell(int32_t index) const;
    int32_t backspaceIndex() const { return m_backspaceImage ? m_keyCount : -1; }
    int32_t enterIndex() const { return m_enterImage ? m_keyCount + (m_backspaceImage ? 1 : 0) : -1; }
    // Draws one cell's background and, centred on it, its character or icon.
    void paintCell(int32_t index, int32_t left, int32_t top);
    // Sends a completed tap or key press to the target.
    void send(int32_t ch);

    TSeGuiComponent* m_target = nullptr;
    TSc2DImage* m_cellImage = nullptr;
    TSc2DImage* m_pressedCellImage = nullptr;
    TSc2DImage* m_cursorCellImage = nullptr;
    TSc2DImage* m_backspaceImage = nullptr;
    TSc2DImage* m_enterImage = nullptr;
    char* m_keys = nullptr;
    TScPrinter* m_printer = nullptr;
    int32_t m_keyCount = 0;
    int32_t m_rows = 0;
    int32_t m_columns = 0;
    int32_t m_horizontalSpacing = 0;
    int32_t m_verticalSpacing = 0;
    int32_t m_pressedShiftX = 0;
    int32_t m_pressedShiftY = 0;
    int32_t m_cellWidth = 0;
    int32_t m_cellHeight = 0;
    // 0 when none; a byte otherwise.
    int32_t m_pressedChar = 0;
    int32_t m_cursor = 0;
    bool m_showCursor = true;
};
