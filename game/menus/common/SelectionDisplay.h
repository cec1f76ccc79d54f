#pragma once
// What the car and track selections show beside their widgets: three rows of dots, lit up to the
// entry's three characteristic values, and the entry's name in a label centred on a point. Its
// settings are keys of the screen's layout file:
//     dots.amount         dots per row
//     image:dot.lit, image:dot.unlit   the two dot pictures
//     <row>.position      the first dot of each of the three rows
//     dots.nextoffset     from one dot to the next
//     <name>.position     the point the name is centred on, unless
//     <name>.disablecentering is a non-zero integer.
// The pictures belong to the layout; the display keeps pointers only while the layout is loaded.

#include <cstdint>

#include "engine/core/math/TScRectangle.h"

class GameResourceDatabase;
class TSc2DImage;
class TSeGuiLabel;

class SelectionDisplay {
public:
    static constexpr int32_t kRows = 3;

    // Reads the keys from the layout; rowKeys are the three row position keys in drawing order,
    // nameKey the name label's ("carname" reads "carname.position").
    void read(GameResourceDatabase* layout, const char* const (&rowKeys)[kRows], const char* nameKey);
    // Forgets the pictures (the layout that owns them is going).
    void clear();

    // The number of lit dots of each row.
    void setValues(int32_t first, int32_t second, int32_t third);
    int32_t getValue(int32_t row) const { return row >= 0 && row < kRows ? m_values[row] : 0; }
    // The label shows the name, centred on the name point unless centring is off.
    void showName(TSeGuiLabel* label, const char* name) const;
    // Draws the dot rows; the caller brackets 2D drawing.
    void paintDots() const;

    int32_t getDotsPerRow() const { return m_dots; }

private:
    int32_t m_dots = 0;
    TSc2DImage* m_lit = nullptr;
    TSc2DImage* m_unlit = nullptr;
    TScRectangle m_rows[kRows];
    TScRectangle m_offset;
    TScRectangle m_namePoint;
    bool m_centred = true;
    int32_t m_values[kRows] = {};
};
