#pragma once
// Texture sources (.texture, output a TGA): a picture size, a seed and numbered drawing steps,
// drawn in order over a transparent picture.
//
//     width = 128
//     height = 32
//     seed = 7                       (noise seeds; default 1)
//     depth = 32                     (24 drops the alpha; default 32)
//     0.draw = gradient              0.from = 0xFF203050   0.to = 0xFF101828
//     1.draw = noise                 1.amount = 12         1.scale = 4
//     2.draw = frame                 2.colour = 0xFFE0E8FF 2.radius = 6   2.thickness = 2
//
// Steps, with their keys ([optional]; a rect is x, y, width, height and defaults to the picture):
//     clear     colour
//     gradient  from, to, [rect], [radius], [direction = vertical or horizontal]
//     rect      colour, [rect], [radius]
//     frame     colour, [rect], [radius], [thickness = 1]
//     disc      colour, centre (x, y), radius
//     line      colour, start (x, y), end (x, y), [width = 1]
//     noise     amount (0-255), [scale = 1]
//     text      colour, face, size, text (Latin-1), position (x, baseline),
//               [align = left, centre or right]
// The steps run from 0 upward and end at the first missing number.

#include <string>

#include "tools/lib/ContentOptions.h"
#include "tools/lib/Picture.h"

namespace tsc_tools {

class SourceDescription;

// Draws the described picture; false with *error naming the file and key.
bool drawTexture(const SourceDescription& description, const ContentOptions& options, Picture* out,
                 std::string* error);

bool compileTextureSource(const ContentOptions& options, const std::string& source, const std::string& output,
                          std::string* error);

}  // namespace tsc_tools
