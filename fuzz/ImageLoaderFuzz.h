#pragma once

// Shared body of the image loader fuzz targets: every entry point of the loader on arbitrary bytes;
// whatever decodes must have the size the header reports, and every pixel must be readable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/io/TScFile.h"
#include "engine/graphics/images/TScImageLoader.h"

// The loader is created once by the caller (after tscSetImageLoaderList); path names the file.
inline int tscFuzzImageLoader(TScImageLoader* loader, const char* path, const uint8_t* data, size_t size) {
    uint8_t* copy = new (std::nothrow) uint8_t[size ? size : 1];
    if (!copy)
        return 0;
    if (size)
        std::memcpy(copy, data, size);
    TScFile* file = TScFile::openMemory(path, copy, int32_t(size));
    if (!file) {
        delete[] copy;
        return 0;
    }
    int32_t width = 0, height = 0;
    bool alpha = false, paletted = false;
    const bool info =
        loader->canLoad(path, file) && loader->getInfo(path, file, &width, &height, &alpha, &paletted);
    uint32_t* pixels = loader->loadPixels(path, file);
    uint8_t* palette = nullptr;
    uint8_t* indices = nullptr;
    loader->loadPaletted(path, file, &palette, &indices);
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
