#pragma once
// The 2D layer's interfaces: a TSc2DImage is a picture made once from a surface and drawn any
// number of times with a placement, source and destination rectangles, depth, blend mode,
// opacity and colour; the TSc2DImageManager creates images, brackets 2D drawing, fills and
// draws lines. The engine context owns the one manager (tscGetImageManager finds it); whoever
// creates an image owns it and deletes it.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScMatrix3.h"
#include "engine/core/math/TScRectangle.h"
#include "engine/core/math/TScVector.h"
#include "engine/graphics/pixels/TScBlend.h"

class TScSurface;

// Capability bits checked by the setters; the top three bits are lock state. Bit 0 has no effect.
enum : uint32_t {
    TSC_2D_SOURCE_RECT = 0x2,
    TSC_2D_DEST_RECT = 0x4,
    TSC_2D_POSITION = 0x8,
    TSC_2D_TRANSFORM = 0x10,
    TSC_2D_QUARTER_TURN = 0x20,
    TSC_2D_SCALE = 0x40,
    TSC_2D_MIRROR_X = 0x80,
    TSC_2D_MIRROR_Y = 0x100,
    TSC_2D_DEPTH = 0x200,
    TSC_2D_BLEND_MODE = 0x400,
    TSC_2D_OPACITY = 0x800,
    TSC_2D_PIVOT = 0x1000,
    TSC_2D_COLOUR = 0x2000,
    TSC_2D_NATIVE_FORMAT = 0x4000,
    TSC_2D_NATIVE_FORMAT_B = 0x8000,
    TSC_2D_KEEP_SURFACE = 0x10000,
    TSC_2D_KEEP_LOCKABLE = 0x20000,
    TSC_2D_TEMPORARY_SURFACE = 0x20000000,
    TSC_2D_LOCKED_READ_ONLY = 0x40000000,
    TSC_2D_LOCKED = 0x80000000,
};
typedef uint32_t TSc2DImageFlags;

class TSc2DImage {
public:
    virtual ~TSc2DImage() {}

    virtual int32_t getWidth() { return 0; }
    virtual int32_t getHeight() { return 0; }
    virtual TSc2DImageFlags getFlags() { return 0; }
    virtual bool isOnDevice() { return false; }
    virtual bool draw() { return false; }
    // TSC_LOCK_READ_ONLY and/or TSC_LOCK_DISCARD; null when the lock cannot be granted.
    virtual TScSurface* lock(uint32_t /*mode*/) { return nullptr; }
    virtual void unlock() {}
    virtual bool setSourceRect(const TScRectangle&) { return false; }
    virtual TScRectangle getSourceRect() = 0;
    virtual bool setDestinationRect(const TScRectangle&) { return false; }
    virtual TScRectangle getDestinationRect() = 0;
    // Image pixels in 16.16.
    virtual void setPivot(const TScVector2&) {}
    virtual TScVector2 getPivot() = 0;
    virtual bool setPlacement(TScFixed /*angle*/, TScFixed /*scaleX*/, TScFixed /*scaleY*/, TScFixed /*x*/,
                              TScFixed /*y*/) {
        return false;
    }
    virtual bool setTransform(const TScMatrix3&) { return false; }
    virtual TScMatrix3 getTransform() = 0;
    // Screen pixels in 16.16.
    virtual bool setPosition(TScFixed /*x*/, TScFixed /*y*/) { return false; }
    virtual bool drawAt(TScFixed x, TScFixed y) { return setPosition(x, y) && draw(); }
    virtual void setDepth(TScFixed) {}
    virtual void getDepth(TScFixed& depth) { depth = TScFixed::fromRaw(0); }
    virtual bool setNearPlane(TScFixed) { return false; }
    virtual void getNearPlane(TScFixed& plane) { plane = TScFixed::fromRaw(0); }
    virtual bool setFarPlane(TScFixed) { return false; }
    virtual void getFarPlane(TScFixed& plane) { plane = TScFixed::fromRaw(0); }
    virtual void setBlendMode(TScBlendMode) {}
    virtual TScBlendMode getBlendMode() { return BLEND_COPY; }
    // 0-255.
    virtual bool setOpacity(int32_t) { return false; }
    virtual int32_t getOpacity() { return 0; }
    // 0xRRGGBB.
    virtual bool setColour(uint32_t) { return false; }
    virtual uint32_t getColour() { return 0xFFFFFF; }
};

class TSc2DImageManager {
public:
    virtual ~TSc2DImageManager() {}

    // Returns the nesting count before the call.
    virtual int32_t begin2D() { return 0; }
    virtual void end2D() {}
    // The image owns the surface; null when it cannot be made.
    virtual TSc2DImage* createImage(TScSurface*, TSc2DImageFlags) { return nullptr; }
    virtual TSc2DImage* getScreenImage() { return nullptr; }
    // Colours are 0xAARRGGBB.
    virtual void fillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) = 0;
    virtual void drawLineAntialiased(TScFixed x1, TScFixed y1, TScFixed x2, TScFixed y2, uint32_t colour) = 0;
    virtual void drawLine(TScFixed x1, TScFixed y1, TScFixed x2, TScFixed y2, uint32_t colour) = 0;
    virtual bool reserved1() { return false; }
    // After the graphics device rebuilt itself.
    virtual bool reuploadAll() { return false; }
};

// The engine context's manager while a context exists, else the one registered here (tests and
// tools run without a context).
TSc2DImageManager* tscGetImageManager();
void tscSetImageManager(TSc2DImageManager* manager);
// Re-uploads every image of the current manager; the GL device calls it after a device reset.
void tscReuploadImages();
