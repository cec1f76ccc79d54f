/*
 * Builds a check box by filling a table of images by state and kind, so that painting only has to
 * look up one entry and draw it. Pressing, arming and flipping the state come from the toggle
 * button base.
 */
#include "engine/gui/widgets/TSeGuiCheckBox.h"

#include <initializer_list>
#include <new>

#include "engine/gui/widgets/TSeGuiDraw.h"

namespace {

enum : int32_t { kPlain = 0, kPressed = 1, kFocused = 2 };

}  // namespace

TSeGuiCheckBox* TSeGuiCheckBox::create(TSeGuiComponent* parent, TSc2DImage* on, TSc2DImage* onPressed,
                                       TSc2DImage* onFocused, TSc2DImage* off, TSc2DImage* offPressed,
                                       TSc2DImage* offFocused, TSeGuiFocusGroup* focusGroup, int32_t x,
                                       int32_t y, int32_t width, int32_t height, int32_t layer,
                                       int32_t tabIndex) {
    TSeGuiCheckBox* box = new (std::nothrow) TSeGuiCheckBox();
    if (!box)
        return nullptr;
    TSc2DImage*(&images)[2][3] = box->m_images;
    images[1][kPlain] = on;
    images[1][kPressed] = onPressed ? onPressed : on;
    images[1][kFocused] = onFocused ? onFocused : on;
    images[0][kPlain] = off;
    images[0][kPressed] = offPressed ? offPressed : off;
    images[0][kFocused] = offFocused ? offFocused : off;

    if (width == -1 || height == -1) {
        // The first image present serves both dimensions, and a given width or height is kept: 40
        // by -1 with an image 16 high becomes 40 by 16.
        for (TSc2DImage* image : {on, off, onPressed, offPressed, onFocused, offFocused}) {
            if (image) {
                tseSizeFromImage(image, width, height);
                break;
            }
        }
    }
    if (!box->init(parent, x, y, width, height, layer, true, focusGroup, tabIndex)) {
        delete box;
        return nullptr;
    }
    return box;
}

void TSeGuiCheckBox::paint() {
    // Armed comes before focused, so a focused box still shows its press.
    const int32_t kind = isArmed() ? kPressed : hasFocus() ? kFocused : kPlain;
    // A state other than 1 draws from the off row.
    tseDrawImage(m_images[getState() == 1 ? 1 : 0][kind], getAbsoluteX(), getAbsoluteY());
    paintChildren();
}
