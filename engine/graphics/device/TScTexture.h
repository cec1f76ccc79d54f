#pragma once
// An image held by the graphics device, bound per texture stage.

#include <cstdint>

class TScSurface;

// Flags of TScGraphicsDevice::createTexture.
enum TScTextureFlags : uint32_t {
    TSC_TEXTURE_SINGLE_LEVEL = 0x1,
    TSC_TEXTURE_MIPMAP_CALLER = 0x2,
    TSC_TEXTURE_MIPMAP_FILLED = 0x4,
    TSC_TEXTURE_KEEP_LEVELS = 0x20,
};

class TScTexture {
public:
    // Any out pointer may be null.
    virtual void getInfo(int32_t* levelCount, int32_t* pixelFormat, int32_t* width, int32_t* height) = 0;
    virtual TScSurface* lockLevel(int32_t level, int32_t lockMode) = 0;
    virtual void unlockLevel(int32_t level) = 0;
    // True when a locked level holds the texture's image; otherwise a lock hands out a fresh
    // surface to be written and uploaded, and reading it tells nothing.
    virtual bool keepsLevels() const { return false; }
    virtual ~TScTexture() = default;
};
