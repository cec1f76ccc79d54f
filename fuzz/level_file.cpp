// Level and car files from data: the game's level record reader reads an arbitrary file in both
// passes, with its nested files, images, samples and particle definitions, into a fresh scene
// (the engine's records and the game's: particle systems, sprites, textures and game nodes), and
// the scene is unloaded again.
#include <cstddef>
#include <cstdint>

#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "fuzz/LevelFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMemoryFiles* files = [] {
        static TScImageLoader* list = nullptr;
        tscSetImageLoaderList(&list);
        TScTgaLoader::create();
        return new FuzzMemoryFiles();
    }();
    tsc_fuzz::loadLevelFile(*files, data, size);
    return 0;
}
