// Graph files from data: the default loader reads an arbitrary file in both passes, with its
// sub-files, images and samples, into a fresh scene and unloads it again.
#include <cstddef>
#include <cstdint>

#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "fuzz/GraphFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMemoryFiles* files = [] {
        static TScImageLoader* list = nullptr;
        tscSetImageLoaderList(&list);
        TScTgaLoader::create();
        return new FuzzMemoryFiles();
    }();
    tsc_fuzz::loadGraphFile(*files, data, size);
    return 0;
}
