/*
 * Lays the bytes of a text out as cells and turns taps or cursor presses into characters for a
 * target component. setup fixes the cell order, keys first, then backspace, then enter, and
 * charOfCell maps an index in that order to its character for hit testing, cursor and painting.
 * Pointer and key presses share m_pressedChar, which holds a character and not a cell, so cells
 * with equal characters light up together. The release sends that character when the cell then
 * under the pointer or cursor gives the same one.
 */
#include "engine/gui/widgets/TSeGuiCharacterGrid.h"

#include <new>

#include "engine/core/math/TScMath.h"
#include "engine/core/text/TScString.h"
#include "engine/gui/widgets/TSeGuiDraw.h"

namespace {

constexpr int32_t kBackspace = 8;
constexpr int32_t kEnter = 13;
// Cell counts are taken in 16.16 to size the grid.
constexpr int32_t kMaxCells = 0x7FFF;

// ceil(n / d) as the layout has always computed it: the 16.16 quotient plus 0.99998, truncated.
int32_t ceilDiv16(int32_t n, int32_t d) {
    // With n = 10 and d = 3 the quotient is 218453, plus 65535 is 283988, and the shift gives 4.
    // With n = 12 the sum is 262144 + 65535 = 327679, one short of 5 in 16.16, so an exact 4 stays
    // 4.
    return static_cast<int32_t>(((int64_t(n) << 16) / d + 65535) >> 16);
}

bool fits32(int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

}  // namespace

TSeGuiCharacterGrid* TSeGuiCharacterGrid::create(TSeGuiComponent* parent, TSeGuiComponent* target,
                                                 TSc2DImage* cellImage, TSc2DImage* pressedCellImage,
                                                 TSc2DImage* cursorCellImage, const char* keys,
                                                 TScPrinter* printer, int32_t x, int32_t y,
                                                 TSc2DImage* backspaceImage, TSc2DImage* enterImage,
                                                 int32_t rows, int32_t columns, int32_t horizontalSpacing,
                                                 int32_t verticalSpacing, int32_t pressedShiftX,
                                                 int32_t pressedShiftY, int32_t layer) {
    TSeGuiCharacterGrid* grid = new (std::nothrow) TSeGuiCharacterGrid();
    // One delete serves a failure at any step of setup, because m_keys is null until the copy is
    // made.
    if (grid && !grid->setup(parent, target, cellImage, pressedCellImage, cursorCellImage, keys, printer, x,
                             y, backspaceImage, enterImage, rows, columns, horizontalSpacing, verticalSpacing,
                             pressedShiftX, pressedShiftY, layer)) {
        delete grid;
        return nullptr;
    }
    return grid;
}

bool TSeGuiCharacterGrid::setup(TSeGuiComponent* parent, TSeGuiComponent* target, TSc2DImage* cellImage,
                                TSc2DImage* pressedCellImage, TSc2DImage* cursorCellImage, const char* keys,
                                TScPrinter* printer, int32_t x, int32_t y, TSc2DImage* backspaceImage,
                                TSc2DImage* enterImage, int32_t rows, int32_t columns,
                                int32_t horizontalSpacing, int32_t verticalSpacing, int32_t pressedShiftX,
                                int32_t pressedShiftY, int32_t layer) {
    if (!target || !keys || !printer)
        return false;
    const int32_t keyCount = tscStrlen(keys);
    const int32_t n = keyCount + (backspaceImage ? 1 : 0) + (enterImage ? 1 : 0);
    if (n < 1 || n > kMaxCells)
        return false;
    if (rows == -1 && columns == -1) {
        // The root is rounded up to get the columns: 12 cells have a root of about 3.46, so 4
        // columns and then 3 rows.
        const uint32_t root = tscSqrtFixed(static_cast<uint32_t>(n) << 16);
        columns = static_cast<int32_t>((root + 65535) >> 16);
        rows = ceilDiv16(n, columns);
    } else if (rows == -1) {
        if (columns < 1)
            return false;
        rows = ceilDiv16(n, columns);
    } else if (columns == -1) {
        if (rows < 1)
            return false;
        columns = ceilDiv16(n, rows);
    }
    // Catches explicit counts such as 0 or -2, and also a computed 0: one cell over 70000 columns
    // has a 16.16 quotient of 0, which ceilDiv16 leaves at 0.
    if (rows < 1 || columns < 1)
        return false;

    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    if (cellImage) {
        cellWidth = cellImage->getWidth();
        cellHeight = cellImage->getHeight();
    } else {
        printer->measure("W", cellWidth, cellHeight);
    }
    // Cells and gaps of at least a pixel, so a point maps to a cell by division.
    const int64_t stepX = int64_t(cellWidth) + horizontalSpacing;
    const int64_t stepY = int64_t(cellHeight) + verticalSpacing;
    // The gap after the last cell is not part of the size: 10 columns of 32 with a spacing of 4
    // take 36 * 10 - 4 = 356. The 64-bit results are range checked before they are narrowed.
    const int64_t width = stepX * columns - horizontalSpacing;
    const int64_t height = stepY * rows - verticalSpacing;
    if (stepX < 1 || stepY < 1 || !fits32(stepX) || !fits32(stepY) || !fits32(width) || !fits32(height))
        return false;

    m_keys = tscStrdup(keys);
    if (!m_keys)
        return false;
    m_target = target;
    m_cellImage = cellImage;
    m_pressedCellImage = pressedCellImage;
    m_cursorCellImage = cursorCellImage;
    m_backspaceImage = backspaceImage;
    m_enterImage = enterImage;
    m_printer = printer;
    m_keyCount = keyCount;
    m_rows = rows;
    m_columns = columns;
    m_horizontalSpacing = horizontalSpacing;
    m_verticalSpacing = verticalSpacing;
    m_pressedShiftX = pressedShiftX;
    m_pressedShiftY = pressedShiftY;
    m_cellWidth = cellWidth;
    m_cellHeight = cellHeight;
    return init(parent, x, y, static_cast<int32_t>(width), static_cast<int32_t>(height), layer, true, nullptr,
                0);
}

TSeGuiCharacterGrid::~TSeGuiCharacterGrid() {
    delete[] m_keys;
}

int32_t TSeGuiCharacterGrid::getCellCount() const {
    // At least 1 after a successful setup, which the cursor methods rely on when they go to the
    // last cell.
    return m_keyCount + (m_backspaceImage ? 1 : 0) + (m_enterImage ? 1 : 0);
}

int32_t TSeGuiCharacterGrid::charOfCell(int32_t index) const {
    // The unsigned cast keeps bytes above 127 positive, so 0xE9 gives 233 even where char is
    // signed. index must not be negative: -1 is what backspaceIndex and enterIndex return for an
    // absent cell, and it would match them.
    if (index >= 0 && index < m_keyCount)
        return static_cast<uint8_t>(m_keys[index]);
    if (index == backspaceIndex())
        return kBackspace;
    if (index == enterIndex())
        return kEnter;
    return 0;
}

int32_t TSeGuiCharacterGrid::cellAt(int32_t x, int32_t y) const {
    // Division truncates towards zero, so without this test x = -1 would land in column 0.
    if (x < 0 || y < 0)
        return 0;
    const int32_t stepX = m_cellWidth + m_horizontalSpacing;
    const int32_t stepY = m_cellHeight + m_verticalSpacing;
    // With cells of 32 and a spacing of 4 the step is 36: x = 68 leaves 32 and hits column 1,
    // while x = 69 leaves 33 and falls in the gap. setup has made both steps at least 1, so
    // neither division is by zero.
    const int32_t column = x / stepX;
    const int32_t row = y / stepY;
    // The first pixel of a gap still belongs to the cell before it.
    if (column >= m_columns || row >= m_rows || x % stepX > m_cellWidth || y % stepY > m_cellHeight)
        return 0;
    return charOfCell(column + row * m_columns);
}

void TSeGuiCharacterGrid::getCursor(int32_t& column, int32_t& row) const {
    row = m_cursor / m_columns;
    column = m_cursor - row * m_columns;
}

void TSeGuiCharacterGrid::setCursor(int32_t column, int32_t row) {
    // A value outside the range goes to the opposite edge, not by a remainder: column -3 becomes
    // the last column.
    if (column < 0)
        column = m_columns - 1;
    else if (column >= m_columns)
        column = 0;
    if (row < 0)
        row = m_rows - 1;
    else if (row >= m_rows)
        row = 0;
    // With 28 cells in 6 columns and 5 rows, going up from column 5 of row 0 asks for index 29 and
    // ends on the last cell, index 27 in column 3.
    const int32_t index = column + row * m_columns;
    m_cursor = index < getCellCount() ? index : getCellCount() - 1;
}

void TSeGuiCharacterGrid::cursorNext() {
    m_cursor = m_cursor + 1 >= getCellCount() ? 0 : m_cursor + 1;
}

void TSeGuiCharacterGrid::cursorPrevious() {
    m_cursor = m_cursor - 1 < 0 ? getCellCount() - 1 : m_cursor - 1;
}

void TSeGuiCharacterGrid::cursorUp() {
    int32_t column = 0;
    int32_t row = 0;
    getCursor(column, row);
    setCursor(column, row - 1);
}

void TSeGuiCharacterGrid::cursorDown() {
    int32_t column = 0;
    int32_t row = 0;
    getCursor(column, row);
    setCursor(column, row + 1);
}

void TSeGuiCharacterGrid::cursorLeft() {
    int32_t column = 0;
    int32_t row = 0;
    getCursor(column, row);
    setCursor(column - 1, row);
}

void TSeGuiCharacterGrid::cursorRight() {
    int32_t column = 0;
    int32_t row = 0;
    getCursor(column, row);
    setCursor(column + 1, row);
}

int32_t TSeGuiCharacterGrid::cursorChar() const {
    return charOfCell(m_cursor);
}

void TSeGuiCharacterGrid::moveCursorToChar(int32_t ch) {
    const int32_t c = ch & 0xFF;
    // The image cells are tried before the keys, so they win over a key byte of 8 or 13; without
    // the image, such a value is searched among the keys.
    if (c == kBackspace && m_backspaceImage) {
        m_cursor = backspaceIndex();
        return;
    }
    if (c == kEnter && m_enterImage) {
        m_cursor = enterIndex();
        return;
    }
    for (int32_t i = 0; i < m_keyCount; ++i) {
        if (static_cast<uint8_t>(m_keys[i]) == c) {
            m_cursor = i;
            return;
        }
    }
}

void TSeGuiCharacterGrid::send(int32_t ch) {
    if (m_target)
        m_target->onChar(ch);
}

void TSeGuiCharacterGrid::pressCursorKey() {
    if (isEnabled() && cursorChar() != 0)
        m_pressedChar = cursorChar();
}

void TSeGuiCharacterGrid::releaseCursorKey() {
    if (!isEnabled())
        return;
    const int32_t c = cursorChar();
    // A cursor moved to a different character between press and release sends nothing. The press
    // is cleared after send, so it still counts as pressed while onChar runs.
    if (c != 0 && c == m_pressedChar)
        send(c);
    m_pressedChar = 0;
}

bool TSeGuiCharacterGrid::onPointerDown(int32_t x, int32_t y) {
    if (!isEnabled())
        return true;
    // cellAt wants a point relative to the grid, while the base gets the unchanged one. A press on
    // a gap leaves m_pressedChar as it was.
    const int32_t c = cellAt(x - getAbsoluteX(), y - getAbsoluteY());
    if (c != 0)
        m_pressedChar = c;
    return TSeGuiComponent::onPointerDown(x, y);
}

bool TSeGuiCharacterGrid::onPointerUp(int32_t x, int32_t y) {
    if (!isEnabled())
        return true;
    const int32_t c = cellAt(x - getAbsoluteX(), y - getAbsoluteY());
    if (c != 0 && c == m_pressedChar) {
        send(c);
        moveCursorToChar(c);
    }
    m_pressedChar = 0;
    return TSeGuiComponent::onPointerUp(x, y);
}

// A press from pressCursorKey or setPressedChar is dropped here too, unless the pointer is over
// that character while isPressed holds.
bool TSeGuiCharacterGrid::onPointerMove(int32_t x, int32_t y) {
    if (!isEnabled())
        return true;
    // Leaving the cell cancels the tap; coming back does not restore it.
    if (m_pressedChar != 0 &&
        (cellAt(x - getAbsoluteX(), y - getAbsoluteY()) != m_pressedChar || !isPressed()))
        m_pressedChar = 0;
    return TSeGuiComponent::onPointerMove(x, y);
}

// index must be below getCellCount, as paint ensures; past it, the icon taken below could be a
// null enter image.
void TSeGuiCharacterGrid::paintCell(int32_t index, int32_t left, int32_t top) {
    const int32_t c = charOfCell(index);
    const bool pressed = m_pressedChar != 0 && c == m_pressedChar;
    const bool cursor = index == m_cursor && m_cursorCellImage && m_showCursor;
    // Pressed wins over cursor. A null pressed image draws no background at all, whereas a null
    // cursor image falls back to the cell image.
    tseDrawImage(pressed ? m_pressedCellImage : cursor ? m_cursorCellImage : m_cellImage, left, top);
    const int32_t x = left + (pressed ? m_pressedShiftX : 0);
    const int32_t y = top + (pressed ? m_pressedShiftY : 0);
    if (index < m_keyCount) {
        const char text[2] = {static_cast<char>(c), 0};
        int32_t cw = 0;
        int32_t ch = 0;
        m_printer->measure(text, cw, ch);
        tsePrintText(m_printer, x + (m_cellWidth - cw) / 2, y + (m_cellHeight - ch) / 2, text);
        return;
    }
    TSc2DImage* icon = index == backspaceIndex() ? m_backspaceImage : m_enterImage;
    tseDrawImage(icon, x + (m_cellWidth - icon->getWidth()) / 2, y + (m_cellHeight - icon->getHeight()) / 2);
}

void TSeGuiCharacterGrid::paint() {
    const int32_t stepX = m_cellWidth + m_horizontalSpacing;
    const int32_t stepY = m_cellHeight + m_verticalSpacing;
    // Cells that an explicit row and column count leaves outside the grid are not drawn.
    const int64_t gridCells = int64_t(m_rows) * m_columns;
    // The product is taken in 64 bits because small cells allow row and column counts whose
    // product exceeds 32 bits; it is narrowed only when below the cell count.
    const int32_t cells = gridCells < getCellCount() ? static_cast<int32_t>(gridCells) : getCellCount();
    for (int32_t i = 0; i < cells; ++i) {
        const int32_t row = i / m_columns;
        const int32_t column = i - row * m_columns;
        paintCell(i, getAbsoluteX() + column * stepX, getAbsoluteY() + row * stepY);
    }
    paintChildren();
}
