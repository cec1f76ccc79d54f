#pragma once
// One font face at one pixel size, rendered with FreeType into 8-bit coverage maps: the source of
// the baked grid and digit fonts and of text drawn into pictures. Codes are Latin-1, which maps
// one to one onto the first 256 Unicode code points. The rasterizer owns its FreeType library and
// face.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/Picture.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace tsc_tools {

// One rendered character: coverage rows from the top, placed relative to the pen on the baseline.
struct RasterGlyph {
    int32_t left = 0;  // columns from the pen to the map's first column
    int32_t top = 0;   // rows from the map's first row up to the baseline
    int32_t width = 0;
    int32_t height = 0;
    int32_t advance = 0;  // whole pixels the pen moves
    std::vector<uint8_t> coverage;
};

class FontRasterizer {
public:
    FontRasterizer() = default;
    ~FontRasterizer();

    // Opens the face file at `pixelSize` pixels to the em; false with the reason in *error.
    bool open(const std::string& facePath, int32_t pixelSize, std::string* error);
    // Renders the character; false (with *error) when the face has no glyph for it.
    bool render(uint32_t code, RasterGlyph* out, std::string* error) const;
    // Pixels from the baseline up to the face's top and down to its bottom, rounded up.
    int32_t getAscender() const { return ascender; }
    int32_t getDescender() const { return descender; }
    // Width in pixels of the Latin-1 text set with the face's own advances; false with *error.
    bool measure(const std::string& text, int32_t* width, std::string* error) const;
    // Draws the Latin-1 text with its pen starting at (x, baseline); false with *error.
    bool drawText(Picture& picture, int32_t x, int32_t baseline, const std::string& text, uint32_t argb,
                  std::string* error) const;

private:
    FontRasterizer(const FontRasterizer&) = delete;
    FontRasterizer& operator=(const FontRasterizer&) = delete;

    FT_LibraryRec_* library = nullptr;
    FT_FaceRec_* face = nullptr;
    int32_t ascender = 0;
    int32_t descender = 0;
};

}  // namespace tsc_tools
