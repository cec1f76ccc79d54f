#include <gtest/gtest.h>

#include <cstring>

#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/device/TScGLTexture.h"
#include "engine/graphics/pixels/TScMemorySurface.h"
#include "engine/graphics/pixels/TScPixelFormat.h"
#include "tests/engine/graphics/TScFakeGL.h"

namespace {

class TScGLTextureFake : public ::testing::Test {
protected:
    void SetUp() override {
        device = new TScGLDevice(fake.table);
        ASSERT_TRUE(device->open(0));
        fake.clear();
    }
    void TearDown() override { delete device; }

    TScFakeGL fake;
    TScGLDevice* device = nullptr;
};

// A format-4 surface of w x h filled with one opaque colour.
TScSurface* solid(int32_t w, int32_t h, uint32_t colour, int32_t format = PF_ARGB8888) {
    TScSurface* s = TScSurface::create(w, h, format);
    s->clear(colour);
    return s;
}

uint32_t word(const std::vector<uint8_t>& b, size_t i) {
    uint32_t v;
    std::memcpy(&v, b.data() + 4 * i, 4);
    return v;
}

void put(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    if (at + 4 <= f.size())
        std::memcpy(&f[at], b, 4);
}

// A compressed texture file image with the given level sizes (data bytes = level index).
std::vector<uint8_t> tst0(uint32_t w, uint32_t h, const std::vector<uint32_t>& sizes) {
    std::vector<uint8_t> f;
    auto append = [&f](uint32_t v) {
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    append(0x30747374u);  // "tst0"
    append(0x8B90);       // GL_PALETTE4_RGB8_OES, passed through unchanged
    append(w);
    append(h);
    append(0);
    append(static_cast<uint32_t>(sizes.size()));
    for (uint32_t size : sizes) append(size);
    for (size_t i = 0; i < sizes.size(); ++i) f.insert(f.end(), sizes[i], static_cast<uint8_t>(i));
    return f;
}

}  // namespace

TEST(tscTextureSide, RoundsUpToPowersOfTwoOfAtLeastEight) {
    const int32_t in[] = {0, 1, 5, 8, 9, 100, 128, 129, -4};
    const int32_t out[] = {8, 8, 8, 8, 16, 128, 128, 256, 8};
    for (size_t i = 0; i < sizeof in / sizeof in[0]; ++i) EXPECT_EQ(tscTextureSide(in[i]), out[i]) << in[i];
    EXPECT_EQ(tscTextureLevelCount(256, 64), 4);
    EXPECT_EQ(tscTextureLevelCount(128, 64), 4);
    EXPECT_EQ(tscTextureLevelCount(8, 8), 1);
    EXPECT_EQ(tscTextureLevelCount(16, 1024), 2);
}

TEST_F(TScGLTextureFake, HundredByFiftyBecomesFourLevelsWithTheImageTopLeft) {
    TScSurface* s = solid(100, 50, 0xFF336699);
    TScTexture* t = device->createTexture(s, 0);
    ASSERT_NE(t, nullptr);
    int32_t levels = 0, format = 0, w = 0, h = 0;
    t->getInfo(&levels, &format, &w, &h);
    EXPECT_EQ(levels, 4);
    EXPECT_EQ(format, PF_ARGB8888);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 64);
    auto uploads = fake.of(TSC_GL_glTexImage2D);
    ASSERT_EQ(uploads.size(), 4u);
    const int32_t imageW[4] = {100, 50, 25, 12}, imageH[4] = {50, 25, 12, 6};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TScGLCall& c = uploads[static_cast<size_t>(i)];
        EXPECT_EQ(c.args[1], i);
        EXPECT_EQ(c.args[3], 128 >> i);
        EXPECT_EQ(c.args[4], 64 >> i);
        EXPECT_EQ(c.args[6], GL_RGBA);
        EXPECT_EQ(c.args[7], GL_UNSIGNED_BYTE);
        const int32_t lw = 128 >> i;
        // R, G, B, A bytes in memory: 0xAABBGGRR words; outside the scaled image everything is 0.
        EXPECT_EQ(word(c.bytes, 0), 0xFF996633u);
        EXPECT_EQ(word(c.bytes, static_cast<size_t>(imageH[i] - 1) * lw + imageW[i] - 1), 0xFF996633u);
        EXPECT_EQ(word(c.bytes, static_cast<size_t>(imageW[i])), 0u);
        EXPECT_EQ(word(c.bytes, static_cast<size_t>(imageH[i]) * lw), 0u);
    }
    delete t;
    EXPECT_EQ(fake.count(TSC_GL_glDeleteTextures), 1u);
    delete s;
}

TEST_F(TScGLTextureFake, SmallSurfacesAndSingleLevelFlag) {
    TScSurface* s = solid(4, 4, 0xFFFFFFFF);
    TScTexture* t = device->createTexture(s, 0);
    int32_t levels = 0, w = 0;
    t->getInfo(&levels, nullptr, &w, nullptr);
    EXPECT_EQ(levels, 1);
    EXPECT_EQ(w, 8);
    delete t;
    TScSurface* big = solid(256, 64, 0xFFFFFFFF);
    t = device->createTexture(big, TSC_TEXTURE_SINGLE_LEVEL);
    t->getInfo(&levels, nullptr, nullptr, nullptr);
    EXPECT_EQ(levels, 1);
    delete t;
    EXPECT_EQ(device->createTexture(nullptr, 0), nullptr);
    delete s;
    delete big;
}

TEST_F(TScGLTextureFake, SixteenBitPathsRearrangeBits) {
    // Format 8 without a key: 5-6-5 as it stands.
    TScSurface* s8 = solid(8, 8, 0xFFFF0000, PF_RGB555_16);
    TScTexture* t = device->createTexture(s8, 0);
    auto up = fake.of(TSC_GL_glTexImage2D);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].args[6], GL_RGB);
    EXPECT_EQ(up[0].args[7], GL_UNSIGNED_SHORT_5_6_5);
    EXPECT_EQ(up[0].bytes[0] | up[0].bytes[1] << 8, 0xF800);
    delete t;
    // With a key: 5-5-5-1, the key colour transparent, others opaque with blue moved up one bit.
    fake.clear();
    void* p = nullptr;
    s8->lock(&p, PF_RGB555_16, 0);
    static_cast<uint16_t*>(p)[1] = 0x001F;  // blue
    static_cast<uint16_t*>(p)[2] = 0xF81F;  // the key, magenta
    s8->unlock();
    s8->setColourKey(0x00FF00FF);
    s8->enableColourKey(true);
    t = device->createTexture(s8, 0);
    up = fake.of(TSC_GL_glTexImage2D);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].args[7], GL_UNSIGNED_SHORT_5_5_5_1);
    auto px = [&](size_t i) { return up[0].bytes[2 * i] | up[0].bytes[2 * i + 1] << 8; };
    EXPECT_EQ(px(0), 0xF801);  // red, opaque
    EXPECT_EQ(px(1), 0x003F);  // blue in bits 1-5, opaque
    EXPECT_EQ(px(2), 0x0000);  // keyed away
    delete t;
    delete s8;
}

TEST_F(TScGLTextureFake, TransparentTexelsReachGlAsZero) {
    // Filtering blends a transparent texel's colour into its neighbours: it must be black, not the
    // white or other colour the source format carries. The second texel, opaque blue, is kept.
    struct Case {
        const char* what;
        int32_t format;
        uint32_t transparent;  // raw pixel of the format with alpha 0
        uint32_t blue;         // raw opaque blue of the format
        uint32_t glBlue;       // opaque blue as GL receives it (R, G, B, A bytes or 5-5-5-1)
    };
    const Case cases[] = {
        {"ARGB8888 transparent red", PF_ARGB8888, 0x00FF0000, 0xFF0000FF, 0xFFFF0000},
        {"premultiplied alpha 0", PF_ARGB8888_PREMULTIPLIED, 0x00000000, 0xFF0000FF, 0xFFFF0000},
        {"ARGB1555 transparent red", PF_ARGB1555, 0x7C00, 0x801F, 0xFFFF0000},
        {"RGBA5551 transparent white", PF_RGBA5551_16, 0xFFDF, 0x003F, 0x003F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool wide = tscBytesPerPixel(c.format) == 4;  // of the source, not of GL's copy
        TScSurface* s = TScSurface::create(8, 8, c.format);
        ASSERT_NE(s, nullptr);
        // Through creation, then through a level lock: the two ways pixels reach GL.
        for (bool locked : {false, true}) {
            SCOPED_TRACE(locked ? "level lock" : "creation");
            TScSurface* target = s;
            TScTexture* t = nullptr;
            if (locked) {
                t = device->createTexture(s, TSC_TEXTURE_SINGLE_LEVEL);
                ASSERT_NE(t, nullptr);
                target = t->lockLevel(0, TSC_LOCK_DISCARD);
                ASSERT_NE(target, nullptr);
            }
            void* p = nullptr;
            ASSERT_GT(target->lock(&p, c.format, 0), 0);
            for (int i = 0; i < 64; ++i) {
                const uint32_t v = i == 1 ? c.blue : c.transparent;
                if (wide)
                    static_cast<uint32_t*>(p)[i] = v;
                else
                    static_cast<uint16_t*>(p)[i] = static_cast<uint16_t>(v);
            }
            target->unlock();
            fake.clear();
            if (locked)
                t->unlockLevel(0);
            else
                t = device->createTexture(s, TSC_TEXTURE_SINGLE_LEVEL);
            auto up = fake.of(TSC_GL_glTexImage2D);
            ASSERT_EQ(up.size(), 1u);
            const bool bytes = up[0].args[7] == GL_UNSIGNED_BYTE;
            auto texel = [&](size_t i) {
                return bytes ? word(up[0].bytes, i)
                             : uint32_t(up[0].bytes[2 * i] | up[0].bytes[2 * i + 1] << 8);
            };
            EXPECT_EQ(texel(0), 0u);
            EXPECT_EQ(texel(1), c.glBlue);
            EXPECT_EQ(texel(63), 0u);
            delete t;
        }
        delete s;
    }
}

TEST_F(TScGLTextureFake, LevelUploadsSetTheUnpackAlignmentToTheRowPitch) {
    // A level of the caller's own size: 5 x 3 at 16 bits has rows of 10 bytes, which GL reads at
    // its default alignment of 4 as 12 bytes apart, past the end of the last row.
    TScSurface* s = solid(8, 8, 0xFFFFFFFF, PF_RGB555_16);
    TScTexture* t = device->createTexture(s, TSC_TEXTURE_SINGLE_LEVEL);
    ASSERT_NE(t, nullptr);
    struct Case {
        int32_t format, width;
        int64_t alignment;
    };
    const Case cases[] = {{PF_RGB555_16, 5, 2}, {PF_RGB555_16, 6, 4}, {PF_ARGB8888, 5, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " width " << c.width);
        const int32_t bpp = static_cast<int32_t>(tscBytesPerPixel(c.format));
        TScSurface* level = TScSurface::create(c.width, 3, c.format);
        ASSERT_NE(level, nullptr);
        void* p = nullptr;
        ASSERT_GT(level->lock(&p, c.format, 0), 0);
        // Distinct texels; the 32-bit ones grey and opaque, so that GL's byte order is their own.
        std::vector<uint8_t> expected;
        for (int32_t i = 0; i < c.width * 3; ++i) {
            const uint32_t v = bpp == 2 ? 0x0841u * uint32_t(i) : 0xFF000000u | 0x010101u * uint32_t(i + 1);
            std::memcpy(static_cast<uint8_t*>(p) + i * bpp, &v, size_t(bpp));
            for (int32_t k = 0; k < bpp; ++k) expected.push_back(static_cast<uint8_t>(v >> (8 * k)));
        }
        level->unlock();
        fake.clear();
        device->uploadTextureLevel(t, level, 0);
        const int at = fake.find(TSC_GL_glTexImage2D);
        ASSERT_GE(at, 0);
        EXPECT_EQ(fake.calls[size_t(at)].bytes, expected);
        const int store = fake.find(TSC_GL_glPixelStorei);
        ASSERT_TRUE(store >= 0 && store < at);
        EXPECT_EQ(fake.calls[size_t(store)].args, (std::vector<int64_t>{GL_UNPACK_ALIGNMENT, c.alignment}));
        delete level;
    }
    delete t;
    delete s;
}

TEST_F(TScGLTextureFake, PalettedUploadIsPaddedToTheRoundedSize) {
    TScMemorySurface* s = TScMemorySurface::create(3, 2, PF_PALETTE8);
    uint8_t* px = s->getPixels();
    for (int i = 0; i < 512; ++i) px[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 6; ++i) px[512 + i] = static_cast<uint8_t>(10 + i);
    TScTexture* t = device->createTexture(s, 0);
    auto up = fake.of(TSC_GL_glCompressedTexImage2D);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].args[2], GL_PALETTE8_R5_G6_B5_OES);
    EXPECT_EQ(up[0].args[3], 8);
    EXPECT_EQ(up[0].args[4], 8);
    ASSERT_EQ(up[0].args[6], 8 * 8 + 512);
    const std::vector<uint8_t>& b = up[0].bytes;
    EXPECT_EQ(b[511], 255);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 512, b.begin() + 522),
              (std::vector<uint8_t>{10, 11, 12, 0, 0, 0, 0, 0, 13, 14}));
    EXPECT_EQ(b[512 + 8 + 3], 0);
    EXPECT_EQ(b.back(), 0);
    delete t;
    // Without the extension the paletted surface goes the 32-bit way.
    TScFakeGL plain;
    plain.extensions = "GL_OES_fixed_point";
    TScGLDevice other(plain.table);
    ASSERT_TRUE(other.open(0));
    plain.clear();
    t = other.createTexture(s, TSC_TEXTURE_SINGLE_LEVEL);
    EXPECT_EQ(plain.count(TSC_GL_glCompressedTexImage2D), 0u);
    EXPECT_EQ(plain.count(TSC_GL_glTexImage2D), 1u);
    delete t;
    delete s;
}

TEST_F(TScGLTextureFake, CompressedFileLevelsAndLengthChecks) {
    std::vector<uint8_t> f = tst0(64, 32, {40, 12, 5});
    TScTexture* t = device->createCompressedTexture(f.data(), f.size());
    ASSERT_NE(t, nullptr);
    int32_t levels = 0, format = -1, w = 0, h = 0;
    t->getInfo(&levels, &format, &w, &h);
    EXPECT_EQ(levels, 3);
    EXPECT_EQ(format, 0);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    auto up = fake.of(TSC_GL_glCompressedTexImage2D);
    ASSERT_EQ(up.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(up[static_cast<size_t>(i)].args[2], 0x8B90);
        EXPECT_EQ(up[static_cast<size_t>(i)].args[3], 64 >> i);
        EXPECT_EQ(up[static_cast<size_t>(i)].args[4], 32 >> i);
        EXPECT_EQ(up[static_cast<size_t>(i)].bytes.front(), i);
        EXPECT_EQ(up[static_cast<size_t>(i)].bytes.back(), i);
    }
    EXPECT_EQ(up[1].args[6], 12);
    delete t;

    // Every damaged form is refused before GL sees anything.
    fake.clear();
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back(std::vector<uint8_t>(f.begin(), f.end() - 1));     // last level one byte short
    bad.push_back(std::vector<uint8_t>(f.begin(), f.begin() + 30));  // sizes cut off
    bad.push_back(std::vector<uint8_t>(f.begin(), f.begin() + 23));  // header cut off
    std::vector<uint8_t> magic = f;
    magic[3] = '1';
    bad.push_back(magic);
    std::vector<uint8_t> count = f;
    put(count, 20, 0x40000000u);  // a count whose table would wrap a 32-bit length
    bad.push_back(count);
    std::vector<uint8_t> zero = f;
    put(zero, 20, 0);
    bad.push_back(zero);
    std::vector<uint8_t> huge = f;
    put(huge, 24, 0xFFFFFFF0u);  // sizes that overflow when summed in 32 bits
    bad.push_back(huge);
    for (size_t i = 0; i < bad.size(); ++i)
        EXPECT_EQ(device->createCompressedTexture(bad[i].data(), bad[i].size()), nullptr) << i;
    EXPECT_EQ(device->createCompressedTexture(nullptr, 100), nullptr);
    EXPECT_EQ(device->createCompressedTexture(f.data()), nullptr);  // no length, no trust
    EXPECT_TRUE(fake.calls.empty());

    // A surface flagged as holding a file image goes the compressed way with its block size.
    TScMemorySurface* holder = TScMemorySurface::create(static_cast<int32_t>(f.size()), 1, PF_PALETTE8);
    std::memcpy(holder->getPixels(), f.data(), f.size());
    holder->setFlags(holder->getFlags() | TSC_SURFACE_COMPRESSED_IMAGE);
    t = device->createTexture(holder, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(fake.count(TSC_GL_glCompressedTexImage2D), 3u);
    delete t;
    delete holder;
}

TEST_F(TScGLTextureFake, LevelLocksUploadUnlessReadOnly) {
    TScSurface* s = solid(16, 16, 0xFF00FF00);
    TScGLTexture* t = static_cast<TScGLTexture*>(device->createTexture(s, 0));
    ASSERT_NE(t, nullptr);
    fake.clear();
    TScSurface* level = t->lockLevel(1, TSC_LOCK_READ_ONLY);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->getWidth(), 8);
    EXPECT_EQ(t->lockWord(1), 0x10001u);
    t->unlockLevel(1);
    EXPECT_EQ(t->lockWord(1), 0u);
    EXPECT_EQ(t->levelSurface(1), nullptr);
    EXPECT_EQ(fake.count(TSC_GL_glTexImage2D), 0u);
    level = t->lockLevel(0, 0);
    level->clear(0xFF0000FF);
    t->unlockLevel(0);
    auto up = fake.of(TSC_GL_glTexImage2D);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].args[1], 0);
    EXPECT_EQ(word(up[0].bytes, 0), 0xFFFF0000u);  // blue as R, G, B, A bytes
    EXPECT_EQ(t->lockLevel(2, 0), nullptr);        // 16 x 16 has levels 0 and 1 only
    t->unlockLevel(5);
    delete t;
    delete s;
}

TEST_F(TScGLTextureFake, LockedLevelsStartCleared) {
    // A caller that writes only part of a level (the 2D layer writes its tile, not the padding)
    // uploads zeros for the rest, whatever the heap held before.
    TScSurface* s = solid(16, 16, 0xFF00FF00);
    TScGLTexture* t = static_cast<TScGLTexture*>(device->createTexture(s, TSC_TEXTURE_SINGLE_LEVEL));
    ASSERT_NE(t, nullptr);
    for (uint32_t first : {0xFFFFFFFFu, 0xFF0000FFu}) {
        TScSurface* level = t->lockLevel(0, TSC_LOCK_DISCARD);
        ASSERT_NE(level, nullptr);
        fake.clear();
        level->fillRect(0, 0, 1, 1, first);
        t->unlockLevel(0);
        auto up = fake.of(TSC_GL_glTexImage2D);
        ASSERT_EQ(up.size(), 1u);
        ASSERT_EQ(up[0].bytes.size(), 16u * 16u * 4u);
        EXPECT_EQ(word(up[0].bytes, 0), first == 0xFFFFFFFFu ? first : 0xFFFF0000u);
        size_t dirty = 0;
        for (size_t i = 1; i < 16 * 16; ++i) dirty += word(up[0].bytes, i) != 0;
        EXPECT_EQ(dirty, 0u) << "texels left over from the heap";
        // Leave the freed block full of ones for the next lock to find.
        level = t->lockLevel(0, TSC_LOCK_READ_ONLY);
        level->clear(0xFFFFFFFF);
        t->unlockLevel(0);
    }
    delete t;
    delete s;
}

TEST_F(TScGLTextureFake, ResetRestoresOnlyKeptLevels) {
    TScSurface* s = solid(16, 8, 0xFFFFFFFF);
    TScGLTexture* kept = static_cast<TScGLTexture*>(device->createTexture(s, TSC_TEXTURE_KEEP_LEVELS));
    TScGLTexture* plain = static_cast<TScGLTexture*>(device->createTexture(s, 0));
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(kept->levelSurface(0), nullptr);
    EXPECT_EQ(kept->levelSurface(0)->getWidth(), 16);
    EXPECT_EQ(plain->levelSurface(0), nullptr);
    const GLuint oldKept = kept->glName(), oldPlain = plain->glName();
    device->setTexture(kept);
    fake.clear();
    device->onSystemEvent(TSC_EVENT_DEVICE_RESET, 0, 0);
    EXPECT_NE(kept->glName(), oldKept);
    EXPECT_NE(plain->glName(), oldPlain);
    EXPECT_EQ(fake.count(TSC_GL_glGenTextures), 2u);
    EXPECT_EQ(fake.count(TSC_GL_glTexImage2D), 1u);  // the kept texture's only level
    // The stage-0 texture is bound again with its new name.
    auto binds = fake.of(TSC_GL_glBindTexture);
    ASSERT_FALSE(binds.empty());
    EXPECT_EQ(binds.back().args[1], static_cast<int64_t>(kept->glName()));
    // Deleting a bound texture unbinds it.
    fake.clear();
    delete kept;
    EXPECT_EQ(device->getTexture(), nullptr);
    EXPECT_EQ(fake.count(TSC_GL_glDeleteTextures), 1u);
    EXPECT_EQ(fake.trace().back(), "glDisable(0xde1)");
    delete plain;
    delete s;
}

TEST(TScGLTexture, OutlivesItsDevice) {
    TScFakeGL fake;
    TScGLDevice* device = new TScGLDevice(fake.table);
    ASSERT_TRUE(device->open(0));
    TScSurface* s = solid(8, 8, 0xFFFFFFFF);
    TScTexture* t = device->createTexture(s, 0);
    delete device;
    fake.clear();
    delete t;  // no device to call: nothing happens
    EXPECT_TRUE(fake.calls.empty());
    delete s;
}
