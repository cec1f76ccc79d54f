/*
 * Cuts an image button's hit area to the shape of a mask. The contains override leads to hitTest,
 * which tries the rectangle first and then asks maskPixelSet about one pixel. The three-way answer
 * of maskPixelSet keeps a miss apart from a mask that could not be read, and in the latter case
 * hitTest falls back to the rectangle.
 */
#include "game/app/widgets/MaskedButton.h"

#include <new>

#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/pixels/TScPixelFormat.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "game/app/GameTrace.h"

MaskedButton* MaskedButton::create(TSeGuiComponent* parent, TSc2DImage* image, TSc2DImage* pressedImage,
                                   TSc2DImage* focusedImage, TSc2DImage* maskImage, const char* caption,
                                   TScPrinter* printer, TSeGuiFocusGroup* focusGroup, int32_t x, int32_t y,
                                   int32_t captionX, int32_t captionY, int32_t pressedShiftX,
                                   int32_t pressedShiftY, int32_t imageOffsetX, int32_t imageOffsetY,
                                   int32_t width, int32_t height, int32_t layer, int32_t tabIndex) {
    MaskedButton* button = new (std::nothrow) MaskedButton();
    if (!button)
        return nullptr;
    if (!button->setup(parent, image, pressedImage, focusedImage, caption, printer, focusGroup, x, y,
                       captionX, captionY, pressedShiftX, pressedShiftY, imageOffsetX, imageOffsetY, width,
                       height, layer, tabIndex)) {
        delete button;
        return nullptr;
    }
    button->m_maskImage = maskImage;
    return button;
}

MaskedButton::~MaskedButton() = default;

void MaskedButton::setMaskImage(TSc2DImage* image) {
    m_maskImage = image;
    // A new mask gets a trace line of its own if it cannot be read either.
    m_maskFailureTraced = false;
}

bool MaskedButton::hitTest(int32_t x, int32_t y) const {
    // The base class is named on purpose: this class's contains calls hitTest, so an unqualified
    // call would recurse without end.
    if (!TSeGuiComponent::contains(x, y))
        return false;
    if (!m_maskImage)
        return true;
    // The mask starts at the button's top left corner and is not scaled: with the button at (100,
    // 50), a pointer at (130, 60) tests mask pixel (30, 10).
    const int32_t hit = maskPixelSet(x - getAbsoluteX(), y - getAbsoluteY());
    if (hit >= 0)
        return hit == 1;
    if (!m_maskFailureTraced) {
        m_maskFailureTraced = true;
        gameTrace("Button mask cannot be read; the whole rectangle counts");
    }
    return true;
}

int32_t MaskedButton::maskPixelSet(int32_t localX, int32_t localY) const {
    TScSurface* surface = m_maskImage->lock(TSC_LOCK_READ_ONLY);
    // A failed lock is not ours to undo: the image may be locked elsewhere.
    if (!surface)
        return -1;
    // Masks are read as 16-bit words whatever their format; a 16-bit mask is read as it is, so an
    // alpha-only pixel still counts.
    const int32_t format = tscBytesPerPixel(surface->getPixelFormat()) == 2 ? 0 : PF_RGB555_16;
    void* pixels = nullptr;
    const int32_t pitch = surface->lock(&pixels, format, TSC_LOCK_READ_ONLY);
    int32_t result = -1;
    if (pitch > 0 && pixels) {
        // From here on a point beyond the mask is a miss, not a failure, so a mask smaller than
        // the button leaves the rest of it dead.
        result = 0;
        if (localX >= 0 && localY >= 0 && localX < surface->getWidth() && localY < surface->getHeight()) {
            // The pitch counts bytes while the column counts 16-bit words, so the row is found on
            // a byte pointer before the cast.
            const uint8_t* row = static_cast<const uint8_t*>(pixels) + int64_t(localY) * pitch;
            result = reinterpret_cast<const uint16_t*>(row)[localX] != 0 ? 1 : 0;
        }
        surface->unlock();
    }
    // The image lock succeeded above, so it is undone even when the surface lock failed.
    m_maskImage->unlock();
    return result;
}
