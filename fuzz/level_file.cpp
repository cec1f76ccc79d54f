// Level and car files from data: the game's level record reader reads an arbitrary file in both
// passes, with its nested files, images, samples and particle definitions, into a fresh scene
// (the engine's records and the game's: particle systems, sprites, textures and game nodes), and
// the scene is unloaded again.
#include <cstddef>
#include <cstdint>

#include "fuzz/LevelFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tsc_fuzz::loadLevelFile(tsc_fuzz::sceneFuzzFiles(), data, size);
    return 0;
}
