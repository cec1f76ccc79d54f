#pragma once
// How widgets put images and text on the screen: images at whole screen pixels (the 2D layer
// takes 16.16), text onto the screen with the widgets' fixed blend mode and opacity, no clip.
// A null image, printer or text draws nothing.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "engine/gui/TSeGuiComponent.h"

inline void tseDrawImage(TSc2DImage* image, int32_t x, int32_t y) {
    if (image)
        image->drawAt(TScFixed::fromInt(x), TScFixed::fromInt(y));
}

inline void tsePrintText(TScPrinter* printer, int32_t x, int32_t y, const char* text) {
    if (printer && text)
        printer->print(nullptr, x, y, text, BLEND_COPY, 127, nullptr);
}

// Fills a width or height of -1 (unset) from the image, when there is one.
inline void tseSizeFromImage(TSc2DImage* image, int32_t& width, int32_t& height) {
    if (!image)
        return;
    if (width == -1)
        width = image->getWidth();
    if (height == -1)
        height = image->getHeight();
}

// The component's width and height, those of -1 filled from the image.
inline void tseSizeFromImage(TSc2DImage* image, TSeGuiComponent& component) {
    int32_t width = component.getWidth();
    int32_t height = component.getHeight();
    tseSizeFromImage(image, width, height);
    component.setSize(width, height);
}
