// PCX files from data, through the shared image loader fuzz body.
#include "engine/graphics/images/TScPcxLoader.h"
#include "fuzz/ImageLoaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TScPcxLoader* loader = [] {
        static TScImageLoader* list = nullptr;
        tscSetImageLoaderList(&list);
        return TScPcxLoader::create();
    }();
    return tscFuzzImageLoader(loader, "f.pcx", data, size);
}
