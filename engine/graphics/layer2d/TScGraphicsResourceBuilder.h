#pragma once
// How the resource database builds images and printers: images through tscLoadImage and the
// current 2D image manager, printers over a grid font with the database's spacing rules. The
// engine installs the one instance as the database's default builder at start-up.

#include "engine/core/io/TScResourceDatabase.h"

class TScGraphicsResourceBuilder : public TScResourceBuilder {
public:
    TSc2DImage* buildImage(const char* file, int32_t pixelFormat, uint32_t flags) override;
    void destroyImage(TSc2DImage* image) override;
    // Letter spacing from the descriptor, line spacing the font's line height, space width half
    // the line spacing.
    TScFontPrinter* buildPrinter(const char* fontImage, int32_t letterSpacing, uint32_t colourKey) override;
    void destroyPrinter(TScFontPrinter* printer) override;

    // The process-wide instance.
    static TScGraphicsResourceBuilder* get();
};
