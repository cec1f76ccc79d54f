// The tools' TGA and PCX encoders, read back by the engine's loaders and by ImageMagick.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/engine/graphics/ImageFileSupport.h"
#include "tests/engine/graphics/ImageMagickSupport.h"
#include "tools/lib/Picture.h"

using namespace tsc_test;
using tsc_tools::encodePcx;
using tsc_tools::encodeTga;
using tsc_tools::IndexedPicture;
using tsc_tools::Picture;

namespace {

// Steps a 32-bit linear congruential generator, letting the multiplication wrap. The shift drops
// the state's lowest byte, the least random one, and the mask puts the top byte back: state
// 0xAABBCCDD gives 0xAAAABBCC, so alpha equals red in each value.
uint32_t lcg(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8 | (state & 0xFF000000u);
}

// Odd width, stretches of repeated pixels (some longer than a row end), transparent pixels with
// differing colours, and random pixels between.
Picture testPicture(int32_t w, int32_t h, uint32_t seed) {
    Picture p(w, h);
    uint32_t previous = 0;
    for (int32_t i = 0; i < w * h; ++i) {
        // Pixels 1 to 39 repeat pixel 0, pixels 40 to 52 are random, pixels 53 to 92 repeat pixel
        // 52, and so on. A stretch of 41 equal candidates is longer than the 37-pixel rows used
        // below, so an encoder must cut it at a row end.
        uint32_t v = i % 53 < 40 && i > 0 ? previous : lcg(seed);
        if (i % 17 == 0)
            v &= 0x00FFFFFF;
        // The value is carried on after masking, so a cleared alpha spreads through the rest of a
        // repeat: pixel 68 is a multiple of 17 and makes pixels 69 to 92 transparent too.
        p.set(i % w, i / w, v);
        previous = v;
    }
    return p;
}

// Every pixel as 0xAARRGGBB from ImageMagick's RGBA bytes.
std::vector<uint32_t> imageMagickPixels(const std::string& path, const std::string& format) {
    // Bytes left over after the last whole group of four are ignored; callers compare the number
    // of pixels to notice a short result.
    const Bytes rgba = decodeWithImageMagick(path, format);
    std::vector<uint32_t> out;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        out.push_back(uint32_t(rgba[i + 3]) << 24 | uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 |
                      rgba[i + 2]);
    return out;
}

// Walks the run-length packets of a type 10 file of 32-bit pixels; false when one crosses a row.
bool packetsStayInRows(const Bytes& file, int32_t width, int32_t height, int32_t bytesPerPixel) {
    // Starts right behind the 18-byte header, so the walk relies on there being no identification
    // field or colour map.
    size_t at = 18;
    int64_t done = 0;
    while (done < int64_t(width) * height) {
        if (at >= file.size())
            return false;
        // The low seven bits hold the pixel count less one, so a packet covers 1 to 128 pixels;
        // the top bit marks a run.
        const uint8_t h = file[at++];
        const int32_t n = (h & 0x7F) + 1;
        // Compares the rows of the packet's first and last pixel. With width 37, 10 pixels from
        // pixel 30 end at pixel 39, so rows 0 and 1 differ. A packet reaching past the last row
        // fails in the same way.
        if (done / width != (done + n - 1) / width)
            return false;
        done += n;
        // A run stores one pixel however long it is, a raw packet all n: 5 raw pixels at 3 bytes
        // take 15 bytes.
        at += size_t((h & 0x80) ? 1 : n) * size_t(bytesPerPixel);
    }
    // Packets must end exactly at the file's end: cut-off pixel data leaves the position beyond
    // it, and extra bytes leave it short.
    return at == file.size();
}

}  // namespace

TEST(encodeTga, EngineAndImageMagickReadTheSamePixels) {
    ImageFiles files;
    const Picture picture = testPicture(37, 11, 99);
    for (uint8_t depth : {24, 32}) {
        for (bool runLength : {false, true}) {
            SCOPED_TRACE(testing::Message() << "depth " << int(depth) << " run-length " << runLength);
            const Bytes file = encodeTga(picture, depth, runLength);
            EXPECT_EQ(file[2], runLength ? 10 : 2);
            if (runLength) {
                EXPECT_TRUE(packetsStayInRows(file, 37, 11, depth / 8));
                EXPECT_LT(file.size(), size_t(18 + 37 * 11 * depth / 8));  // the runs paid off
            }
            files.put("w.tga", file);
            std::vector<uint32_t> expected = picture.getPixels();
            if (depth == 24) {
                // A 24-bit file holds no alpha, so pixels are expected back opaque, including
                // those the picture had as transparent.
                for (uint32_t& p : expected) p |= 0xFF000000u;
            }
            std::unique_ptr<uint32_t[]> ours(tscLoadImagePixels("w.tga"));
            ASSERT_TRUE(ours);
            // Colours under zero alpha are compared here as well; the comparison with ImageMagick
            // below leaves them out.
            for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(ours[i], expected[i]) << "pixel " << i;
            // Without ImageMagick the engine's half has still run for this combination, and the
            // loops go on to the next one.
            if (!haveImageMagick())
                continue;
            const std::vector<uint32_t> theirs = imageMagickPixels(files.path("w.tga"), "tga");
            ASSERT_EQ(theirs.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                // ImageMagick keeps no colour under full transparency.
                if (expected[i] >> 24 == 0)
                    ASSERT_EQ(theirs[i] >> 24, 0u) << "pixel " << i;
                else
                    ASSERT_EQ(theirs[i], expected[i]) << "pixel " << i;
            }
        }
    }
}

TEST(encodeTga, RefusesSidesTheFormatCannotHold) {
    // A refusal is an empty result. The tallest height accepted here, 32767, gives 18 + 32767 x 3
    // = 98319 bytes at one pixel a row.
    EXPECT_TRUE(encodeTga(Picture(0, 5), 32, true).empty());
    EXPECT_TRUE(encodeTga(Picture(1, 32768), 24, false).empty());
    EXPECT_EQ(encodeTga(Picture(1, 32767), 24, false).size(), 18u + 32767u * 3u);
}

TEST(encodePcx, EngineAndImageMagickReadTheSamePixels) {
    ImageFiles files;
    uint32_t seed = 7;
    // An odd and an even width, because lines are padded to an even length. The seed runs on from
    // one width to the next, so the random indices and palettes differ.
    for (int32_t width : {37, 40}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        IndexedPicture p;
        p.width = width;
        p.height = 9;
        // Six of every eleven indices form a run of a value from 0xC0 up. PCX marks its count
        // bytes with the two top bits, so such a value has to be written behind a count even when
        // it stands alone.
        for (int32_t i = 0; i < width * 9; ++i)
            p.indices.push_back(i % 11 < 6 ? uint8_t(0xC0 + i / 11 % 64) : uint8_t(lcg(seed)));
        for (int i = 0; i < 256; ++i) p.setColour(uint8_t(i), lcg(seed) & 0xFFFFFF);
        const Bytes file = encodePcx(p);
        // Bytes 66 and 67 hold the stored bytes per line, low byte first: 38 for width 37 and 40
        // for width 40.
        EXPECT_EQ(file[66] | file[67] << 8, width + width % 2);  // even lines
        files.put("w.pcx", file);
        // One index fewer than width x height must be refused with an empty result.
        IndexedPicture missing = p;
        missing.indices.pop_back();
        EXPECT_TRUE(encodePcx(missing).empty());
        std::vector<uint32_t> expected;
        for (uint8_t i : p.indices)
            expected.push_back(0xFF000000u | uint32_t(p.palette[i * 3u]) << 16 |
                               uint32_t(p.palette[i * 3u + 1]) << 8 | p.palette[i * 3u + 2]);
        std::unique_ptr<uint32_t[]> ours(tscLoadImagePixels("w.pcx"));
        ASSERT_TRUE(ours);
        // For width 37 this also shows that the padding byte is skipped; taken as a pixel, it
        // would shift every row after the first.
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(ours[i], expected[i]) << "pixel " << i;
        if (haveImageMagick()) {
            EXPECT_EQ(imageMagickPixels(files.path("w.pcx"), "pcx"), expected);
        }
    }
}
