#pragma once
// ImageMagick as an independent reader of the image files that the engine loads and the tools
// write: the RGBA bytes it decodes from a file.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/engine/core/FileTestSupport.h"

namespace tsc_test {

// Debian's convert, called directly so that no wrapper in the PATH changes the pixels.
inline const char* imageMagickConvert() {
    return "/usr/bin/convert";
}

inline bool haveImageMagick() {
    return access(imageMagickConvert(), X_OK) == 0;
}

// RGBA bytes (rows from the top) of the file as ImageMagick decodes it; empty on failure.
inline Bytes decodeWithImageMagick(const std::string& path, const std::string& format) {
    const std::string out = path + ".rgba";
    const std::string command = std::string(imageMagickConvert()) + " " + format + ":'" + path +
                                "' -auto-orient -depth 8 rgba:'" + out + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    Bytes bytes;
    FILE* f = std::fopen(out.c_str(), "rb");
    if (!f)
        return {};
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    std::remove(out.c_str());
    return bytes;
}

}  // namespace tsc_test
