#pragma once
// Settings sources (game settings, layouts, text tables, pack descriptors) and plain texts (the
// credits, the instructions): UTF-8 text in the repository, Latin-1 bytes in the game, which
// prints 8-bit text. Compiling converts the encoding and refuses what the game would silently drop
// or mangle: a character outside Latin-1, a control character, an empty file (libraries cannot
// hold one), and in settings a line that is not KEY = VALUE or a key given twice. Line endings
// and comments stay as written.

#include <string>

#include "tools/lib/ContentFiles.h"
#include "tools/lib/ContentOptions.h"

namespace tsc_tools {

// The Latin-1 form of UTF-8 text; false when the text is not UTF-8 or holds characters beyond
// Latin-1.
bool utf8ToLatin1(const std::string& utf8, std::string* latin1);
// The Latin-1 form of a UTF-8 text without control characters other than tab, CR and LF; false
// with "line N: reason" in *error.
bool textToLatin1(const Bytes& utf8, Bytes* latin1, std::string* error);
// The checked Latin-1 form of a UTF-8 settings text; false with "line N: reason" in *error.
bool settingsToLatin1(const Bytes& utf8, Bytes* latin1, std::string* error);

bool compileSettingsSource(const ContentOptions& options, const std::string& source,
                           const std::string& output, std::string* error);
bool compileTextSource(const ContentOptions& options, const std::string& source, const std::string& output,
                       std::string* error);

}  // namespace tsc_tools
