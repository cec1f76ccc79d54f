#pragma once
// The button that layout files make for the type "button": an image button whose hit area is cut
// to the shape of a mask image, so a pointer counts only over the mask's non-zero pixels. Without a
// mask it is a plain image button. The mask is not owned; a mask that cannot be read counts as
// none (one trace line tells).

#include <cstdint>

#include "engine/gui/widgets/TSeGuiImageButton.h"

class TSc2DImage;

class MaskedButton : public TSeGuiImageButton {
public:
    // The image button's factory plus the mask. Null when memory runs out.
    static MaskedButton* create(TSeGuiComponent* parent, TSc2DImage* image, TSc2DImage* pressedImage,
                                TSc2DImage* focusedImage, TSc2DImage* maskImage, const char* caption,
                                TScPrinter* printer, TSeGuiFocusGroup* focusGroup, int32_t x, int32_t y,
                                int32_t captionX, int32_t captionY, int32_t pressedShiftX,
                                int32_t pressedShiftY, int32_t imageOffsetX, int32_t imageOffsetY,
                                int32_t width, int32_t height, int32_t layer, int32_t tabIndex);
    ~MaskedButton() override;

    void setMaskImage(TSc2DImage* image);
    TSc2DImage* getMaskImage() const { return m_maskImage; }

    // Screen coordinates: inside the rectangle and, with a mask, over a non-zero mask pixel.
    bool hitTest(int32_t x, int32_t y) const;
    bool contains(int32_t x, int32_t y) const override { return hitTest(x, y); }

private:
    MaskedButton() = default;
    // 1 hit, 0 miss, -1 when the mask cannot be read.
    int32_t maskPixelSet(int32_t localX, int32_t localY) const;

    TSc2DImage* m_maskImage = nullptr;
    // The unreadable mask is reported once, not on every pointer move.
    mutable bool m_maskFailureTraced = false;
};
