#pragma once
// What every source compiler of the content build gets besides its source and output paths, and
// the form of a compiler: contenttool has one sub-command per kind of source, each a
// ContentCompiler.

#include <string>

namespace tsc_tools {

struct ContentOptions {
    // The folder font faces are looked up in (Debian's fonts-dejavu-core by default).
    std::string fontDir;

    std::string facePath(const std::string& faceName) const { return fontDir + "/" + faceName; }
};

// Compiles one source file into its output file; false with a line for the user in *error.
using ContentCompiler = bool (*)(const ContentOptions& options, const std::string& source,
                                 const std::string& output, std::string* error);

}  // namespace tsc_tools
