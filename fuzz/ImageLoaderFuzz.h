#pragma once

// Shared body of the image loader fuzz targets: every entry point of the loader on arbitrary bytes,
// then the same bytes by name through the image functions into every destination format. Whatever
// decodes must have the size the header reports, every pixel must be readable, and the functions
// must agree with the loader they are built on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/io/TScFile.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/pixels/TScPixelFormat.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "fuzz/FuzzMemoryFiles.h"

namespace tsc_fuzz {

// What the loader itself made of the input; the arrays are the loader's results.
struct LoaderResult {
    int32_t width = 0;  // 0 when getInfo refused the file
    int32_t height = 0;
    bool hasAlpha = false;
    bool paletted = false;
    const uint32_t* pixels = nullptr;
    const uint8_t* palette = nullptr;
    const uint8_t* indices = nullptr;
};

// Larger images are left to the loader-level checks: each one is decoded two dozen times here.
constexpr int64_t kMaxConvertedPixels = int64_t(1) << 18;
constexpr uint8_t kCanary = 0xA5;

inline bool sameArray(const void* a, const void* b, size_t bytes) {
    if (!a || !b)
        return a == b;
    return std::memcmp(a, b, bytes) == 0;
}

// tscLoadImageInto with rows padded past the pixels (pitches stay multiples of 4): the padding
// must stay untouched, a refused file must not report success, and what the loader decodes must
// convert.
inline void checkLoadInto(const char* path, const LoaderResult& r, int32_t format) {
    const size_t count = size_t(r.width) * size_t(r.height);
    const int32_t automatic = format != PF_NONE ? format : r.hasAlpha ? PF_RGBA5551_16 : PF_RGB555_16;
    const size_t rowBytes = size_t(r.width) * tscBytesPerPixel(automatic);
    const size_t pitch = (rowBytes + 3) / 4 * 4 + 4;
    // The paletted form is 256 16-bit colours followed by the index bytes.
    const size_t used = automatic == PF_PALETTE8 ? 512 + count : pitch * size_t(r.height);
    std::vector<uint8_t> destination(used + 16, kCanary);
    const bool ok = tscLoadImageInto(path, destination.data(), static_cast<int32_t>(pitch), format);
    const bool known = tscBytesPerPixel(automatic) != 0;
    if (ok && (r.width == 0 || !known))
        std::abort();
    const bool decodable = r.paletted ? r.palette && r.indices : r.pixels && automatic != PF_PALETTE8;
    if (decodable && known && !ok)
        std::abort();
    if (!ok)
        return;
    for (size_t i = used; i < destination.size(); ++i)
        if (destination[i] != kCanary)
            std::abort();
    if (automatic == PF_PALETTE8) {
        if (!sameArray(destination.data() + 512, r.indices, count))
            std::abort();
        return;
    }
    for (int32_t y = 0; y < r.height; ++y) {
        const uint8_t* row = destination.data() + size_t(y) * pitch;
        for (size_t i = rowBytes; i < pitch; ++i)
            if (row[i] != kCanary)
                std::abort();
        // True colour into its own format is a copy.
        if (format == PF_ARGB8888 && !r.paletted &&
            std::memcmp(row, r.pixels + size_t(y) * size_t(r.width), rowBytes) != 0)
            std::abort();
    }
}

// The name-based image functions over the input mounted in memory.
inline void checkImageFunctions(const char* path, const LoaderResult& r) {
    int32_t width = -1, height = -1;
    tscGetImageInfo(path, &width, &height, nullptr, nullptr);
    if (width != r.width || height != r.height)
        std::abort();
    if (int64_t(width) * height > kMaxConvertedPixels)
        return;
    const size_t count = size_t(width) * size_t(height);

    uint32_t* pixels = tscLoadImagePixels(path);
    const bool samePixels = sameArray(pixels, r.pixels, count * 4);
    delete[] pixels;
    uint8_t* palette = nullptr;
    uint8_t* indices = nullptr;
    tscLoadImagePaletted(path, &palette, &indices);
    const bool samePalette = sameArray(palette, r.palette, 768) && sameArray(indices, r.indices, count);
    delete[] palette;
    delete[] indices;
    if (!samePixels || !samePalette)
        std::abort();

    // Every format, and one past the last, which must be refused.
    for (int32_t format = PF_NONE; format <= TSC_PIXEL_FORMAT_COUNT; ++format) {
        TScSurface* surface = tscLoadImage(path, format);
        if (surface &&
            (surface->getWidth() != width || surface->getHeight() != height ||
             (format != PF_NONE && surface->getPixelFormat() != format) || format == TSC_PIXEL_FORMAT_COUNT))
            std::abort();
        delete surface;
        checkLoadInto(path, r, format);
    }
}

}  // namespace tsc_fuzz

// The loader is created once by the caller (after tscSetImageLoaderList, as the only loader of
// that list); path names the file and picks the loader by its extension.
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
    tsc_fuzz::LoaderResult r;
    const bool info = loader->canLoad(path, file) &&
                      loader->getInfo(path, file, &r.width, &r.height, &r.hasAlpha, &r.paletted);
    if (!info)
        r = tsc_fuzz::LoaderResult();
    uint32_t* pixels = loader->loadPixels(path, file);
    uint8_t* palette = nullptr;
    uint8_t* indices = nullptr;
    loader->loadPaletted(path, file, &palette, &indices);
    file->close();
    const size_t count = size_t(r.width) * size_t(r.height);
    if ((pixels || indices) && !info)
        std::abort();
    if ((palette == nullptr) != (indices == nullptr))
        std::abort();
    uint32_t sum = 0;
    for (size_t i = 0; pixels && i < count; ++i) sum += pixels[i];
    for (size_t i = 0; indices && i < count; ++i) sum += indices[i];
    for (size_t i = 0; palette && i < 768; ++i) sum += palette[i];
    volatile uint32_t sink = sum;
    (void)sink;

    static FuzzMemoryFiles files;
    r.pixels = pixels;
    r.palette = palette;
    r.indices = indices;
    if (files.set({{path, data, size}}))
        tsc_fuzz::checkImageFunctions(path, r);
    delete[] pixels;
    delete[] palette;
    delete[] indices;
    return 0;
}
