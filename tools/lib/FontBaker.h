#pragma once
// Bakes font images the engine's fonts and the race display read, from a font face rendered by
// FreeType:
// - a grid font: square cells stacked top to bottom, one per character from '!' upward in
//   character order; printable characters white with their coverage in alpha, the control codes
//   0x7F-0x9F and the no-break space left empty (a 32-bit picture, stored as TGA);
// - a digit font: 4 x 4 square cells holding '0'-'9' in cells 0-9, '/' in 10 and ':' in 11, each
//   centred, in flat colours on a background that is the image's colour key (an indexed picture,
//   stored as PCX).
// A glyph that does not fit its cell is an error, never a silently clipped character.

#include <cstdint>
#include <string>

#include "tools/lib/PcxWriter.h"
#include "tools/lib/Picture.h"

namespace tsc_tools {

struct GridFontRecipe {
    std::string facePath;
    int32_t pixelSize = 0;  // pixels to the em
    int32_t cell = 0;       // cell side in pixels: the image width and the font's line height
    uint32_t last = 0xFF;   // last character code, '~' (126) to 0xFF
};

struct DigitFontRecipe {
    std::string facePath;
    int32_t pixelSize = 0;
    int32_t cell = 0;
    uint32_t glyphColour = 0xFFFFFF;    // 0xRRGGBB
    uint32_t outlineColour = 0x000000;  // a one-pixel ring around each glyph
    bool outline = true;
    uint32_t background = 0x0000FF;  // the colour key
};

// True when the character has a visible glyph in a baked grid font.
bool isPrintableLatin1(uint32_t code);

bool bakeGridFont(const GridFontRecipe& recipe, Picture* out, std::string* error);
// Palette index 0 is the background, 1 the glyph colour, 2 the outline.
bool bakeDigitFont(const DigitFontRecipe& recipe, IndexedPicture* out, std::string* error);

}  // namespace tsc_tools
