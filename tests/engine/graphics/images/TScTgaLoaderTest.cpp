/*
 * Checks the TGA loader by building small files, loading them back and comparing pixels, palettes
 * and indices. A TgaFileLayout lists pixels in the order the file stores them, makeTga turns it
 * into bytes, and ImageFiles puts those under a name that the load functions then open. Loaded
 * images count rows from the top, so expectations for bottom-up files have their rows reversed.
 * Damaged, cut or unsupported files must give null, or zero sizes from the info call. The last
 * test writes its headers byte by byte and calls the decoder directly, on disk and memory files
 * alike.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "engine/core/io/TScFile.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "tests/engine/graphics/ImageFileSupport.h"

using namespace tsc_test;

namespace {

// Owns the array the loader returns. The data is null for a refused file and at() does not check
// that, so assert data before reading a new image. Pixel (x, y) is at y times width plus x.
struct Pixels {
    std::unique_ptr<uint32_t[]> data;
    uint32_t at(int32_t i) const { return data[size_t(i)]; }
};

Pixels load(const char* name) {
    return Pixels{std::unique_ptr<uint32_t[]>(tscLoadImagePixels(name))};
}

// Colours every depth stores exactly: channels multiples of 8, alpha 0 or 255.
uint32_t exactColour(int32_t i, int32_t depth) {
    uint32_t r = uint32_t(i * 40 + 8) & 0xF8, g = uint32_t(i * 88 + 16) & 0xF8,
             b = uint32_t(i * 24 + 200) & 0xF8;
    uint32_t a = depth == 24 ? 0xFF : (i % 3 == 0 ? 0 : 0xFF);
    return a << 24 | r << 16 | g << 8 | b;
}

}  // namespace

TEST(TScTgaLoader, TrueColourTypesDepthsAndRowOrders) {
    ImageFiles files;
    const int32_t w = 5, h = 3;
    for (uint8_t type : {2, 10}) {
        for (uint8_t depth : {16, 24, 32}) {
            for (bool topDown : {false, true}) {
                TgaFileLayout s;
                s.type = type;
                s.depth = depth;
                s.topDown = topDown;
                s.width = w;
                s.height = h;
                std::vector<uint32_t> image;  // rows from the top
                for (int32_t i = 0; i < w * h; ++i) image.push_back(exactColour(i, depth));
                // The stored list follows file order, so a bottom-up file begins with the last
                // image row: with h = 3, stored row 0 is image row 2.
                for (int32_t r = 0; r < h; ++r) {
                    int32_t from = topDown ? r : h - 1 - r;
                    s.stored.insert(s.stored.end(), image.begin() + from * w, image.begin() + from * w + w);
                }
                if (type == 10) {
                    // Make the middle stored row a run that starts in the row above.
                    for (int32_t i = 3; i < 9; ++i) s.stored[size_t(i)] = s.stored[3];
                    // The packets cover 3 + 6 + 6 = 15 pixels, exactly the image. With five pixels
                    // a row, the run spans stored pixels 3 to 8 and crosses a row end. It
                    // overwrote stored pixels, so the expected image is rebuilt from them below.
                    s.packets = {{3, false}, {6, true}, {6, false}};
                    for (int32_t r = 0; r < h; ++r) {
                        int32_t from = topDown ? r : h - 1 - r;
                        std::copy(s.stored.begin() + r * w, s.stored.begin() + r * w + w,
                                  image.begin() + from * w);
                    }
                }
                files.put("t.tga", makeTga(s));
                SCOPED_TRACE(testing::Message()
                             << "type " << int(type) << " depth " << int(depth) << " top " << topDown);
                Pixels p = load("t.tga");
                ASSERT_TRUE(p.data);
                for (int32_t i = 0; i < w * h; ++i) EXPECT_EQ(p.at(i), image[size_t(i)]) << "pixel " << i;
            }
        }
    }
}

TEST(TScTgaLoader, ColourMappedTypesAndEntrySizes) {
    ImageFiles files;
    for (uint8_t type : {1, 9}) {
        for (uint8_t entry : {16, 24, 32}) {
            TgaFileLayout s;
            s.type = type;
            s.depth = 8;
            s.mapEntrySize = entry;
            s.mapFirst = 2;  // entries land at palette indices 2..4
            // The channels are 0x00, 0x08 or 0xF8, which 16-bit entries hold exactly, so one
            // expected palette serves all three entry sizes.
            s.colourMap = {0xFF0800F8, 0xFF00F800, 0xFFF8F8F8};
            s.width = 3;
            s.height = 2;
            s.topDown = true;
            s.stored = {2, 3, 4, 4, 4, 0};
            if (type == 9)
                s.packets = {{2, false}, {3, true}, {1, false}};
            files.put("m.tga", makeTga(s));
            SCOPED_TRACE(testing::Message() << "type " << int(type) << " entry " << int(entry));
            uint8_t* palette = nullptr;
            uint8_t* indices = nullptr;
            tscLoadImagePaletted("m.tga", &palette, &indices);
            ASSERT_TRUE(palette && indices);
            EXPECT_EQ(std::vector<uint8_t>(indices, indices + 6), (std::vector<uint8_t>{2, 3, 4, 4, 4, 0}));
            // The palette has three bytes an entry, red first, so 15 bytes cover entries 0 to 4.
            // Entries 0 and 1 lie before mapFirst and must be black.
            EXPECT_EQ(std::vector<uint8_t>(palette, palette + 15),
                      (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x08, 0x00, 0xF8, 0x00, 0xF8, 0x00, 0xF8, 0xF8,
                                            0xF8}));
            delete[] palette;
            delete[] indices;
            Pixels p = load("m.tga");
            ASSERT_TRUE(p.data);
            EXPECT_EQ(p.at(0), 0xFF0800F8u);
            EXPECT_EQ(p.at(5), 0xFF000000u);  // index 0 was never stored: black, opaque
        }
    }
}

TEST(TScTgaLoader, SmallCasesFromTheFormat) {
    ImageFiles files;
    // 2 x 2, 24-bit, bottom-up: the last stored row comes out first.
    TgaFileLayout s;
    s.width = 2;
    s.height = 2;
    s.stored = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
    files.put("a.tga", makeTga(s));
    Pixels p = load("a.tga");
    ASSERT_TRUE(p.data);
    // The stored rows are 1, 2 and 3, 4. Bottom-up they come out as 3, 4, 1, 2, so pixel 0 is 3
    // and pixel 3 is 2.
    EXPECT_EQ(p.at(0), 0xFF000003u);
    EXPECT_EQ(p.at(3), 0xFF000002u);
    s.topDown = true;
    files.put("a.tga", makeTga(s));
    p = load("a.tga");
    EXPECT_EQ(p.at(0), 0xFF000001u);

    // Width 3, first packet a run of 5: row 0 and two pixels of the next row in row order.
    TgaFileLayout r;
    r.type = 10;
    r.width = 3;
    r.height = 2;
    r.stored = {0xFF112233, 0xFF112233, 0xFF112233, 0xFF112233, 0xFF112233, 0xFF445566};
    r.packets = {{5, true}, {1, false}};
    files.put("r.tga", makeTga(r));
    p = load("r.tga");
    ASSERT_TRUE(p.data);
    // Bottom-up: stored row 0 is the bottom row.
    EXPECT_EQ(p.at(3), 0xFF112233u);
    EXPECT_EQ(p.at(5), 0xFF112233u);
    EXPECT_EQ(p.at(0), 0xFF112233u);
    EXPECT_EQ(p.at(2), 0xFF445566u);

    // 16-bit values written raw.
    TgaFileLayout sixteen;
    sixteen.depth = 16;
    sixteen.topDown = true;
    sixteen.width = 2;
    sixteen.stored = {0, 0};
    Bytes raw = makeTga(sixteen);
    // The header takes 18 bytes and neither an image ID nor a colour map follows, so pixels start
    // at byte 18, low byte first. 0xFFFF has the alpha bit and 31 in each channel, and 31 x 8 =
    // 248, so white loads as 0xF8, not 0xFF. 0x7C00 is full red with the alpha bit clear.
    raw[18] = 0xFF, raw[19] = 0xFF, raw[20] = 0x00, raw[21] = 0x7C;
    files.put("h.tga", raw);
    p = load("h.tga");
    ASSERT_TRUE(p.data);
    EXPECT_EQ(p.at(0), 0xFFF8F8F8u);
    EXPECT_EQ(p.at(1), 0x00F80000u);
}

TEST(TScTgaLoader, InfoAndAcceptance) {
    ImageFiles files;
    TgaFileLayout s;
    s.width = 3;
    s.height = 2;
    s.stored.assign(6, 0xFF000000);
    files.put("picture.Tga", makeTga(s));
    files.put("picture.png", makeTga(s));
    files.put("noextension", makeTga(s));
    int32_t w = -1, h = -1;
    bool alpha = true, paletted = true;
    tscGetImageInfo("picture.Tga", &w, &h, &alpha, &paletted);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_FALSE(alpha);
    EXPECT_FALSE(paletted);
    // The first two names hold the same valid bytes as picture.Tga, so only the name can cause
    // their refusal. The outputs still hold values from an earlier call, so a refusal has to
    // overwrite them.
    for (const char* refused : {"picture.png", "noextension", "missing.tga"}) {
        tscGetImageInfo(refused, &w, &h, &alpha, &paletted);
        EXPECT_TRUE(w == 0 && h == 0 && !alpha && !paletted) << refused;
        EXPECT_EQ(tscLoadImagePixels(refused), nullptr) << refused;
    }
    s.depth = 32;
    s.stored.assign(6, 0x80FFFFFF);
    files.put("alpha.tga", makeTga(s));
    tscGetImageInfo("alpha.tga", &w, &h, &alpha, &paletted);
    EXPECT_TRUE(alpha);
    EXPECT_FALSE(paletted);
}

TEST(TScTgaLoader, RefusesUnsupportedAndDamagedFiles) {
    ImageFiles files;
    TgaFileLayout good;
    good.width = 4;
    good.height = 4;
    good.stored.assign(16, 0xFF102030);
    const Bytes base = makeTga(good);
    struct Case {
        const char* what;
        int offset;  // header byte to change, -1 for none
        uint8_t value;
    };
    const Case cases[] = {
        {"type 0 (no image)", 2, 0}, {"type 3 (grey)", 2, 3},        {"type 11", 2, 11},
        {"type 32", 2, 32},          {"depth 8 true colour", 16, 8}, {"depth 15", 16, 15},
        {"width 0", 12, 0},          {"negative height", 15, 0x80},  {"colour map type 2", 1, 2},
    };
    for (const Case& c : cases) {
        Bytes b = base;
        // A case changes one byte, but the width occupies bytes 12 and 13, so zero needs the high
        // byte cleared as well. Going through std::string compares the text, not the pointers.
        if (c.what == std::string("width 0"))
            b[13] = 0;
        b[size_t(c.offset)] = c.value;
        files.put("bad.tga", b);
        int32_t w = -1;
        tscGetImageInfo("bad.tga", &w, nullptr, nullptr, nullptr);
        EXPECT_EQ(w, 0) << c.what;
        EXPECT_EQ(tscLoadImage("bad.tga", 0), nullptr) << c.what;
    }
    // Colour-mapped images need 8-bit indices and a stored map.
    TgaFileLayout mapped;
    mapped.type = 1;
    mapped.depth = 8;
    mapped.colourMap = {0xFFFFFFFF};
    mapped.stored = {0};
    Bytes noMap = makeTga(mapped);
    // Byte 1 tells whether a colour map is stored. Clearing it leaves a colour-mapped type without
    // a palette, while byte 16, changed below, holds the bits per index.
    noMap[1] = 0;
    files.put("nomap.tga", noMap);
    EXPECT_EQ(tscLoadImagePixels("nomap.tga"), nullptr);
    Bytes wide = makeTga(mapped);
    wide[16] = 16;
    files.put("wide.tga", wide);
    EXPECT_EQ(tscLoadImagePixels("wide.tga"), nullptr);

    // Sides beyond the limits are refused before anything is allocated.
    Bytes huge = base;
    // Both sides become 0x7FFF = 32767, which is positive even as a signed 16-bit value, so this
    // differs from the negative height above.
    huge[12] = 0xFF, huge[13] = 0x7F, huge[14] = 0xFF, huge[15] = 0x7F;
    files.put("huge.tga", huge);
    EXPECT_EQ(tscLoadImagePixels("huge.tga"), nullptr);

    // Every truncation of the header, and pixel data that ends early, raw and run-length.
    for (size_t n = 0; n < base.size(); ++n) {
        files.put("cut.tga", Bytes(base.begin(), base.begin() + long(n)));
        EXPECT_EQ(tscLoadImagePixels("cut.tga"), nullptr) << "length " << n;
    }
    TgaFileLayout rle = good;
    rle.type = 10;
    Bytes packed = makeTga(rle);
    // The cuts start at 18, where the header is complete, so the decoder has to notice in the
    // packets themselves that data is missing.
    for (size_t n = 18; n < packed.size(); n += 7) {
        files.put("cut.tga", Bytes(packed.begin(), packed.begin() + long(n)));
        EXPECT_EQ(tscLoadImagePixels("cut.tga"), nullptr) << "length " << n;
    }
}

TEST(TScTgaLoader, ColourMapPastIndex255KeepsTheEntriesThatFit) {
    // Entries 250 to 265: the six up to 255 land in the palette, the other ten are dropped, and
    // the pixels still start after all sixteen.
    ImageFiles files;
    TgaFileLayout s;
    s.type = 1;
    s.depth = 8;
    s.mapFirst = 250;
    // The largest factor is 16 and 16 x 0x0C = 192, so no channel carries into the next and the
    // bytes can be predicted one by one.
    for (uint32_t i = 0; i < 16; ++i) s.colourMap.push_back(0xFF000000u | (i + 1) * 0x0A0B0Cu);
    s.width = 3;
    s.height = 1;
    // Indices 250 and 255 are the first and last entries that fit. Index 7 has no stored entry,
    // yet it must come through unchanged.
    s.stored = {250, 255, 7};
    files.put("m.tga", makeTga(s));
    uint8_t* palette = nullptr;
    uint8_t* indices = nullptr;
    tscLoadImagePaletted("m.tga", &palette, &indices);
    ASSERT_TRUE(palette && indices);
    // All 256 entries are compared, so an entry past 255 that wrapped round to the start of the
    // palette would show up.
    std::vector<uint8_t> expected(768, 0);
    for (uint32_t i = 0; i < 6; ++i) {
        expected[3 * (250 + i)] = uint8_t((i + 1) * 0x0A);
        expected[3 * (250 + i) + 1] = uint8_t((i + 1) * 0x0B);
        expected[3 * (250 + i) + 2] = uint8_t((i + 1) * 0x0C);
    }
    EXPECT_EQ(std::vector<uint8_t>(palette, palette + 768), expected);
    EXPECT_EQ(std::vector<uint8_t>(indices, indices + 3), (std::vector<uint8_t>{250, 255, 7}));
    delete[] palette;
    delete[] indices;
}

TEST(TScTgaLoader, PacketsLongerThanTheImageStopAtItsLastPixel) {
    // A 2 x 2 image whose first packet covers 128 (or 8) pixels: exactly four come out, and the
    // sanitizer leg shows that nothing is written past them.
    struct Case {
        const char* what;
        uint8_t type;
        int32_t count;
        bool run;
    };
    const Case cases[] = {
        {"true-colour run of 128", 10, 128, true},
        {"true-colour raw packet of 8", 10, 8, false},
        {"colour-mapped run of 128", 9, 128, true},
        {"colour-mapped raw packet of 8", 9, 8, false},
    };
    ImageFiles files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TgaFileLayout s;
        s.type = c.type;
        s.width = 2;
        s.height = 2;
        // The file stores as many values as the packet needs, so its data is complete and only the
        // image is too small for it.
        s.packets = {{c.count, c.run}};
        if (c.type == 9) {
            s.depth = 8;
            // Entry 0 is black and the pixels use index 1, so indices left at zero would not pass.
            s.colourMap = {0xFF000000, 0xFF102030};
            s.stored.assign(size_t(c.count), 1);
        } else {
            s.stored.assign(size_t(c.count), 0xFF102030);
        }
        files.put("r.tga", makeTga(s));
        Pixels p = load("r.tga");
        ASSERT_TRUE(p.data);
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(p.at(i), 0xFF102030u) << "pixel " << i;
    }
}

TEST(TScTgaLoader, ImageIdAndARunEndingAtTheEndOfTheFile) {
    // The image ID is skipped, not read as packets; the last run's value is the file's last bytes.
    ImageFiles files;
    TgaFileLayout s;
    s.type = 10;
    s.idLength = 7;
    s.width = 3;
    s.height = 2;
    s.topDown = true;
    s.stored = {0xFF010203, 0xFF040506, 0xFF0A0B0C, 0xFF0A0B0C, 0xFF0A0B0C, 0xFF0A0B0C};
    s.packets = {{2, false}, {4, true}};
    const Bytes file = makeTga(s);
    // A raw packet takes 1 + 2 x 3 bytes and the run 1 + 3, since a run stores its value once. A
    // length check that asked for 4 x 3 bytes would refuse this valid file.
    ASSERT_EQ(file.size(), size_t(18 + 7 + 1 + 2 * 3 + 1 + 3));
    ASSERT_EQ(file.back(), 0x0A);  // red of the run value, stored B, G, R
    files.put("id.tga", file);
    Pixels p = load("id.tga");
    ASSERT_TRUE(p.data);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(p.at(i), s.stored[size_t(i)]) << "pixel " << i;
}
// Uncompressed files of random bytes, every depth and row order, with id fields, colour maps and
// trailing bytes, from disk and from memory: each output pixel is its stored bytes read by the
// format's rules, and a file cut anywhere before the last pixel byte is refused.
TEST(TScTgaLoader, RawPixelsAreTheirStoredBytes) {
    ImageFiles files;
    std::mt19937 rng(0x76a);
    for (int round = 0; round < 24; ++round) {
        const uint8_t depths[] = {8, 16, 24, 32};
        const uint8_t d = depths[round % 4];
        const bool topDown = (round / 4) % 2 != 0;
        const int32_t w = 1 + int32_t(rng() % 37), h = 1 + int32_t(rng() % 19);
        const uint8_t idLength = uint8_t(rng() % 6);
        const bool mapped = d == 8;
        // True-colour files also carry a colour map in every third round. Their pixels do not use
        // it, but the decoder has to step over it to find them.
        const int32_t mapEntries = mapped || round % 3 == 0 ? 1 + int32_t(rng() % 20) : 0;
        const uint8_t entrySize = mapped ? uint8_t(16 + 8 * (rng() % 3)) : 24;
        // These are the 18 header bytes by position. Two-byte fields have the low byte first, and
        // the entry count and sides stay below 256, so their high bytes are 0. Bit 0x20 of the
        // last byte marks files that store the top row first.
        Bytes file = {idLength,
                      uint8_t(mapEntries ? 1 : 0),
                      uint8_t(mapped ? 1 : 2),
                      0,
                      0,
                      uint8_t(mapEntries),
                      0,
                      uint8_t(mapEntries ? entrySize : 0),
                      0,
                      0,
                      0,
                      0,
                      uint8_t(w),
                      0,
                      uint8_t(h),
                      0,
                      d,
                      uint8_t(topDown ? 0x20 : 0)};
        const size_t pixelStart = 18 + idLength + size_t(mapEntries) * (mapEntries ? entrySize / 8 : 0);
        // The loop after this draws a new limit on each pass. It cannot stop before pixelEnd and
        // leaves at most eight trailing bytes.
        const size_t pixelEnd = pixelStart + size_t(w) * h * (d / 8);
        while (file.size() < pixelEnd + rng() % 9) file.push_back(uint8_t(rng()));
        if (mapped)  // indices within the map, so the palette path is used as well
            for (size_t i = pixelStart; i < pixelEnd; ++i) file[i] = uint8_t(file[i] % mapEntries);
        SCOPED_TRACE(testing::Message() << "depth " << int(d) << " top " << topDown << " " << w << "x" << h);

        std::vector<uint32_t> expected(size_t(w) * h);
        for (int32_t k = 0; k < w * h; ++k) {
            const uint8_t* p = &file[pixelStart + size_t(k) * (d / 8)];
            // Here k counts pixels in file order. With w = 5 and h = 3, pixel 2 is in stored row 0
            // and belongs to image row 2 when the file is bottom-up.
            const int32_t row = topDown ? k / w : h - 1 - k / w;
            uint32_t v = 0;
            if (d == 8) {
                v = p[0];
            } else if (d == 16) {
                const uint32_t u = p[0] | uint32_t(p[1]) << 8;
                v = (u & 0x8000 ? 0xFF000000u : 0u) | ((u >> 10) & 31) * 8 << 16 | ((u >> 5) & 31) * 8 << 8 |
                    (u & 31) * 8;
            } else {
                v = (d == 24 ? 0xFFu : p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
            expected[size_t(row) * w + k % w] = v;
        }
        // The first two lengths contain every pixel byte and must decode, with or without trailing
        // bytes. A 1 x 1 image of 8 bits is already whole at pixelStart + 1, so success is judged
        // by the length, not by the place in this list.
        for (size_t length : {file.size(), pixelEnd, pixelEnd - 1, pixelStart + 1, pixelStart}) {
            const Bytes cut(file.begin(), file.begin() + long(length));
            files.put("raw.tga", cut);
            // The block is exactly as long as the cut file, so a read past the cut leaves the
            // allocation, where a sanitizer can report it.
            uint8_t* copy = new uint8_t[cut.size()];
            std::memcpy(copy, cut.data(), cut.size());
            TScFile* sources[] = {TScFile::open("raw.tga", "rb", TSC_FILE_SOURCE_DISK),
                                  TScFile::openMemory("raw.tga", copy, int32_t(cut.size()))};
            for (TScFile* f : sources) {
                ASSERT_NE(f, nullptr);
                TScTgaLoader::Image image;
                const bool ok = TScTgaLoader::decode(f, &image);
                // The file is closed before the assertions, which can return from the test. The
                // decoded arrays are read after this, so they must not point into the file's own
                // data.
                f->close();
                ASSERT_EQ(ok, length >= pixelEnd) << "cut at " << length;
                if (!ok)
                    continue;
                for (size_t i = 0; i < expected.size(); ++i)
                    ASSERT_EQ(d == 8 ? image.indices[i] : image.pixels[i], expected[i]) << "pixel " << i;
                if (mapped) {
                    // Palette entries as stored (16-bit entries widened to 8 bits a channel).
                    const uint8_t* m = &file[18 + idLength];
                    for (int32_t e = 0; e < mapEntries; ++e) {
                        uint32_t r, g, b;
                        if (entrySize == 16) {
                            const uint32_t u = m[2 * e] | uint32_t(m[2 * e + 1]) << 8;
                            // Red occupies bits 10 to 14, and a shift by 7 puts it at bits 3 to 7,
                            // the same as multiplying the five-bit value by 8. The top bit of the
                            // entry has no place in a three-byte palette.
                            r = (u >> 7) & 0xF8, g = (u >> 2) & 0xF8, b = (u << 3) & 0xFF;
                        } else {
                            const uint8_t* c = m + e * (entrySize / 8);
                            r = c[2], g = c[1], b = c[0];
                        }
                        ASSERT_EQ(image.palette[3 * e], r) << "entry " << e;
                        ASSERT_EQ(image.palette[3 * e + 1], g) << "entry " << e;
                        ASSERT_EQ(image.palette[3 * e + 2], b) << "entry " << e;
                    }
                }
                // After a successful decode the arrays belong to the caller. Deleting null does
                // nothing, so an array that a depth does not use has to be null here.
                delete[] image.indices;
                delete[] image.palette;
                delete[] image.pixels;
            }
        }
    }
}
