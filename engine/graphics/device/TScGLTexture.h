#pragma once
// Textures of the GL device: power-of-two sides of at least 8, a mip chain down to a smaller side
// of 8, levels converted from the engine's pixel formats into GL's and uploaded at creation.

#include <GLES/gl.h>

#include <cstddef>
#include <cstdint>

#include "engine/graphics/device/TScTexture.h"

class TScGLDevice;
class TScSurface;

// Smallest power of two that is at least n and at least 8.
int32_t tscTextureSide(int32_t n);
// Mip levels for rounded sides: the smaller side is halved while it stays at least 8.
int32_t tscTextureLevelCount(int32_t width, int32_t height);

// Compressed texture file: "tst0", GL internal format, width, height, unused, level count n,
// n level sizes, then the level data.
constexpr uint32_t TSC_TEXTURE_FILE_MAGIC = 0x30747374;  // "tst0" read as a little-endian word

class TScGLTexture : public TScTexture {
public:
    TScGLTexture(TScGLDevice* device, int32_t levels, int32_t format, int32_t width, int32_t height);
    ~TScGLTexture() override;
    TScGLTexture(const TScGLTexture&) = delete;
    TScGLTexture& operator=(const TScGLTexture&) = delete;

    void getInfo(int32_t* levelCount, int32_t* pixelFormat, int32_t* width, int32_t* height) override;
    TScSurface* lockLevel(int32_t level, int32_t lockMode) override;
    void unlockLevel(int32_t level) override;
    bool keepsLevels() const override { return (m_flags & TSC_TEXTURE_KEEP_LEVELS) != 0; }
    // Stores the flags and makes the lock-word and level-surface arrays; with KEEP_LEVELS makes
    // the level surfaces. False when memory runs out.
    virtual bool initLevels(uint32_t flags);

    GLuint glName() const { return m_name; }
    uint32_t flags() const { return m_flags; }
    TScSurface* levelSurface(int32_t level) const;
    uint32_t lockWord(int32_t level) const;

private:
    friend class TScGLDevice;

    // After a device reset: a new GL name; kept levels are uploaded again.
    void restore();

    TScSurface** m_levelSurfaces = nullptr;
    uint32_t m_flags = 0;
    uint32_t* m_lockWords = nullptr;
    int32_t m_levels;
    int32_t m_format;
    int32_t m_width;
    int32_t m_height;
    GLuint m_name = 0;
    TScGLTexture* m_next = nullptr;
    TScGLDevice* m_device;     // null once the device is gone
    bool m_restorable = true;  // made from a surface (compressed files are not restored)
};
