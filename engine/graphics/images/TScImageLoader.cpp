/*
 * Opens image files, finds a registered loader that accepts them and delivers the picture as a
 * surface, 32-bit pixels, palette with indices, or converted rows in a caller's buffer. The public
 * functions open the file, let tscFindImageLoader question the loaders in list order, then call
 * the chosen loader's virtual methods. tscLoadImage and tscLoadImageInto share tscConvertImage,
 * which closes the file itself, so they must not close it after that call. The loader list is
 * shared state, and its head is looked up afresh on each use.
 */
#include "engine/graphics/images/TScImageLoader.h"

#include <cstring>
#include <new>

#include "engine/core/io/TScFile.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/text/TScString.h"
#include "engine/graphics/pixels/TScPixelFormat.h"
#include "engine/graphics/pixels/TScSurface.h"

namespace {

TScImageLoader* gDefaultHead = nullptr;
TScImageLoader** gInstalled = nullptr;

// An installed list first, then the engine context's field, then the library-wide head.
TScImageLoader** currentList() {
    if (gInstalled)
        return gInstalled;
    if (TScContext* context = TScCore::getContext())
        return &context->imageLoaders;
    return &gDefaultHead;
}

void rewind(TScFile* file) {
    file->seek(0, 0);
}

// An explicit format passes through unchanged, so resolving a format twice does no harm.
int32_t automaticFormat(int32_t format, bool hasAlpha) {
    if (format != PF_NONE)
        return format;
    return hasAlpha ? PF_RGBA5551_16 : PF_RGB555_16;
}

// Stores one pixel of the caller's buffer, which need not be aligned to the pixel size (nor
// its pitch a multiple of it).
template <typename Out>
inline void store(uint8_t* at, uint32_t value) {
    const Out v = static_cast<Out>(value);
    std::memcpy(at, &v, sizeof v);
}

// Writes width x height values from a source of per-pixel words through a conversion table or
// converter into rows `pitch` bytes apart, in 16 or 32 bits.
template <typename Out, typename Get>
void writeRows(void* destination, int32_t pitch, int32_t width, int32_t height, Get get) {
    // The source is packed without padding, so its index is y * width + x, while the destination
    // advances by pitch. Bytes between the end of a row and the next are left as they were.
    uint8_t* row = static_cast<uint8_t*>(destination);
    for (int32_t y = 0; y < height; ++y, row += pitch) {
        for (int32_t x = 0; x < width; ++x)
            store<Out>(row + size_t(x) * sizeof(Out), get(int64_t(y) * width + x));
    }
}

// The loader hands over both arrays, and they are freed here on success and failure alike. Palette
// entries are converted once, so each pixel costs only a table lookup.
bool convertPaletted(TScImageLoader* loader, const char* path, TScFile* file, int32_t format, int32_t width,
                     int32_t height, int32_t pitch, void* destination) {
    uint8_t* palette = nullptr;
    uint8_t* indices = nullptr;
    loader->loadPaletted(path, file, &palette, &indices);
    bool ok = palette && indices;
    if (ok && format == PF_PALETTE8) {
        // The output is 512 bytes of 16-bit palette followed directly by the indices. The pitch is
        // not used: a 100 x 50 image fills 512 + 5000 = 5512 bytes.
        uint8_t* out = static_cast<uint8_t*>(destination);
        for (int32_t i = 0; i < 256; ++i) {
            const uint8_t* c = palette + 3 * i;
            // The triple 255, 128, 0 becomes 0xFF8000.
            uint32_t rgb = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
            store<uint16_t>(out + 2 * i, tscConvertPixel(rgb, PF_XRGB8888, PF_RGB555_16));
        }
        std::memcpy(out + 512, indices, size_t(width) * size_t(height));
    } else if (ok) {
        uint32_t table[256];
        for (int32_t i = 0; i < 256; ++i) {
            const uint8_t* c = palette + 3 * i;
            uint32_t rgb = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
            table[i] = tscConvertPixel(rgb, PF_XRGB8888, format);
        }
        auto get = [&](int64_t i) { return table[indices[i]]; };
        if (tscBytesPerPixel(format) == 2) {
            writeRows<uint16_t>(destination, pitch, width, height, get);
        } else {
            writeRows<uint32_t>(destination, pitch & ~3, width, height, get);
        }
    }
    // Frees whichever array did arrive if the loader delivered only one; deleting null does
    // nothing.
    delete[] palette;
    delete[] indices;
    return ok;
}

bool convertTrueColour(TScImageLoader* loader, const char* path, TScFile* file, int32_t format, int32_t width,
                       int32_t height, int32_t pitch, void* destination) {
    uint32_t* pixels = loader->loadPixels(path, file);
    if (!pixels)
        return false;
    TScPixelConverter convert = tscGetPixelConverter(PF_ARGB8888, format);
    // A missing converter is acceptable only when the target already has the layout of the loaded
    // pixels, which are then stored as they are.
    bool ok = convert != nullptr || format == PF_ARGB8888;
    if (ok) {
        auto get = [&](int64_t i) { return convert ? convert(pixels[i]) : pixels[i]; };
        if (tscBytesPerPixel(format) == 2) {
            writeRows<uint16_t>(destination, pitch, width, height, get);
        } else {
            writeRows<uint32_t>(destination, pitch, width, height, get);
        }
    }
    delete[] pixels;
    return ok;
}

}  // namespace

bool tscImageSizeAllowed(int64_t width, int64_t height) {
    // Both limits matter: 16384 x 4096 is exactly the largest pixel count, so 16384 x 4097 fails
    // although each side is allowed. The sides are tested first, which keeps the product far from
    // overflowing.
    return width > 0 && height > 0 && width <= TSC_IMAGE_MAX_SIDE && height <= TSC_IMAGE_MAX_SIDE &&
           width * height <= TSC_IMAGE_MAX_PIXELS;
}

TScImageLoader::TScImageLoader() {
    // A loader is in the list as soon as its base part is constructed. It must be created with
    // new, because the list functions delete it.
    tscRegisterImageLoader(this);
}

// The size comes from getInfo and the data from loadPaletted, so a loader that relies on this
// version must report the same dimensions in both. A loader that overrides neither loading method
// gets null here.
uint32_t* TScImageLoader::loadPixels(const char* path, TScFile* file) {
    int32_t width = 0;
    int32_t height = 0;
    if (!getInfo(path, file, &width, &height, nullptr, nullptr))
        return nullptr;
    rewind(file);
    // Checked before anything is allocated from sizes that the file supplied.
    if (!tscImageSizeAllowed(width, height))
        return nullptr;
    uint8_t* palette = nullptr;
    uint8_t* indices = nullptr;
    loadPaletted(path, file, &palette, &indices);
    uint32_t* pixels = nullptr;
    if (palette && indices) {
        uint32_t table[256];
        for (int32_t i = 0; i < 256; ++i) {
            const uint8_t* c = palette + 3 * i;
            // Palette entries carry no alpha, so every pixel is made opaque.
            table[i] = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        }
        size_t count = size_t(width) * size_t(height);
        pixels = new (std::nothrow) uint32_t[count];
        if (pixels) {
            for (size_t i = 0; i < count; ++i) pixels[i] = table[indices[i]];
        }
    }
    delete[] palette;
    delete[] indices;
    return pixels;
}

void TScImageLoader::loadPaletted(const char*, TScFile*, uint8_t** palette, uint8_t** indices) {
    if (palette)
        *palette = nullptr;
    if (indices)
        *indices = nullptr;
}

TScSurface* TScImageLoader::loadSurface(const char*, TScFile*, int32_t) {
    // Null sends tscLoadImage on to its own route through getInfo and tscConvertImage.
    return nullptr;
}

void tscSetImageLoaderList(TScImageLoader** head) {
    gInstalled = head;
}

TScImageLoader** tscGetImageLoaderList() {
    return currentList();
}

TScImageLoader* tscDestroyImageLoader(TScImageLoader* loader) {
    if (!loader)
        return nullptr;
    // Read before the delete, since the link lives inside the loader.
    TScImageLoader* next = loader->next;
    delete loader;
    return next;
}

void tscDestroyImageLoaders() {
    TScImageLoader** head = currentList();
    // The chain is detached from the head before its loaders are deleted, so the list does not
    // lead to freed objects meanwhile.
    TScImageLoader* loader = *head;
    *head = nullptr;
    while (loader) loader = tscDestroyImageLoader(loader);
}

// The constructor already calls this, so do not register a loader again while it is listed:
// registering the current head a second time would link it to itself and walks of the list would
// not end.
void tscRegisterImageLoader(TScImageLoader* loader) {
    if (!loader)
        return;
    TScImageLoader** head = currentList();
    loader->next = *head;
    *head = loader;
    // The context deletes its loaders through this when it is destroyed.
    TScContext* context = TScCore::getContext();
    // Loaders in an installed list or under the library-wide head do not set this hook;
    // tscDestroyImageLoaders deletes them while their list is the current one.
    if (context && head == &context->imageLoaders)
        context->foreign.destroyImageLoader = tscDestroyImageLoader;
}

TScImageLoader* tscFindImageLoader(const char* path, TScFile* file) {
    if (!file)
        return nullptr;
    for (TScImageLoader* loader = *currentList(); loader; loader = loader->next) {
        rewind(file);
        if (loader->canLoad(path, file)) {
            // canLoad may have read from the file, and callers pass it straight on to the loader.
            rewind(file);
            return loader;
        }
    }
    return nullptr;
}

bool tscConvertImage(const char* path, TScImageLoader* loader, TScFile* file, int32_t format, int32_t width,
                     int32_t height, bool hasAlpha, bool paletted, int32_t pitch, void* destination) {
    bool ok = false;
    format = automaticFormat(format, hasAlpha);
    uint32_t bytes = tscBytesPerPixel(format);
    bool sizeOk = tscImageSizeAllowed(width, height);
    if (!loader || !file || !destination || !sizeOk) {
        ok = false;
    } else if (format == PF_PALETTE8) {
        // Only a paletted source can fill this format. No pitch test is needed because the output
        // is packed.
        ok = paletted && convertPaletted(loader, path, file, format, width, height, pitch, destination);
    } else if ((bytes == 2 || bytes == 4) && int64_t(pitch) >= int64_t(width) * bytes) {
        ok = paletted ? convertPaletted(loader, path, file, format, width, height, pitch, destination)
                      : convertTrueColour(loader, path, file, format, width, height, pitch, destination);
    }
    // Reached for rejected arguments as well, so callers never have to ask whether the file is
    // still open.
    if (file)
        file->close();
    return ok;
}

TScSurface* tscLoadImage(const char* path, int32_t format) {
    TScFile* file = TScFile::open(path, "rb");
    if (!file)
        return nullptr;
    TScImageLoader* loader = tscFindImageLoader(path, file);
    if (!loader) {
        file->close();
        return nullptr;
    }
    // The loader gets the first chance to build the surface itself; the generic conversion below
    // runs only if it returns null.
    if (TScSurface* surface = loader->loadSurface(path, file, format)) {
        file->close();
        return surface;
    }
    rewind(file);
    int32_t width = 0;
    int32_t height = 0;
    bool hasAlpha = false;
    bool paletted = false;
    bool info = loader->getInfo(path, file, &width, &height, &hasAlpha, &paletted);
    rewind(file);
    // Resolved before the surface exists, so that creation, lock and conversion all use the same
    // format.
    format = automaticFormat(format, hasAlpha);
    TScSurface* surface = nullptr;
    if (info && format != PF_PALETTE8 && tscImageSizeAllowed(width, height)) {
        surface = TScSurface::create(width, height, format);
    }
    if (!surface) {
        file->close();
        return nullptr;
    }
    void* pixels = nullptr;
    int32_t pitch = surface->lock(&pixels, format, TSC_LOCK_DISCARD);
    bool ok = pitch > 0 && pixels &&
              tscConvertImage(path, loader, file, format, width, height, hasAlpha, paletted, pitch, pixels);
    // The exact opposite of the condition under which tscConvertImage ran above, so the file is
    // closed once on either path.
    if (pitch <= 0 || !pixels)
        file->close();
    surface->unlock();
    // The conversion may have stopped without writing the pixels, so the surface is dropped rather
    // than returned.
    if (!ok) {
        delete surface;
        return nullptr;
    }
    return surface;
}

void tscStoreImageInfo(int32_t w, int32_t h, bool alpha, bool isPaletted, int32_t* width, int32_t* height,
                       bool* hasAlpha, bool* paletted) {
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (hasAlpha)
        *hasAlpha = alpha;
    if (paletted)
        *paletted = isPaletted;
}

void tscGetImageInfo(const char* path, int32_t* width, int32_t* height, bool* hasAlpha, bool* paletted) {
    // Set before the file is opened, so every early exit leaves zeros in the outputs.
    tscStoreImageInfo(0, 0, false, false, width, height, hasAlpha, paletted);
    TScFile* file = TScFile::open(path, "rb");
    if (!file)
        return;
    if (TScImageLoader* loader = tscFindImageLoader(path, file)) {
        // Locals keep values from a getInfo that fails halfway out of the caller's outputs.
        int32_t w = 0;
        int32_t h = 0;
        bool a = false;
        bool p = false;
        if (loader->getInfo(path, file, &w, &h, &a, &p))
            tscStoreImageInfo(w, h, a, p, width, height, hasAlpha, paletted);
    }
    file->close();
}

uint32_t* tscLoadImagePixels(const char* path) {
    TScFile* file = TScFile::open(path, "rb");
    if (!file)
        return nullptr;
    uint32_t* pixels = nullptr;
    if (TScImageLoader* loader = tscFindImageLoader(path, file))
        pixels = loader->loadPixels(path, file);
    file->close();
    return pixels;
}

void tscLoadImagePaletted(const char* path, uint8_t** palette, uint8_t** indices) {
    if (palette)
        *palette = nullptr;
    if (indices)
        *indices = nullptr;
    // A single array would be useless without the other, so nothing is loaded unless both can be
    // returned.
    if (!palette || !indices)
        return;
    TScFile* file = TScFile::open(path, "rb");
    if (!file)
        return;
    if (TScImageLoader* loader = tscFindImageLoader(path, file)) {
        loader->loadPaletted(path, file, palette, indices);
        // Turns a half result into none: the array that did arrive is freed and both outputs end
        // as null.
        if (!*palette || !*indices) {
            delete[] * palette;
            delete[] * indices;
            *palette = nullptr;
            *indices = nullptr;
        }
    }
    file->close();
}

bool tscLoadImageInto(const char* path, void* destination, int32_t pitch, int32_t format) {
    if (!destination)
        return false;
    TScFile* file = TScFile::open(path, "rb");
    if (!file)
        return false;
    TScImageLoader* loader = tscFindImageLoader(path, file);
    int32_t width = 0;
    int32_t height = 0;
    bool hasAlpha = false;
    bool paletted = false;
    if (!loader || !loader->getInfo(path, file, &width, &height, &hasAlpha, &paletted)) {
        file->close();
        return false;
    }
    file->seek(0, 0);
    // The file is closed inside this call, whatever the result. The destination's size is not
    // known here, so it must hold height rows of pitch bytes, or the packed palette layout for
    // PF_PALETTE8.
    return tscConvertImage(path, loader, file, format, width, height, hasAlpha, paletted, pitch, destination);
}

bool tscImageHasExtension(const char* path, const char* extension) {
    if (!path)
        return false;
    const char* dot = tscStrrchr(path, '.');
    // For "photo.pcx" the comparison starts at "pcx"; a path without a dot never matches.
    return dot && tscStricmp(dot + 1, extension) == 0;
}
