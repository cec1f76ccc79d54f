#pragma once
// One image at the picture's position. The image is not owned. A picture passes key events on to
// its children without having the focus, so it can hold focusable widgets.

#include <cstdint>

#include "engine/gui/TSeGuiComponent.h"

class TSc2DImage;

class TSeGuiPicture : public TSeGuiComponent {
public:
    // A width or height of -1 comes from the image. Null when memory runs out.
    static TSeGuiPicture* create(TSeGuiComponent* parent, TSc2DImage* image, int32_t x, int32_t y,
                                 int32_t width, int32_t height, int32_t layer);

    TSc2DImage* getImage() const { return m_image; }
    // Also fills a width or height of -1 from the image.
    void setImage(TSc2DImage* image);

    void paint() override;

protected:
    TSeGuiPicture() = default;

private:
    TSc2DImage* m_image = nullptr;
};
