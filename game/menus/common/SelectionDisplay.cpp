/*
 * Draws three rows of dots as small gauges and places a name label, both arranged by a layout
 * file. read takes over the pictures and positions, setValues says how many dots of each row are
 * lit, and paintDots combines the two. clear drops what came from the layout but keeps the values,
 * so they show again after the next read.
 */
#include "game/menus/common/SelectionDisplay.h"

#include <cstdio>

#include "engine/core/math/TScFixed.h"
#include "engine/core/text/TScString.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "engine/gui/widgets/TSeGuiLabel.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/menus/common/MenuWidgets.h"

namespace {

// A row of dots is a handful of pictures; a broken file cannot make the paint loop run away.
constexpr int32_t kMostDots = 64;

}  // namespace

void SelectionDisplay::read(GameResourceDatabase* layout, const char* const (&rowKeys)[kRows],
                            const char* nameKey) {
    // Clearing first leaves an empty display, not the previous layout's pictures, when there is no
    // layout.
    clear();
    if (!layout)
        return;
    const int32_t dots = layout->getInt("dots.amount");
    // Clamped to 0..64: -3 becomes 0 and 1000 becomes 64.
    m_dots = dots < 0 ? 0 : dots > kMostDots ? kMostDots : dots;
    m_lit = layout->getImage("dot.lit", ContentPack::kImageFlags);
    m_unlit = layout->getImage("dot.unlit", ContentPack::kImageFlags);
    for (int32_t row = 0; row < kRows; ++row) layout->getRectangle(m_rows[row], rowKeys[row]);
    layout->getRectangle(m_offset, "dots.nextoffset");
    char key[64];
    std::snprintf(key, sizeof key, "%s.position", nameKey);
    layout->getRectangle(m_namePoint, key);
    std::snprintf(key, sizeof key, "%s.disablecentering", nameKey);
    const char* off = layout->getString(key);
    // A missing key, or text that parses to 0, leaves centring on.
    m_centred = !off || tscParseInt(off) == 0;
}

void SelectionDisplay::clear() {
    m_dots = 0;
    m_lit = nullptr;
    m_unlit = nullptr;
    for (TScRectangle& row : m_rows) row = TScRectangle();
    m_offset = TScRectangle();
    m_namePoint = TScRectangle();
    m_centred = true;
}

void SelectionDisplay::setValues(int32_t first, int32_t second, int32_t third) {
    m_values[0] = first;
    m_values[1] = second;
    m_values[2] = third;
}

void SelectionDisplay::showName(TSeGuiLabel* label, const char* name) const {
    if (!label)
        return;
    label->setText(name);
    if (!m_centred || !label->getPrinter())
        return;
    int32_t width = 0;
    int32_t height = 0;
    label->getPrinter()->measure(name ? name : "", width, height);
    // A point at x 200 and a name 75 wide give 200 - 37 = 163. The 64-bit difference cannot
    // overflow on the way into menuCoordinate.
    label->setX(menuCoordinate(int64_t(m_namePoint.x) - width / 2));
}

void SelectionDisplay::paintDots() const {
    for (int32_t row = 0; row < kRows; ++row) {
        for (int32_t i = 0; i < m_dots; ++i) {
            // A value of 3 lights dots 0 to 2; zero or less lights none, and a value above m_dots
            // lights the whole row.
            TSc2DImage* dot = i < m_values[row] ? m_lit : m_unlit;
            if (dot)
                dot->drawAt(
                    TScFixed::fromInt(menuCoordinate(int64_t(m_rows[row].x) + int64_t(i) * m_offset.x)),
                    TScFixed::fromInt(menuCoordinate(int64_t(m_rows[row].y) + int64_t(i) * m_offset.y)));
        }
    }
}
