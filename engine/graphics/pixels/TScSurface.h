#pragma once
// The engine's software image: width x height pixels in one pixel format, an optional colour
// key, a lock protocol for direct access (own format or converted on the fly), and drawing
// operations. TScMemorySurface is the only implementation; callers own what create returns.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScRectangle.h"
#include "engine/graphics/pixels/TScBlend.h"
#include "engine/graphics/pixels/TScPixelFormat.h"

// Lock flags.
constexpr uint32_t TSC_LOCK_READ_ONLY = 1;  // nothing written needs converting back
constexpr uint32_t TSC_LOCK_DISCARD = 2;    // the buffer need not hold the current pixels

// Blit flags; the low byte is read. Rotations turn counter-clockwise as seen on screen.
constexpr uint32_t TSC_BLIT_MIRROR_X = 1;
constexpr uint32_t TSC_BLIT_MIRROR_Y = 2;
constexpr uint32_t TSC_BLIT_ROTATE_90 = 4;
constexpr uint32_t TSC_BLIT_ROTATE_180 = 8;
constexpr uint32_t TSC_BLIT_ROTATE_270 = 12;

class TScSurface {
public:
    virtual ~TScSurface() {}

    // Stores the pixel pointer (null on failure); returns the row pitch in bytes, 0 on failure.
    virtual int32_t lock(void** pixels, int32_t format, uint32_t lockFlags) = 0;
    // -1 when the surface was not locked, else 0.
    virtual int32_t unlock() = 0;
    // The key is a PF_XRGB8888 value 0x00RRGGBB.
    virtual uint32_t getColourKey() const = 0;
    virtual void setColourKey(uint32_t colourKey) = 0;
    virtual void enableColourKey(bool enabled) = 0;
    // Draws the source rectangle of source at (x, y) on this surface, scaled to width x height.
    virtual void blit(TScSurface* source, int32_t x, int32_t y, const TScRectangle& rect, int32_t width,
                      int32_t height, TScBlendMode mode, int32_t opacity, uint32_t flags) = 0;
    // Colours are 0xAARRGGBB.
    virtual void fillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) = 0;
    virtual void clear(uint32_t colour) = 0;
    virtual void drawLineAntialiased(TScFixed x1, TScFixed y1, TScFixed x2, TScFixed y2, uint32_t colour) = 0;
    virtual void drawLine(TScFixed x1, TScFixed y1, TScFixed x2, TScFixed y2, uint32_t colour) = 0;
    virtual int32_t getPixelFormat() const = 0;
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;

    // A new memory surface, or null; format 0 means PF_RGB555_16.
    static TScSurface* create(int32_t width, int32_t height, int32_t format);

    // Convenience blits onto this surface; each in four variants: plain (copy, opacity 0,
    // flags 0), with (mode, opacity), with flags, with (mode, opacity, flags).
    void blitAll(TScSurface* s) { blitAll(s, BLEND_COPY, 0, 0); }
    void blitAll(TScSurface* s, TScBlendMode m, int32_t o) { blitAll(s, m, o, 0); }
    void blitAll(TScSurface* s, uint32_t f) { blitAll(s, BLEND_COPY, 0, f); }
    void blitAll(TScSurface* s, TScBlendMode m, int32_t o, uint32_t f) { blitAt(s, 0, 0, m, o, f); }

    void blitAt(TScSurface* s, int32_t x, int32_t y) { blitAt(s, x, y, BLEND_COPY, 0, 0); }
    void blitAt(TScSurface* s, int32_t x, int32_t y, TScBlendMode m, int32_t o) { blitAt(s, x, y, m, o, 0); }
    void blitAt(TScSurface* s, int32_t x, int32_t y, uint32_t f) { blitAt(s, x, y, BLEND_COPY, 0, f); }
    void blitAt(TScSurface* s, int32_t x, int32_t y, TScBlendMode m, int32_t o, uint32_t f);

    void blitScaled(TScSurface* s, int32_t x, int32_t y, int32_t w, int32_t h) {
        blitScaled(s, x, y, w, h, BLEND_COPY, 0, 0);
    }
    void blitScaled(TScSurface* s, int32_t x, int32_t y, int32_t w, int32_t h, TScBlendMode m, int32_t o) {
        blitScaled(s, x, y, w, h, m, o, 0);
    }
    void blitScaled(TScSurface* s, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t f) {
        blitScaled(s, x, y, w, h, BLEND_COPY, 0, f);
    }
    void blitScaled(TScSurface* s, int32_t x, int32_t y, int32_t w, int32_t h, TScBlendMode m, int32_t o,
                    uint32_t f);

    void blitScaledToWidth(TScSurface* s, int32_t x, int32_t y, int32_t w) {
        blitScaledToWidth(s, x, y, w, BLEND_COPY, 0, 0);
    }
    void blitScaledToWidth(TScSurface* s, int32_t x, int32_t y, int32_t w, TScBlendMode m, int32_t o) {
        blitScaledToWidth(s, x, y, w, m, o, 0);
    }
    void blitScaledToWidth(TScSurface* s, int32_t x, int32_t y, int32_t w, uint32_t f) {
        blitScaledToWidth(s, x, y, w, BLEND_COPY, 0, f);
    }
    void blitScaledToWidth(TScSurface* s, int32_t x, int32_t y, int32_t w, TScBlendMode m, int32_t o,
                           uint32_t f);

    void blitRectAtOrigin(TScSurface* s, const TScRectangle& r) { blitRect(s, 0, 0, r, BLEND_COPY, 0, 0); }
    void blitRectAtOrigin(TScSurface* s, const TScRectangle& r, TScBlendMode m, int32_t o) {
        blitRect(s, 0, 0, r, m, o, 0);
    }
    void blitRectAtOrigin(TScSurface* s, const TScRectangle& r, uint32_t f) {
        blitRect(s, 0, 0, r, BLEND_COPY, 0, f);
    }
    void blitRectAtOrigin(TScSurface* s, const TScRectangle& r, TScBlendMode m, int32_t o, uint32_t f) {
        blitRect(s, 0, 0, r, m, o, f);
    }

    void blitRect(TScSurface* s, int32_t x, int32_t y, const TScRectangle& r) {
        blitRect(s, x, y, r, BLEND_COPY, 0, 0);
    }
    void blitRect(TScSurface* s, int32_t x, int32_t y, const TScRectangle& r, TScBlendMode m, int32_t o) {
        blitRect(s, x, y, r, m, o, 0);
    }
    void blitRect(TScSurface* s, int32_t x, int32_t y, const TScRectangle& r, uint32_t f) {
        blitRect(s, x, y, r, BLEND_COPY, 0, f);
    }
    void blitRect(TScSurface* s, int32_t x, int32_t y, const TScRectangle& r, TScBlendMode m, int32_t o,
                  uint32_t f) {
        blit(s, x, y, r, r.width, r.height, m, o, f);
    }

    void blitRectScaled(TScSurface* s, int32_t x, int32_t y, const TScRectangle& r, int32_t w, int32_t h) {
        blit(s, x, y, r, w, h, BLEND_COPY, 0, 0);
    }
    void blitRectScaled(TScSurface* s, int32_t x, int32_t y, const TScRectangle& r, int32_t w, int32_t h,
                        TScBlendMode m, int32_t o) {
        blit(s, x, y, r, w, h, m, o, 0);
    }
    void blitRectScaled(TScSurface* s, int32_t x, int32_t y, const TScRectangle& r, int32_t w, int32_t h,
                        uint32_t f) {
        blit(s, x, y, r, w, h, BLEND_COPY, 0, f);
    }

    // Height from the whole source's proportions, not the rectangle's.
    void blitRectScaledToWidth(TScSurface* s, int32_t x, int32_t y, const TScRectangle& r, int32_t w) {
        blitRectScaledToWidth(s, x, y, r, w, BLEND_COPY, 0, 0);
    }
    void blitRectScaledToWidth(TScSurface* s, int32_t x, int32_t y, const TScRectangle& r, int32_t w,
                               TScBlendMode m, int32_t o) {
        blitRectScaledToWidth(s, x, y, r, w, m, o, 0);
    }
    void blitRectScaledToWidth(TScSurface* s, int32_t x, int32_t y, const TScRectangle& r, int32_t w,
                               uint32_t f) {
        blitRectScaledToWidth(s, x, y, r, w, BLEND_COPY, 0, f);
    }
    void blitRectScaledToWidth(TScSurface* s, int32_t x, int32_t y, const TScRectangle& r, int32_t w,
                               TScBlendMode m, int32_t o, uint32_t f);
};
