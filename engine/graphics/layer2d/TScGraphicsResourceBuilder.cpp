/*
 * Turns files into drawable objects and takes them apart again, with a null result for a failed
 * build. An image passes from the loader to the current manager, while a printer is wired to a
 * font made just for it. Since the printer does not free its font, each object must go back
 * through the matching destroy method.
 */
#include "engine/graphics/layer2d/TScGraphicsResourceBuilder.h"

#include <new>

#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/layer2d/TScFont.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "engine/graphics/pixels/TScSurface.h"

TSc2DImage* TScGraphicsResourceBuilder::buildImage(const char* file, int32_t pixelFormat, uint32_t flags) {
    TSc2DImageManager* manager = tscGetImageManager();
    if (!manager)
        return nullptr;
    // Loaded only once a manager is known, so the early return has no surface to free.
    TScSurface* surface = tscLoadImage(file, pixelFormat);
    if (!surface)
        return nullptr;
    TSc2DImage* image = manager->createImage(surface, flags);
    if (!image) {
        // A refused surface is still ours to free; after success it is not deleted here.
        delete surface;
        return nullptr;
    }
    image->setPivot(TScVector2(TScFixed::fromRaw(0), TScFixed::fromRaw(0)));
    return image;
}

void TScGraphicsResourceBuilder::destroyImage(TSc2DImage* image) {
    delete image;
}

TScFontPrinter* TScGraphicsResourceBuilder::buildPrinter(const char* fontImage, int32_t letterSpacing,
                                                         uint32_t colourKey) {
    TScGridFont* font = new (std::nothrow) TScGridFont();
    TScFontPrinter* printer = font ? new (std::nothrow) TScFontPrinter() : nullptr;
    // Covers either allocation failing; deleting a null font does nothing.
    if (!printer) {
        delete font;
        return nullptr;
    }
    // The printer is made whatever the font load reports; over an empty font it maps nothing.
    font->load(fontImage, colourKey, TScFixed::fromInt(1), TScFixed::fromInt(1));
    // Must come before the setters, because it clears the font and all three spacings.
    printer->reset();
    printer->setFont(font);
    printer->setLetterSpacing(letterSpacing);
    TScFixed lineHeight = TScFixed::fromRaw(0);
    font->getLineHeight(lineHeight);
    // Drops the 16 fraction bits: a line height of 15.5 gives 15, and then a space width of 7.
    printer->setLineSpacing(lineHeight.raw() >> 16);
    printer->setSpaceWidth(printer->getLineSpacing() / 2);
    return printer;
}

void TScGraphicsResourceBuilder::destroyPrinter(TScFontPrinter* printer) {
    if (!printer)
        return;
    // The font goes first because its pointer is read from the printer.
    delete printer->getFont();
    delete printer;
}

TScGraphicsResourceBuilder* TScGraphicsResourceBuilder::get() {
    static TScGraphicsResourceBuilder instance;
    return &instance;
}
