// contenttool: compiles one source of the demo content into the file the game reads. The content
// build (data/CMakeLists.txt) runs it once per source file, with the sub-command of the source's
// kind, then packs the outputs with cfltool.
//
//   contenttool [--fonts DIR] KIND SOURCE OUTPUT
//
// DIR is the folder font faces are looked up in. Exit codes: 0 done, 1 failed, 2 usage. A failed
// step leaves no output behind.

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/lib/ContentOptions.h"
#include "tools/lib/FontSource.h"
#include "tools/lib/SettingsSource.h"
#include "tools/lib/TextureSource.h"
#include "tools/lib/audio/MusicSource.h"
#include "tools/lib/audio/SoundSource.h"
#include "tools/lib/scene/CarSource.h"
#include "tools/lib/scene/LevelSource.h"
#include "tools/lib/scene/ShowroomSource.h"

namespace {

using namespace tsc_tools;

// One sub-command per kind of source; a new kind is a compiler in the tools library and a row here.
const struct {
    const char* name;
    ContentCompiler compile;
    const char* what;
} kKinds[] = {
    {"settings", compileSettingsSource, "settings text (UTF-8) to the game's Latin-1"},
    {"text", compileTextSource, "plain text (UTF-8) to the game's Latin-1"},
    {"font", compileFontSource, "grid font description to a 32-bit TGA"},
    {"digits", compileDigitFontSource, "digit font description to an 8-bit PCX"},
    {"texture", compileTextureSource, "texture recipe to a TGA"},
    {"sound", compileSoundSource, "synthesiser recipe to a 16-bit WAV"},
    {"music", compileMusicSource, "music score to an XM module"},
    {"car", compileCarSource, "car description to a car model graph file"},
    {"level", compileLevelSource, "level description to a level scene file"},
    {"showroom", compileShowroomSource, "showroom description to a car-choice scene file"},
};

int usage(FILE* out) {
    std::fprintf(out, "usage: contenttool [--fonts DIR] KIND SOURCE OUTPUT\nkinds:\n");
    for (const auto& k : kKinds) std::fprintf(out, "  %-9s %s\n", k.name, k.what);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    ContentOptions options;
    options.fontDir = "/usr/share/fonts/truetype/dejavu";
    int at = 1;
    if (at < argc && (std::strcmp(argv[at], "--help") == 0 || std::strcmp(argv[at], "-h") == 0))
        return usage(stdout), 0;
    if (at + 1 < argc && std::strcmp(argv[at], "--fonts") == 0) {
        options.fontDir = argv[at + 1];
        at += 2;
    }
    if (argc - at != 3)
        return usage(stderr);
    for (const auto& k : kKinds) {
        if (std::strcmp(argv[at], k.name) != 0)
            continue;
        std::string error;
        if (!k.compile(options, argv[at + 1], argv[at + 2], &error)) {
            std::fprintf(stderr, "contenttool: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "contenttool: unknown kind \"%s\"\n", argv[at]);
    return usage(stderr);
}
