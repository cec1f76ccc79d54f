// TGA files from data: every entry point of the loader on arbitrary bytes; whatever decodes
// must have the size the header reports, and every pixel must be readable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/TScFile.h"
#include "engine/graphics/TScTgaLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TScTgaLoader* loader = [] {
        static TScImageLoader* list = nullptr;
        tscSetImageLoaderList(&list);
        return TScTgaLoader::create();
    }();
    uint8_t* copy = new (std::nothrow) uint8_t[size ? size : 1];
    if (!copy)
        return 0;
    if (size)
        std::memcpy(copy, data, size);
    TScFile* file = TScFile::openMemory("f.tga", copy, int32_t(size));
    if (!file) {
        delete[] copy;
        return 0;
    }
    int32_t width = 0, height = 0;
    bool alpha = false, paletted = false;
    const bool info =
        loader->canLoad("f.tga", file) && loader->getInfo("f.tga", file, &width, &height, &alpha, &paletted);
    uint32_t* pixels = loader->loadPixels("f.tga", file);
    uint8_t* palette = nullptr;
    uint8_t* indices = nullptr;
    loader->loadPaletted("f.tga", file, &palette, &indices);
    const size_t count = size_t(width) * size_t(height);
    if ((pixels || indices) && !info)
        std::abort();
    uint32_t sum = 0;
    for (size_t i = 0; pixels && i < count; ++i) sum += pixels[i];
    for (size_t i = 0; indices && i < count; ++i) sum += indices[i];
    for (size_t i = 0; palette && i < 768; ++i) sum += palette[i];
    if ((palette == nullptr) != (indices == nullptr))
        std::abort();
    delete[] pixels;
    delete[] palette;
    delete[] indices;
    file->close();
    volatile uint32_t sink = sum;
    (void)sink;
    return 0;
}
