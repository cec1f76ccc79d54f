#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/io/TScFile.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "tests/engine/graphics/ImageFileSupport.h"

using namespace tsc_test;

namespace {

// Refuses everything and remembers what it was offered.
class RefusingLoader : public TScImageLoader {
public:
    bool canLoad(const char* path, TScFile*) override {
        asked.push_back(path);
        return false;
    }
    bool getInfo(const char*, TScFile*, int32_t*, int32_t*, bool*, bool*) override { return false; }
    std::vector<std::string> asked;
};

PcxFileLayout twoByTwo() {
    PcxFileLayout s;
    s.xmax = 1;
    s.ymax = 1;
    s.lines = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) s.palette[size_t(3 * i)] = uint8_t(80 * i);  // reds 0, 80, 160, 240
    return s;
}

TgaFileLayout alphaTga() {
    TgaFileLayout s;
    s.depth = 32;
    s.topDown = true;
    s.width = 2;
    s.height = 1;
    s.stored = {0xFFFF0000, 0x000000FF};
    return s;
}

std::vector<uint32_t> surfacePixels(TScSurface* surface) {
    void* p = nullptr;
    int32_t pitch = surface->lock(&p, PF_ARGB8888, TSC_LOCK_READ_ONLY);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < surface->getHeight(); ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(p) + y * pitch);
        out.insert(out.end(), row, row + surface->getWidth());
    }
    surface->unlock();
    return out;
}

}  // namespace

TEST(TScImageLoader, NewestLoaderIsAskedFirst) {
    ImageFiles files;
    files.put("a.pcx", makePcx(twoByTwo()));
    // The spy is newest; with it the TGA loader refuses the .pcx name and the PCX loader reads it.
    auto* spy = new RefusingLoader();
    EXPECT_EQ(files.list, spy);
    TScFile* file = TScFile::open("a.pcx", "rb");
    ASSERT_NE(file, nullptr);
    TScImageLoader* found = tscFindImageLoader("a.pcx", file);
    EXPECT_NE(dynamic_cast<TScPcxLoader*>(found), nullptr);
    EXPECT_EQ(file->tell(), 0);
    file->close();
    EXPECT_EQ(spy->asked, std::vector<std::string>{"a.pcx"});
}

TEST(TScImageLoader, LoadImageChoosesFormatAndConverts) {
    ImageFiles files;
    files.put("p.pcx", makePcx(twoByTwo()));
    files.put("a.tga", makeTga(alphaTga()));
    std::unique_ptr<TScSurface> paletted(tscLoadImage("p.pcx", 0));
    ASSERT_TRUE(paletted);
    EXPECT_EQ(paletted->getPixelFormat(), PF_RGB555_16);
    EXPECT_EQ(paletted->getWidth(), 2);
    // Through the native 16-bit format: red keeps its top five bits.
    EXPECT_EQ(surfacePixels(paletted.get()),
              (std::vector<uint32_t>{0xFF000000, 0xFF520000, 0xFFA50000, 0xFFF70000}));
    std::unique_ptr<TScSurface> alpha(tscLoadImage("a.tga", 0));
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->getPixelFormat(), PF_RGBA5551_16);
    std::unique_ptr<TScSurface> exact(tscLoadImage("a.tga", PF_ARGB8888));
    ASSERT_TRUE(exact);
    EXPECT_EQ(surfacePixels(exact.get()), (std::vector<uint32_t>{0xFFFF0000, 0x000000FF}));
    std::unique_ptr<TScSurface> exactPaletted(tscLoadImage("p.pcx", PF_XRGB8888));
    ASSERT_TRUE(exactPaletted);
    EXPECT_EQ(surfacePixels(exactPaletted.get())[3], 0xFFF00000u);
    EXPECT_EQ(tscLoadImage("missing.pcx", 0), nullptr);
}

TEST(TScImageLoader, LoadIntoBuffers) {
    ImageFiles files;
    files.put("p.pcx", makePcx(twoByTwo()));
    files.put("a.tga", makeTga(alphaTga()));
    // Palette format: 256 colours of 16 bits, then the indices.
    std::vector<uint8_t> buffer(512 + 4, 0xAB);
    ASSERT_TRUE(tscLoadImageInto("p.pcx", buffer.data(), 0, PF_PALETTE8));
    uint16_t colour3 = uint16_t(buffer[6] | buffer[7] << 8);
    EXPECT_EQ(colour3, tscConvertPixel(0xF00000, PF_XRGB8888, PF_RGB555_16));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 512, buffer.end()), (std::vector<uint8_t>{0, 1, 2, 3}));
    // A true-colour image has no palette form; the buffer stays untouched.
    std::vector<uint8_t> untouched(516, 0xAB);
    EXPECT_FALSE(tscLoadImageInto("a.tga", untouched.data(), 0, PF_PALETTE8));
    EXPECT_EQ(untouched, std::vector<uint8_t>(516, 0xAB));
    // 32-bit rows at a pitch wider than the image; the gap is not written.
    std::vector<uint32_t> rows(6, 0x12345678);
    ASSERT_TRUE(tscLoadImageInto("p.pcx", rows.data(), 12, PF_XRGB8888));
    EXPECT_EQ(rows, (std::vector<uint32_t>{0, 0x500000, 0x12345678, 0xA00000, 0xF00000, 0x12345678}));
    ASSERT_TRUE(tscLoadImageInto("a.tga", rows.data(), 8, PF_ARGB8888));
    EXPECT_EQ(rows[1], 0x000000FFu);
    EXPECT_FALSE(tscLoadImageInto("a.tga", nullptr, 8, PF_ARGB8888));
    EXPECT_FALSE(tscLoadImageInto("a.tga", rows.data(), 4, PF_ARGB8888));  // pitch shorter than a row
}

TEST(TScImageLoader, LoadIntoAnyPitchAndAddress) {
    // A caller's buffer need not be aligned to the pixel size, nor its pitch a multiple of it.
    ImageFiles files;
    files.put("p.pcx", makePcx(twoByTwo()));
    files.put("a.tga", makeTga(alphaTga()));
    std::vector<uint8_t> buffer(1 + 10, 0xAB);
    // Reds 0, 80, 160, 240 keep their top five bits in the native 16-bit format, little-endian.
    ASSERT_TRUE(tscLoadImageInto("p.pcx", buffer.data() + 1, 5, PF_RGB555_16));
    EXPECT_EQ(buffer,
              (std::vector<uint8_t>{0xAB, 0x00, 0x00, 0x00, 0x50, 0xAB, 0x00, 0xA0, 0x00, 0xF0, 0xAB}));
    std::vector<uint8_t> wide(1 + 8, 0xAB);
    ASSERT_TRUE(tscLoadImageInto("a.tga", wide.data() + 1, 9, PF_ARGB8888));
    EXPECT_EQ(wide, (std::vector<uint8_t>{0xAB, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}));
    std::vector<uint8_t> palette(1 + 512 + 4, 0xAB);
    ASSERT_TRUE(tscLoadImageInto("p.pcx", palette.data() + 1, 0, PF_PALETTE8));
    EXPECT_EQ(palette[7], 0x00);  // colour 3, red 240: 0xF000
    EXPECT_EQ(palette[8], 0xF0);
    EXPECT_EQ(std::vector<uint8_t>(palette.begin() + 513, palette.end()), (std::vector<uint8_t>{0, 1, 2, 3}));
}

// Files named by data never leave the data root.
TEST(TScImageLoader, NamesResolveInsideTheDataRoot) {
    ImageFiles files;
    files.put("a.tga", makeTga(alphaTga()));
    for (const char* name : {"../a.tga", "/etc/a.tga", "C:a.tga", "sub\\..\\a.tga"}) {
        EXPECT_EQ(tscLoadImage(name, 0), nullptr) << name;
    }
    std::unique_ptr<TScSurface> ok(tscLoadImage("a.tga", 0));
    EXPECT_TRUE(ok);
}
