#pragma once
// A surface whose pixels live in the heap. Owns its pixel block and, while locked in another
// format, a conversion buffer that is written back on unlock.

#include <cstdint>

#include "engine/graphics/pixels/TScSurface.h"

class TScGraphicsDevice;

// Bits of the flags word.
constexpr uint32_t TSC_SURFACE_DEVICE_BACKED = 0x10000;
constexpr uint32_t TSC_SURFACE_FLUSH_BEFORE_READ = 0x20000;
constexpr uint32_t TSC_SURFACE_NO_LOCK = 0x40000;
constexpr uint32_t TSC_SURFACE_LOCKED_READ_ONLY = 0x80000;
constexpr uint32_t TSC_SURFACE_COMPRESSED_IMAGE = 0x100000;

class TScMemorySurface : public TScSurface {
public:
    // Null on failure. A pixel block passed in must come from new uint8_t[] and is adopted.
    static TScMemorySurface* create(int32_t width, int32_t height, int32_t format,
                                    uint8_t* pixelBlock = nullptr);
    ~TScMemorySurface() override;

    int32_t lock(void** pixels, int32_t format, uint32_t lockFlags) override;
    int32_t unlock() override;
    uint32_t getColourKey() const override { return colourKey; }
    void setColourKey(uint32_t key) override { colourKey = key; }
    void enableColourKey(bool enabled) override { colourKeyEnabled = enabled; }
    void blit(TScSurface* source, int32_t x, int32_t y, const TScRectangle& rect, int32_t width,
              int32_t height, TScBlendMode mode, int32_t opacity, uint32_t flags) override;
    void fillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) override;
    void clear(uint32_t colour) override;
    void drawLineAntialiased(TScFixed x1, TScFixed y1, TScFixed x2, TScFixed y2, uint32_t colour) override;
    void drawLine(TScFixed x1, TScFixed y1, TScFixed x2, TScFixed y2, uint32_t colour) override;
    int32_t getPixelFormat() const override { return format; }
    int32_t getWidth() const override { return width; }
    int32_t getHeight() const override { return height; }

    uint8_t* getPixels() const { return pixels; }
    int32_t getLockedFormat() const { return lockedFormat; }
    bool isColourKeyEnabled() const { return colourKeyEnabled != 0; }
    uint32_t getFlags() const { return flags; }
    void setFlags(uint32_t value) { flags = value; }
    // The device that device-backed surfaces lock through and that flushes before reads; the
    // graphics device sets itself on the surfaces it hands out.
    void setGraphicsDevice(TScGraphicsDevice* device) { graphicsDevice = device; }

    // Destination in its own format with discard, then the source read-only; fails when either
    // is locked (so a surface never blits onto itself).
    static bool lockForBlit(TScMemorySurface* destination, TScMemorySurface* source);
    static void unlockAfterBlit(TScMemorySurface* destination, TScMemorySurface* source);
    bool lockForDrawing();
    void unlockAfterDrawing();

private:
    TScMemorySurface() = default;
    bool init(int32_t width, int32_t height, int32_t format, uint8_t* pixelBlock);

    void blitNative(TScMemorySurface* source, int32_t x, int32_t y, const TScRectangle& rect,
                    TScBlendMode mode, int32_t opacity, uint32_t flags);
    void blitNativeScaled(TScMemorySurface* source, int32_t x, int32_t y, const TScRectangle& rect,
                          int32_t width, int32_t height, TScBlendMode mode, int32_t opacity, uint32_t flags);
    void blitGeneric(TScMemorySurface* source, int32_t x, int32_t y, const TScRectangle& rect, int32_t width,
                     int32_t height, TScBlendMode mode, int32_t opacity, uint32_t flags);
    // Calls into the graphics device for device-backed and flush-before-read surfaces.
    void deviceLock(uint32_t lockFlags);
    void deviceUnlock();
    void flushIfNeeded() const;
    // One pixel of a fill or line with colour alpha below 255.
    void blendPixel(uint8_t* p, uint32_t colour, bool compositeAlpha) const;

    uint32_t flags = 0;
    uint8_t* pixels = nullptr;
    uint8_t* conversionBuffer = nullptr;
    int32_t format = PF_RGB555_16;
    int32_t lockedFormat = -1;
    uint32_t colourKey = 0;
    uint8_t colourKeyEnabled = 0;
    int32_t width = 0;
    int32_t height = 0;
    TScGraphicsDevice* graphicsDevice = nullptr;
};
