// TGA files from data, through the shared image loader fuzz body.
#include "engine/graphics/images/TScTgaLoader.h"
#include "fuzz/ImageLoaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TScTgaLoader* loader = [] {
        static TScImageLoader* list = nullptr;
        tscSetImageLoaderList(&list);
        return TScTgaLoader::create();
    }();
    return tscFuzzImageLoader(loader, "f.tga", data, size);
}
