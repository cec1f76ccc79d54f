/*
 * Creates heap surfaces and manages access to their pixels through lock and unlock. A lock in the
 * surface's own format hands out the pixel block itself; any other format gets a temporary
 * converted copy, which unlock converts back unless the lock was read-only. lockedFormat carries
 * the state between the two: -1 is unlocked, 0 is a direct lock, and another value is the format
 * of the temporary copy. The blit and drawing helpers take direct locks, so their callers can work
 * on the pixel block afterwards.
 */
#include "engine/graphics/pixels/TScMemorySurface.h"

#include <cstddef>
#include <new>

#include "engine/graphics/device/TScGraphicsDevice.h"

namespace {

// Bytes of a pixel block, or -1 when the size is negative or does not fit an int32 count.
int64_t blockBytes(int32_t width, int32_t height, int32_t format) {
    if (width <= 0 || height <= 0)
        return -1;  // an empty surface could never be locked
    const int64_t pixelCount = static_cast<int64_t>(width) * height;
    // Dividing the limit by 4 leaves room for pixels of up to 4 bytes before any size is
    // multiplied out.
    if (pixelCount > INT32_MAX / 4)
        return -1;
    // Palette surfaces store 256 two-byte colours ahead of one index byte per pixel: 640 x 480
    // takes 307200 + 512 bytes.
    if (format == PF_PALETTE8)
        return pixelCount + 512;
    return pixelCount * tscBytesPerPixel(format);
}

}  // namespace

TScSurface* TScSurface::create(int32_t width, int32_t height, int32_t format) {
    return TScMemorySurface::create(width, height, format);
}

TScMemorySurface* TScMemorySurface::create(int32_t width, int32_t height, int32_t format,
                                           uint8_t* pixelBlock) {
    TScMemorySurface* s = new (std::nothrow) TScMemorySurface();
    if (!s) {
        delete[] pixelBlock;
        return nullptr;
    }
    if (!s->init(width, height, format, pixelBlock)) {
        // init has already disposed of a refused block and left pixels null, so the destructor
        // does not free it twice.
        delete s;
        return nullptr;
    }
    return s;
}

bool TScMemorySurface::init(int32_t w, int32_t h, int32_t f, uint8_t* pixelBlock) {
    if (f == PF_NONE)
        f = PF_RGB555_16;
    const int64_t bytes = (f > 0 && f < TSC_PIXEL_FORMAT_COUNT) ? blockBytes(w, h, f) : -1;
    if (bytes < 0) {
        delete[] pixelBlock;  // adopted even when refused, so the caller never leaks it
        return false;
    }
    // An adopted block is not measured; it must hold at least the computed number of bytes. A
    // newly allocated one starts with undefined contents.
    pixels = pixelBlock ? pixelBlock : new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
    if (!pixels)
        return false;
    width = w;
    height = h;
    format = f;
    lockedFormat = -1;
    conversionBuffer = nullptr;
    colourKey = 0;
    colourKeyEnabled = 0;
    return true;
}

TScMemorySurface::~TScMemorySurface() {
    delete[] conversionBuffer;
    delete[] pixels;
}

// Returns the row pitch in bytes, or 0 on failure. Everything that can fail comes before
// deviceLock, so a refused lock leaves the surface state as it was.
int32_t TScMemorySurface::lock(void** out, int32_t requested, uint32_t lockFlags) {
    *out = nullptr;
    if ((flags & TSC_SURFACE_NO_LOCK) || lockedFormat != -1)
        return 0;
    if (requested == PF_NONE)
        requested = format;
    if (requested < 0 || requested >= TSC_PIXEL_FORMAT_COUNT)
        return 0;
    TScSpanConverter toBuffer = nullptr;
    uint8_t* buffer = nullptr;
    const int32_t count = width * height;
    if (requested != format) {
        toBuffer = tscGetSpanConverter(format, requested);
        if (!toBuffer)
            return 0;
        buffer = new (std::nothrow) uint8_t[static_cast<size_t>(count) * tscBytesPerPixel(requested) + 1];
        if (!buffer)
            return 0;
    }
    deviceLock(lockFlags);
    if (lockFlags & TSC_LOCK_READ_ONLY)
        flags |= TSC_SURFACE_LOCKED_READ_ONLY;
    if (!buffer) {
        lockedFormat = 0;
        *out = pixels;
        return width * static_cast<int32_t>(tscBytesPerPixel(format));
    }
    conversionBuffer = buffer;
    lockedFormat = requested;
    // With discard the copy starts undefined, and unlock converts all of it back, so a writer must
    // fill every pixel.
    if (!(lockFlags & TSC_LOCK_DISCARD))
        toBuffer(pixels, conversionBuffer, count);
    *out = conversionBuffer;
    return width * static_cast<int32_t>(tscBytesPerPixel(requested));
}

int32_t TScMemorySurface::unlock() {
    if (lockedFormat == -1)
        return -1;
    deviceUnlock();
    if (lockedFormat != 0) {
        if (!(flags & TSC_SURFACE_LOCKED_READ_ONLY)) {
            TScSpanConverter back = tscGetSpanConverter(lockedFormat, format);
            if (back)
                back(conversionBuffer, pixels, width * height);
        }
        delete[] conversionBuffer;
        conversionBuffer = nullptr;
    }
    lockedFormat = -1;
    // Cleared after the write-back test above; if the bit stayed set, the next writable lock would
    // lose its changes.
    flags &= ~TSC_SURFACE_LOCKED_READ_ONLY;
    return 0;
}

bool TScMemorySurface::lockForBlit(TScMemorySurface* destination, TScMemorySurface* source) {
    if (destination->lockedFormat != -1 || source->lockedFormat != -1)
        return false;
    void* p = nullptr;
    if (!destination->lock(&p, destination->format, TSC_LOCK_DISCARD))
        return false;
    // When both arguments are the same surface, the destination lock just taken makes this one
    // fail, and it is undone here.
    if (!source->lock(&p, source->format, TSC_LOCK_READ_ONLY)) {
        destination->unlock();
        return false;
    }
    return true;
}

void TScMemorySurface::unlockAfterBlit(TScMemorySurface* destination, TScMemorySurface* source) {
    source->unlock();
    destination->unlock();
}

bool TScMemorySurface::lockForDrawing() {
    void* p = nullptr;
    return lock(&p, format, TSC_LOCK_DISCARD) != 0;
}

void TScMemorySurface::unlockAfterDrawing() {
    unlock();
}

void TScMemorySurface::deviceLock(uint32_t lockFlags) {
    if ((flags & TSC_SURFACE_DEVICE_BACKED) && graphicsDevice)
        graphicsDevice->lockSurface(this, lockFlags);
}

void TScMemorySurface::deviceUnlock() {
    if ((flags & TSC_SURFACE_DEVICE_BACKED) && graphicsDevice)
        graphicsDevice->unlockSurface(this);
}

// Blits call this on the source before reading its pixels, so that a device flush comes first.
void TScMemorySurface::flushIfNeeded() const {
    if ((flags & TSC_SURFACE_FLUSH_BEFORE_READ) && graphicsDevice)
        graphicsDevice->flush();
}
