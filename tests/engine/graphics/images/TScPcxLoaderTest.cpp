/*
 * Builds small PCX files byte by byte, stores them under short names and reads them back through
 * the image loading functions, comparing indices, palette and pixels with hand-written values. The
 * decoding test uses a well-formed layout as it stands; the header test damages that layout by one
 * byte or one length at a time. Arrays handed back by a load belong to the test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/graphics/pixels/TScSurface.h"
#include "tests/engine/graphics/ImageFileSupport.h"

using namespace tsc_test;

namespace {

// Owns the two arrays a paletted load returns. Both start null, so a load that yields nothing can
// be detected and the destructor still works.
struct Paletted {
    uint8_t* palette = nullptr;
    uint8_t* indices = nullptr;
    ~Paletted() {
        delete[] palette;
        delete[] indices;
    }
};

PcxFileLayout sample() {
    PcxFileLayout s;
    s.xmin = 10;
    s.xmax = 13;  // width 4
    s.ymin = 20;
    s.ymax = 22;  // height 3
    s.bytesPerLine = 5;
    // PCX takes a byte with both top bits set as a run count, so a pixel of index 0xC5 cannot be
    // stored as a bare byte.
    s.lines = {1,    1, 1,    1, 9,  // a run over the padding byte
               0xC5, 2, 0xC5, 3, 9, 7, 7, 7, 7, 9};
    s.palette[3 * 1 + 0] = 255;
    s.palette[3 * 2 + 1] = 128;
    s.palette[3 * 0xC5 + 2] = 64;
    return s;
}

}  // namespace

TEST(TScPcxLoader, DecodesLinesDroppingPaddingAndPalette) {
    ImageFiles files;
    for (bool runs : {true, false}) {
        PcxFileLayout s = sample();
        s.useRuns = runs;
        files.put("p.pcx", makePcx(s));
        Paletted p;
        tscLoadImagePaletted("p.pcx", &p.palette, &p.indices);
        ASSERT_TRUE(p.palette && p.indices);
        EXPECT_EQ(std::vector<uint8_t>(p.indices, p.indices + 12),
                  (std::vector<uint8_t>{1, 1, 1, 1, 0xC5, 2, 0xC5, 3, 7, 7, 7, 7}));
        EXPECT_EQ(p.palette[3], 255);
        EXPECT_EQ(p.palette[3 * 0xC5 + 2], 64);
        std::unique_ptr<uint32_t[]> px(tscLoadImagePixels("p.pcx"));
        ASSERT_TRUE(px);
        EXPECT_EQ(px[0], 0xFFFF0000u);  // palette entry (255, 0, 0), made opaque
        // Pixel 5 is row 1, column 1 (4 + 1): index 2, entry (0, 128, 0).
        EXPECT_EQ(px[5], 0xFF008000u);
    }
}

TEST(TScPcxLoader, RunPastTheLineEndEndsTheLine) {
    ImageFiles files;
    PcxFileLayout s;
    s.xmax = 2;
    s.ymax = 1;  // 3 x 2
    Bytes b = makePcx(s);
    // Replace the data: a run of 5 (two more than the line), then a line of literals.
    Bytes data = {0xC5, 4, 5, 6, 7};
    b.erase(b.begin() + 128, b.end() - 769);
    b.insert(b.begin() + 128, data.begin(), data.end());
    files.put("r.pcx", b);
    Paletted p;
    tscLoadImagePaletted("r.pcx", &p.palette, &p.indices);
    ASSERT_TRUE(p.indices);
    EXPECT_EQ(std::vector<uint8_t>(p.indices, p.indices + 6), (std::vector<uint8_t>{4, 4, 4, 5, 6, 7}));
}

TEST(TScPcxLoader, HeaderChecks) {
    ImageFiles files;
    PcxFileLayout s = sample();
    s.trailerMark = 11;
    files.put("mark.pcx", makePcx(s));
    // Recognised by its header, but without the palette mark nothing decodes.
    int32_t w = 0, h = 0;
    // Both flags start opposite to the expected answer, so a call that leaves them unset fails.
    bool alpha = true, paletted = false;
    tscGetImageInfo("mark.pcx", &w, &h, &alpha, &paletted);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_FALSE(alpha);
    EXPECT_TRUE(paletted);
    Paletted p;
    tscLoadImagePaletted("mark.pcx", &p.palette, &p.indices);
    EXPECT_TRUE(!p.palette && !p.indices);
    EXPECT_EQ(tscLoadImage("mark.pcx", 0), nullptr);

    struct Case {
        const char* what;
        int offset;
        uint8_t value;
    };
    // Values are set against sample(): xmax 13 becomes 9, below xmin 10, and 3 bytes per line
    // cannot hold 4 pixels.
    const Case cases[] = {
        {"manufacturer", 0, 11}, {"encoding", 2, 0},
        {"version 4", 1, 4},     {"4 bits", 3, 4},
        {"3 planes", 65, 3},     {"xmax < xmin", 8, 9},
        {"ymax < ymin", 10, 5},  {"bytes per line < width", 66, 3},
    };
    const Bytes good = makePcx(sample());
    for (const Case& c : cases) {
        Bytes b = good;
        b[size_t(c.offset)] = c.value;
        files.put("bad.pcx", b);
        std::unique_ptr<uint32_t[]> px(tscLoadImagePixels("bad.pcx"));
        EXPECT_EQ(px, nullptr) << c.what;
    }
    // Tries each length through the 128-byte header and the first data bytes, then strides of 97.
    for (size_t n = 0; n < good.size(); n += (n < 140 ? 1 : 97)) {
        files.put("cut.pcx", Bytes(good.begin(), good.begin() + long(n)));
        std::unique_ptr<uint32_t[]> px(tscLoadImagePixels("cut.pcx"));
        EXPECT_EQ(px, nullptr) << "length " << n;
    }
    // Lines that would need more data than the file holds before its palette.
    Bytes shortData = good;
    // Takes three bytes from the front of the line data; the palette still ends the file.
    shortData.erase(shortData.begin() + 128, shortData.begin() + 131);
    files.put("short.pcx", shortData);
    EXPECT_EQ(tscLoadImagePixels("short.pcx"), nullptr);
}
