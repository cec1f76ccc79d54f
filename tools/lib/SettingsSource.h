#pragma once
// Settings sources (game settings, layouts, text tables, pack descriptors): UTF-8 text in the
// repository, Latin-1 bytes in the game, which prints 8-bit text. Compiling converts the encoding
// and refuses what the game's settings reader would silently drop or mangle: a line that is not
// KEY = VALUE, a key given twice, a character outside Latin-1, a control character, an empty
// file (libraries cannot hold one). Line endings and comments stay as written.

#include <string>

#include "tools/lib/ContentFiles.h"
#include "tools/lib/ContentOptions.h"

namespace tsc_tools {

// The Latin-1 form of UTF-8 text; false when the text is not UTF-8 or holds characters beyond
// Latin-1.
bool utf8ToLatin1(const std::string& utf8, std::string* latin1);
// The checked Latin-1 form of a UTF-8 settings text; false with "line N: reason" in *error.
bool settingsToLatin1(const Bytes& utf8, Bytes* latin1, std::string* error);

bool compileSettingsSource(const ContentOptions& options, const std::string& source,
                           const std::string& output, std::string* error);

}  // namespace tsc_tools
