#pragma once
// Font sources: a few key = value lines naming a face of the font folder and its sizes.
//
// Grid font (.font, output a 32-bit TGA):
//     face = DejaVuSans.ttf      size = 17 (pixels to the em)      cell = 20      [last = 255]
// Digit font (.digits, output an 8-bit PCX):
//     face, size, cell as above; [colour = 0xFFFFFF] [outline = 0x000000 or none]
//     [background = 0x0000FF] (the colour key of the image)

#include <string>

#include "tools/lib/ContentOptions.h"

namespace tsc_tools {

bool compileFontSource(const ContentOptions& options, const std::string& source, const std::string& output,
                       std::string* error);
bool compileDigitFontSource(const ContentOptions& options, const std::string& source,
                            const std::string& output, std::string* error);

}  // namespace tsc_tools
