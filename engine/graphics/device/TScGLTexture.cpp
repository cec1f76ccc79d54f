/*
 * Turns memory surfaces and compressed texture files into GL textures, replaces single mip levels
 * later, and reads the screen back into a surface. createTexture rounds the size up to powers of
 * two, picks one conversion path from the pixel format and colour key, and uploads the result.
 * Later edits go through lockLevel and unlockLevel, which hands the level to the device's
 * uploadTextureLevel. TSC_TEXTURE_KEEP_LEVELS decides whether level surfaces live as long as the
 * texture, so that restore can refill a new GL name, or only from lock to unlock. The uploads need
 * a current GL context and leave their texture bound to GL_TEXTURE_2D.
 */
#include "engine/graphics/device/TScGLTexture.h"

#include <cstring>
#include <new>

#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/pixels/TScMemorySurface.h"
#include "engine/graphics/pixels/TScPixelFormat.h"

namespace {

// The seam to the surface implementation's non-virtual state.
inline TScMemorySurface* memory(TScSurface* s) {
    // The cast is unchecked, so every surface that reaches these helpers must really be a
    // TScMemorySurface.
    return static_cast<TScMemorySurface*>(s);
}
inline uint32_t surfaceFlags(TScSurface* s) {
    return memory(s)->getFlags();
}
inline void setSurfaceFlags(TScSurface* s, uint32_t f) {
    memory(s)->setFlags(f);
}
inline bool keyEnabled(TScSurface* s) {
    return memory(s)->isColourKeyEnabled();
}
inline uint8_t* pixelsOf(TScSurface* s) {
    return memory(s)->getPixels();
}

// Alpha and green stay in place while the outer colour bytes trade positions, so applying it twice
// gives the input back. That is why it serves both uploads and the read-back in lockSurface.
inline uint32_t swapRedBlue(uint32_t c) {
    return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
}

// Texels with alpha 0 reach GL as 0: filtering blends a texel's colour into its neighbours, and
// a transparent texel's own colour (white after un-premultiplying, say) would fringe the edges.

// 0xAARRGGBB becomes the bytes R, G, B, A.
inline uint32_t toGl8888(uint32_t c) {
    // On a little-endian machine 0x80FF0000 (half-transparent red) becomes 0x800000FF, which lies
    // in memory as FF 00 00 80.
    return (c >> 24) == 0 ? 0 : swapRedBlue(c);
}

// R 11-15, G 6-10, alpha bit 5, B 0-4 becomes R 11-15, G 6-10, B 1-5, alpha bit 0.
inline uint16_t toGl5551(uint16_t p) {
    if ((p & 0x20u) == 0)
        return 0;
    // Red and green keep their bits; blue moves up by one to free bit 0 for alpha. For example
    // 0xF821 (red 31, blue 1, alpha set) gives 0xF800 | 0x0002 | 1 = 0xF803.
    return static_cast<uint16_t>((p & 0xFFC0u) | ((p & 0x1Fu) << 1) | 1u);
}

// Assembles a little-endian word byte by byte, so the pointer needs no alignment and the host's
// byte order does not matter.
inline uint32_t readWord(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Which conversion a source takes on its way to GL.
enum class Path { Rgb565, Rgba5551, Paletted, Rgba8888 };

// The order of the tests matters: a PF_RGB555_16 surface goes out as opaque 5-6-5 only without a
// colour key. With a key it needs an alpha bit and falls to the 5551 test. Palette surfaces stay
// paletted only if the caller says the driver takes them; otherwise they expand to 8888 like the
// remaining formats.
Path pathOf(TScSurface* s, bool paletted) {
    const int32_t f = s->getPixelFormat();
    if (f == PF_RGB555_16 && !keyEnabled(s))
        return Path::Rgb565;
    if (f == PF_RGBA5551_16 || f == PF_RGB555_16)
        return Path::Rgba5551;
    if (f == PF_PALETTE8 && paletted)
        return Path::Paletted;
    return Path::Rgba8888;
}

// The surface format in which texels must be locked or created for a path, before the bit
// shuffling that GL's own layout needs.
int32_t pathFormat(Path p) {
    switch (p) {
        case Path::Rgb565:
            return PF_RGB555_16;
        case Path::Rgba5551:
            return PF_RGBA5551_16;
        case Path::Paletted:
            return PF_PALETTE8;
        default:
            return PF_ARGB8888;
    }
}

// A new level surface whose whole pixel block, a paletted one's palette included, is 0: callers
// may write only part of a level, and GL is given all of it.
TScSurface* createCleared(int32_t w, int32_t h, int32_t format) {
    TScSurface* s = TScSurface::create(w, h, format);
    if (s == nullptr)
        return nullptr;
    const size_t count = static_cast<size_t>(w) * h;
    const int32_t f = s->getPixelFormat();
    // A paletted block is 512 bytes of palette followed by one byte per texel, so 16 x 8 clears
    // 128 + 512 = 640 bytes. The format is read back from the surface so that the size matches
    // what was really created.
    std::memset(pixelsOf(s), 0, f == PF_PALETTE8 ? count + 512 : count * tscBytesPerPixel(f));
    return s;
}

// A new surface of w x h in `format`, cleared to 0, with `source` blitted scaled to sw x sh at 0,0.
TScSurface* makeLevel(TScSurface* source, int32_t format, int32_t w, int32_t h, int32_t sw, int32_t sh) {
    // The caller owns the returned level. Where sw x sh is smaller than w x h, the right and
    // bottom margins keep their zeros.
    TScSurface* level = createCleared(w, h, format);
    if (level == nullptr)
        return nullptr;
    if (sw > 0 && sh > 0)
        level->blitScaled(source, 0, 0, sw, sh);
    return level;
}

// Gives GL one level of w x h tightly packed texels. GL starts each row at its unpack alignment
// (4 unless set), so an odd-width 16-bit level would be read with rows two bytes too far apart.
void texImage(TScGLEntries& gl, int32_t levelNumber, GLenum format, GLenum type, int32_t w, int32_t h,
              const void* texels) {
    const int32_t pitch = w * (type == GL_UNSIGNED_BYTE ? 4 : 2);
    // The pitch is always even, so alignment 2 covers each case that 4 does not: five 16-bit
    // texels make 10 bytes, which GL would step over as 12 at alignment 4.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, (pitch & 3) == 0 ? 4 : 2);
    // OpenGL ES 1.x wants the internal format to equal the texel format, hence one argument serves
    // both.
    gl.glTexImage2D(GL_TEXTURE_2D, levelNumber, static_cast<GLint>(format), w, h, 0, format, type, texels);
}

// Gives GL a level surface in the path's own format (the surface is changed for 5551 and 8888).
void uploadConverted(TScGLEntries& gl, TScSurface* level, Path path, int32_t levelNumber) {
    // Texels are rewritten in place, so pass a temporary surface and not one whose content is
    // still needed. Path::Paletted must not come here, because the last branch treats the block as
    // 32-bit texels.
    const int32_t w = level->getWidth();
    const int32_t h = level->getHeight();
    void* p = nullptr;
    if (level->lock(&p, pathFormat(path), 0) == 0 || p == nullptr)
        return;
    const size_t n = static_cast<size_t>(w) * h;
    if (path == Path::Rgb565) {
        texImage(gl, levelNumber, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, w, h, p);
    } else if (path == Path::Rgba5551) {
        uint16_t* px = static_cast<uint16_t*>(p);
        for (size_t i = 0; i < n; ++i) px[i] = toGl5551(px[i]);
        texImage(gl, levelNumber, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, w, h, p);
    } else {
        uint32_t* px = static_cast<uint32_t*>(p);
        for (size_t i = 0; i < n; ++i) px[i] = toGl8888(px[i]);
        texImage(gl, levelNumber, GL_RGBA, GL_UNSIGNED_BYTE, w, h, p);
    }
    level->unlock();
}

// The paletted source as GL needs it: palette, then rounded-width rows of indices, padded with 0
// where the source is smaller than the rounded size.
void uploadPaletted(TScGLEntries& gl, TScSurface* source, int32_t w, int32_t h) {
    const int32_t sw = source->getWidth();
    const int32_t sh = source->getHeight();
    // A 20 x 10 source rounded to 32 x 16 needs 32 * 16 + 512 = 1024 bytes. Its row 3 is then
    // copied from offset 512 + 60 to offset 512 + 96, since the two row lengths differ.
    const size_t size = static_cast<size_t>(w) * h + 512;
    uint8_t* padded = new (std::nothrow) uint8_t[size];
    const uint8_t* src = pixelsOf(source);
    if (padded == nullptr || src == nullptr) {
        delete[] padded;
        return;
    }
    std::memset(padded, 0, size);
    std::memcpy(padded, src, 512);
    const int32_t cols = sw < w ? sw : w;
    const int32_t rows = sh < h ? sh : h;
    for (int32_t y = 0; y < rows; ++y) {
        std::memcpy(padded + 512 + static_cast<size_t>(y) * w, src + 512 + static_cast<size_t>(y) * sw,
                    static_cast<size_t>(cols));
    }
    gl.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_PALETTE8_R5_G6_B5_OES, w, h, 0, static_cast<GLsizei>(size),
                              padded);
    // GL has taken its own copy by the time the upload call returns, so the buffer can go at once.
    delete[] padded;
}

}  // namespace

// Smallest power of two that is at least n, but not below 8: 5 gives 8, 100 gives 128, 128 stays
// 128. It stops at 1 << 30, because one more shift would overflow int32_t.
int32_t tscTextureSide(int32_t n) {
    int32_t side = 8;
    while (side < n && side < (1 << 30)) side <<= 1;
    return side;
}

// Counts levels while the shorter side stays at 8 or more. For 64 x 32 the shorter side runs 32,
// 16, 8, which gives 3 levels. The count is at least 1, and the limit of 31 keeps the shift valid.
int32_t tscTextureLevelCount(int32_t width, int32_t height) {
    const int32_t s = width < height ? width : height;
    int32_t count = 1;
    while (count < 31 && (s >> count) >= 8) ++count;
    return count;
}

TScGLTexture::TScGLTexture(TScGLDevice* device, int32_t levels, int32_t format, int32_t width, int32_t height)
    : m_levels(levels), m_format(format), m_width(width), m_height(height), m_device(device) {}

TScGLTexture::~TScGLTexture() {
    if (m_levelSurfaces != nullptr) {
        // Slots may be null after a failed initLevels or when levels are not kept; deleting null
        // does nothing.
        for (int32_t i = 0; i < m_levels; ++i) delete m_levelSurfaces[i];
    }
    delete[] m_levelSurfaces;
    delete[] m_lockWords;
    // The name is zeroed only after releaseTexture, so the device can still read it during that
    // call. A texture without a device skips the call.
    if (m_device != nullptr)
        m_device->releaseTexture(this);
    m_name = 0;
}

// Each output pointer may be null. For a texture made from a surface the size is the rounded one,
// not the source's.
void TScGLTexture::getInfo(int32_t* levelCount, int32_t* pixelFormat, int32_t* width, int32_t* height) {
    if (levelCount != nullptr)
        *levelCount = m_levels;
    if (pixelFormat != nullptr)
        *pixelFormat = m_format;
    if (width != nullptr)
        *width = m_width;
    if (height != nullptr)
        *height = m_height;
}

bool TScGLTexture::initLevels(uint32_t flags) {
    m_flags = flags;
    // The trailing parentheses zero both arrays: a lock word of 0 means unlocked and a null slot
    // means no surface. The destructor relies on this when a later step fails and the caller
    // deletes the texture.
    m_lockWords = new (std::nothrow) uint32_t[static_cast<size_t>(m_levels)]();
    m_levelSurfaces = new (std::nothrow) TScSurface*[static_cast<size_t>(m_levels)]();
    if (m_lockWords == nullptr || m_levelSurfaces == nullptr)
        return false;
    if (flags & TSC_TEXTURE_KEEP_LEVELS) {
        for (int32_t i = 0; i < m_levels; ++i) {
            m_levelSurfaces[i] = createCleared(m_width >> i, m_height >> i, m_format);
            if (m_levelSurfaces[i] == nullptr)
                return false;
        }
    }
    return true;
}

TScSurface* TScGLTexture::levelSurface(int32_t level) const {
    return m_levelSurfaces != nullptr && level >= 0 && level < m_levels ? m_levelSurfaces[level] : nullptr;
}

uint32_t TScGLTexture::lockWord(int32_t level) const {
    return m_lockWords != nullptr && level >= 0 && level < m_levels ? m_lockWords[level] : 0;
}

TScSurface* TScGLTexture::lockLevel(int32_t level, int32_t lockMode) {
    if (m_lockWords == nullptr || level < 0 || level >= m_levels)
        return nullptr;
    // The extra bit makes the word non-zero even for mode 0, so unlockLevel can tell a locked
    // level from an unlocked one. Locks are not counted: a second lock replaces the mode, and one
    // unlock ends both.
    m_lockWords[level] = static_cast<uint32_t>(lockMode) | 0x10000u;
    // Its content is not the texture's current image unless the texture keeps its levels.
    if (!(m_flags & TSC_TEXTURE_KEEP_LEVELS) && m_levelSurfaces[level] == nullptr)
        m_levelSurfaces[level] = createCleared(m_width >> level, m_height >> level, m_format);
    return m_levelSurfaces[level];
}

void TScGLTexture::unlockLevel(int32_t level) {
    if (m_lockWords == nullptr || level < 0 || level >= m_levels || m_lockWords[level] == 0)
        return;
    TScSurface* s = m_levelSurfaces[level];
    // Bit 0 of the lock mode suppresses the upload. The surface can be null here if lockLevel
    // could not create it; the lock word is still cleared below.
    if (!(m_lockWords[level] & 1) && s != nullptr && m_device != nullptr)
        m_device->uploadTextureLevel(this, s, level);
    if (!(m_flags & TSC_TEXTURE_KEEP_LEVELS)) {
        // The upload must come before this, since the temporary surface is the only copy of what
        // the caller wrote.
        delete s;
        m_levelSurfaces[level] = nullptr;
    }
    m_lockWords[level] = 0;
}

void TScGLTexture::restore() {
    if (m_device == nullptr)
        return;
    TScGLEntries& gl = m_device->m_gl;
    // The previous name is overwritten without being deleted, so call this only once that name is
    // no longer valid. Without kept levels the new name stays empty until a level is locked and
    // unlocked.
    gl.glGenTextures(1, &m_name);
    gl.glBindTexture(GL_TEXTURE_2D, m_name);
    if ((m_flags & TSC_TEXTURE_KEEP_LEVELS) && m_levelSurfaces != nullptr) {
        for (int32_t i = 0; i < m_levels; ++i) {
            if (m_levelSurfaces[i] != nullptr)
                m_device->uploadTextureLevel(this, m_levelSurfaces[i], i);
        }
    }
}

TScTexture* TScGLDevice::createTexture(TScSurface* surface, uint32_t flags) {
    if (surface == nullptr)
        return nullptr;
    // A surface with this flag holds a whole texture file in its pixel block; its dimensions and
    // format only serve to work out how many bytes the block has.
    if (surfaceFlags(surface) & TSC_SURFACE_COMPRESSED_IMAGE) {
        const int32_t f = surface->getPixelFormat();
        const size_t size = static_cast<size_t>(surface->getWidth()) * surface->getHeight() *
                                (f == PF_PALETTE8 ? 1 : tscBytesPerPixel(f)) +
                            (f == PF_PALETTE8 ? 512 : 0);
        return createCompressedTexture(pixelsOf(surface), size);
    }
    const int32_t sw = surface->getWidth();
    const int32_t sh = surface->getHeight();
    const int32_t w = tscTextureSide(sw);
    const int32_t h = tscTextureSide(sh);
    const int32_t levels = (flags & TSC_TEXTURE_SINGLE_LEVEL) ? 1 : tscTextureLevelCount(w, h);
    TScGLTexture* t = new (std::nothrow) TScGLTexture(this, levels, surface->getPixelFormat(), w, h);
    if (t == nullptr)
        return nullptr;
    m_gl.glGenTextures(1, &t->m_name);
    m_gl.glBindTexture(GL_TEXTURE_2D, t->m_name);

    const Path path = pathOf(surface, (m_flags & FLAG_PALETTED_TEXTURES) != 0);
    if (path == Path::Paletted) {
        uploadPaletted(m_gl, surface, w, h);
    } else {
        for (int32_t i = 0; i < levels; ++i) {
            // Target and source sizes are halved together, so the image covers the same share of
            // every level: a 100-wide source fills 100 of 128 texels, then 50 of 64.
            TScSurface* level = makeLevel(surface, pathFormat(path), w >> i, h >> i, sw >> i, sh >> i);
            if (level == nullptr)
                continue;
            uploadConverted(m_gl, level, path, i);
            delete level;
        }
    }

    // Linking comes before initLevels because deleting the texture on failure runs the destructor,
    // which calls releaseTexture on this device.
    linkTexture(t);
    if (!t->initLevels(flags)) {
        delete t;
        return nullptr;
    }
    if (flags & TSC_TEXTURE_KEEP_LEVELS) {
        for (int32_t i = 0; i < levels; ++i) {
            // Kept levels use the surface's own pixel format rather than the path's, and are
            // blitted from the source again, because the uploaded temporaries were already changed
            // to GL's layout.
            TScSurface* kept = t->m_levelSurfaces[i];
            kept->clear(0);
            if ((sw >> i) > 0 && (sh >> i) > 0)
                kept->blitScaled(surface, 0, 0, sw >> i, sh >> i);
        }
    }
    return t;
}

TScTexture* TScGLDevice::createCompressedTexture(const void* file) {
    // Without a length only the header can be trusted to exist; the level data cannot be checked.
    (void)file;
    return nullptr;
}

TScTexture* TScGLDevice::createCompressedTexture(const void* file, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(file);
    // The header is 24 bytes: magic at 0, GL format at 4, width at 8, height at 12, level count at
    // 20. One size word per level follows, then the level data back to back. With 3 levels the
    // sizes fill bytes 24 to 35 and data starts at 36.
    if (p == nullptr || length < 24 || readWord(p) != TSC_TEXTURE_FILE_MAGIC)
        return nullptr;
    const uint32_t internalFormat = readWord(p + 4);
    const uint32_t width = readWord(p + 8);
    const uint32_t height = readWord(p + 12);
    const uint32_t n = readWord(p + 20);
    // At most 31 levels keeps the later width >> i within a valid shift, and the size limit keeps
    // both dimensions well inside int32_t.
    if (n == 0 || n > 31 || width == 0 || height == 0 || width > 0x8000 || height > 0x8000)
        return nullptr;
    const size_t dataStart = 24 + 4 * static_cast<size_t>(n);
    if (dataStart > length)
        return nullptr;
    uint32_t* sizes = new (std::nothrow) uint32_t[n];
    if (sizes == nullptr)
        return nullptr;
    uint64_t total = 0;
    for (uint32_t i = 0; i < n; ++i) {
        sizes[i] = readWord(p + 24 + 4 * i);
        total += sizes[i];
    }
    // The sum is 64 bits wide, so 31 sizes of 32 bits cannot wrap it. The subtraction cannot wrap
    // either, because dataStart was checked against length first.
    if (total > length - dataStart) {
        delete[] sizes;
        return nullptr;
    }
    TScGLTexture* t = new (std::nothrow) TScGLTexture(
        this, static_cast<int32_t>(n), 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (t == nullptr) {
        delete[] sizes;
        return nullptr;
    }
    m_gl.glGenTextures(1, &t->m_name);
    m_gl.glBindTexture(GL_TEXTURE_2D, t->m_name);
    const uint8_t* data = p + dataStart;
    for (uint32_t i = 0; i < n; ++i) {
        m_gl.glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), internalFormat,
                                    static_cast<GLsizei>(width >> i), static_cast<GLsizei>(height >> i), 0,
                                    static_cast<GLsizei>(sizes[i]), data);
        data += sizes[i];
    }
    delete[] sizes;
    // Kept in the live list only so that it can forget the device; a reset does not restore it.
    t->m_restorable = false;
    linkTexture(t);
    if (!t->initLevels(0)) {
        delete t;
        return nullptr;
    }
    return t;
}

void TScGLDevice::uploadTextureLevel(TScTexture* texture, TScSurface* level, int32_t levelNumber) {
    // A null texture or one of another class gives null here and is ignored.
    TScGLTexture* t = dynamic_cast<TScGLTexture*>(texture);
    if (t == nullptr || level == nullptr)
        return;
    m_gl.glBindTexture(GL_TEXTURE_2D, t->m_name);
    const int32_t w = level->getWidth();
    const int32_t h = level->getHeight();
    // The path comes from the level's present format and key, not from what createTexture chose
    // for the texture.
    const Path path = pathOf(level, (m_flags & FLAG_PALETTED_TEXTURES) != 0);
    if (path == Path::Rgb565) {
        void* p = nullptr;
        if (level->lock(&p, PF_RGB555_16, TSC_LOCK_READ_ONLY) == 0)
            return;
        texImage(m_gl, levelNumber, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, w, h, p);
        level->unlock();
    } else if (path == Path::Rgba5551) {
        const int32_t lw = t->m_width >> levelNumber;
        const int32_t lh = t->m_height >> levelNumber;
        TScSurface* s = createCleared(lw, lh, PF_RGBA5551_16);
        if (s == nullptr)
            return;
        // The copy protects the caller's level, which may be a kept one, from the in-place
        // conversion in uploadConverted.
        s->blitAt(level, 0, 0);
        uploadConverted(m_gl, s, path, levelNumber);
        delete s;
    } else if (path == Path::Paletted) {
        const uint8_t* data = pixelsOf(level);
        if (data != nullptr) {
            m_gl.glCompressedTexImage2D(GL_TEXTURE_2D, levelNumber, GL_PALETTE8_R5_G6_B5_OES, w, h, 0,
                                        w * h + 512, data);
        }
    } else {
        void* p = nullptr;
        if (level->lock(&p, PF_ARGB8888, TSC_LOCK_READ_ONLY) == 0)
            return;
        const size_t n = static_cast<size_t>(w) * h;
        // Converting into a separate buffer leaves the level's own texels as they were, and lets
        // the surface be unlocked before the upload.
        uint32_t* copy = new (std::nothrow) uint32_t[n];
        if (copy != nullptr) {
            const uint32_t* src = static_cast<const uint32_t*>(p);
            for (size_t i = 0; i < n; ++i) copy[i] = toGl8888(src[i]);
        }
        level->unlock();
        if (copy != nullptr) {
            texImage(m_gl, levelNumber, GL_RGBA, GL_UNSIGNED_BYTE, w, h, copy);
            delete[] copy;
        }
    }
}

TScSurface* TScGLDevice::getBackBuffer() {
    // Created on first use and returned again on later calls; if creation fails, null is returned
    // and the next call tries again.
    if (m_backBuffer == nullptr) {
        m_backBuffer = TScSurface::create(getScreenWidth(), getScreenHeight(), 0);
        if (m_backBuffer != nullptr) {
            memory(m_backBuffer)->setGraphicsDevice(this);
            setSurfaceFlags(m_backBuffer, surfaceFlags(m_backBuffer) | TSC_SURFACE_DEVICE_BACKED);
        }
    }
    return m_backBuffer;
}

void TScGLDevice::lockSurface(TScSurface* surface, uint32_t mode) {
    // Pixels are fetched only for a read-only lock without discard; any other mode leaves the
    // surface's memory untouched.
    if (surface == nullptr || !(mode & TSC_LOCK_READ_ONLY) || (mode & TSC_LOCK_DISCARD))
        return;
    const int32_t w = getScreenWidth();
    const int32_t h = getScreenHeight();
    TScSurface* temp = TScSurface::create(w, h, PF_ARGB8888);
    if (temp == nullptr)
        return;
    uint32_t* px = reinterpret_cast<uint32_t*>(pixelsOf(temp));
    m_gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    m_gl.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // GL delivers the bytes R, G, B, A, while the temporary surface holds 0xAARRGGBB words, so red
    // and blue trade places.
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) px[i] = swapRedBlue(px[i]);
    const uint32_t flags = surfaceFlags(surface);
    // The flag is off only while the blit writes into the surface, and is set afterwards whatever
    // it was before. The blit also scales if the surface and the screen differ in size.
    setSurfaceFlags(surface, flags & ~TSC_SURFACE_DEVICE_BACKED);
    // GL's rows run from the bottom up.
    surface->blitScaled(temp, 0, 0, surface->getWidth(), surface->getHeight(), TSC_BLIT_MIRROR_Y);
    setSurfaceFlags(surface, flags | TSC_SURFACE_DEVICE_BACKED);
    delete temp;
}
