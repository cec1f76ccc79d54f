/*
 * Prepares a widget's property block in two steps: setDefaults resets it before other values are
 * laid over it, and applyAlignment then turns the alignment flags into a final position.
 */
#include "game/app/screens/WidgetProperties.h"

#include "engine/graphics/layer2d/TScPrinter.h"

namespace {
constexpr int32_t kOne = 0x10000;
}  // namespace

// The reset zeroes every field first, so only defaults other than zero or null are set below.
void WidgetProperties::setDefaults(TSeGuiComponent* root, TSeGuiFocusGroup* group) {
    *this = WidgetProperties{};
    parent = root;
    focusGroup = group;
    textOffsetX = textOffsetY = -1;
    width = height = -1;
    valueMax = kOne;
    // Half of 16.16 one, 0x8000, is the middle of the 0 to 1 range.
    value = kOne / 2;
    orientation = 1;
    thumbX = thumbY = -1;
    thumbMinX = thumbMinY = -1;
    thumbMaxX = thumbMaxY = -1;
    thumbWidth = thumbHeight = -1;
    maxLength = 256;
    rows = columns = -1;
}

// Each call moves x and y again, so call it once, after text, printer and size are final. With x
// 100, width 80 and text 50 wide, centring gives 115 and right alignment 130; without a width,
// centring gives 75.
void WidgetProperties::applyAlignment() {
    if (align == 0 || !text || !printer)
        return;
    int32_t textWidth = 0;
    int32_t textHeight = 0;
    printer->measure(text, textWidth, textHeight);
    // The centre wins over right and bottom.
    if (align & ALIGN_CENTER_X)
        x = x - textWidth / 2 + (width > 0 ? width / 2 : 0);
    else if (align & ALIGN_RIGHT)
        x = x - textWidth + (width > 0 ? width : 0);
    if (align & ALIGN_CENTER_Y)
        y = y - textHeight / 2 + (height > 0 ? height / 2 : 0);
    else if (align & ALIGN_BOTTOM)
        y = y - textHeight + (height > 0 ? height : 0);
}
