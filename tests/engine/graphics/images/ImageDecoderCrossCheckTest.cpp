// Pixels of generated TGA and PCX files against what ImageMagick reads from the same files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/engine/graphics/ImageFileSupport.h"
#include "tests/engine/graphics/ImageMagickSupport.h"

using namespace tsc_test;

namespace {

// One step of a linear congruential generator, with the modulo 2^32 coming from unsigned overflow.
// It returns the upper 24 bits, since the low bits of such generators repeat quickly, so a caller
// that needs a full 32-bit value must fill the top byte itself. The state carries over from file
// to file, and adding or moving a case changes the data of those after it.
uint32_t lcg(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Compares every pixel; 16-bit colours compare as their five stored bits, since the two
// decoders widen five bits differently.
void compare(const char* name, const std::string& path, const std::string& format, int32_t count,
             bool fiveBits) {
    SCOPED_TRACE(name);
    // The engine finds the file by name while ImageMagick gets the full path, so the file must be
    // written before this call. A failed assertion leaves only this helper, and the test goes on
    // with the next file.
    std::unique_ptr<uint32_t[]> ours(tscLoadImagePixels(name));
    ASSERT_TRUE(ours);
    Bytes theirs = decodeWithImageMagick(path, format);
    ASSERT_EQ(theirs.size(), size_t(count) * 4);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t p = ours[size_t(i)];
        const uint8_t* t = &theirs[size_t(i) * 4];
        // Reorders the ARGB word into the red, green, blue, alpha byte order of the other decoder.
        uint32_t mine[4] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, p >> 24};
        for (int c = 0; c < 4; ++c) {
            uint32_t a = mine[c], b = t[c];
            if (fiveBits && c < 3) {
                a >>= 3;
                // Scales 0..255 back to 0..31 with rounding. A stored 16 may arrive as 132, and
                // (132 * 31 + 127) / 255 is 16 again. Alpha is left out of this and compared in
                // full.
                b = (b * 31 + 127) / 255;
            }
            ASSERT_EQ(a, b) << "pixel " << i << " channel " << c;
        }
    }
}

}  // namespace

TEST(TScImageLoaderCrossCheck, TgaAndPcxAgreeWithImageMagick) {
    if (!haveImageMagick())
        GTEST_SKIP() << "ImageMagick (Debian imagemagick) is not installed";
    ImageFiles files;
    uint32_t seed = 12345;
    const int32_t w = 37, h = 11;  // rows of odd length; run-length packets cross rows
    int n = 0;
    for (uint8_t type : {1, 2, 9, 10}) {
        // Types 1 and 9 use a colour map with 8-bit indices, 2 and 10 hold colours directly. Types
        // 9 and 10 are the run-length forms.
        std::vector<uint8_t> depths =
            (type == 1 || type == 9) ? std::vector<uint8_t>{8} : std::vector<uint8_t>{16, 24, 32};
        for (uint8_t depth : depths) {
            for (bool topDown : {false, true}) {
                TgaFileLayout s;
                s.type = type;
                s.depth = depth;
                s.topDown = topDown;
                s.width = w;
                s.height = h;
                s.idLength = 3;
                if (depth == 8) {
                    for (int i = 0; i < 256; ++i) s.colourMap.push_back(0xFF000000 | lcg(seed));
                }
                for (int32_t i = 0; i < w * h; ++i) {
                    // Stretches of repeated values so that runs appear.
                    uint32_t v = (i % 13 < 6 && i > 0) ? s.stored.back() : lcg(seed) | (lcg(seed) << 24);
                    if (depth == 8)
                        v &= 0xFF;
                    if (depth == 16)
                        v = (v & 0x00FFFFFF) | ((v >> 31) ? 0xFF000000u : 0u);
                    s.stored.push_back(v);
                }
                if (type >= 9) {
                    for (int32_t i = 0; i < w * h;) {
                        int32_t same = 1;
                        while (i + same < w * h && same < 128 &&
                               s.stored[size_t(i + same)] == s.stored[size_t(i)])
                            ++same;
                        // A repeat becomes a run of at most 128 pixels. Otherwise a raw packet of
                        // 1 to 40 pixels follows, cut to what remains, so the packet lengths add
                        // up to exactly w * h = 407.
                        int32_t k = same > 1 ? same : std::min(w * h - i, 1 + int32_t(lcg(seed) % 40));
                        s.packets.push_back({k, same > 1});
                        i += k;
                    }
                }
                std::string name = "x" + std::to_string(n++) + ".tga";
                files.put(name, makeTga(s));
                compare(name.c_str(), files.path(name), "tga", w * h, depth == 16);
            }
        }
    }
    PcxFileLayout p;
    // A left edge other than 0 shows that the width is taken as xmax - xmin + 1, here 39 - 3 + 1 =
    // 37.
    p.xmin = 3;
    p.xmax = 3 + w - 1;
    p.ymax = h - 1;
    // One byte more than the width, so each line ends in a padding byte that a decoder must skip.
    p.bytesPerLine = w + 1;
    // 0xC7 has its two top bits set, which marks a run count in PCX, so even a single such pixel
    // has to be stored as a run.
    for (int32_t i = 0; i < (w + 1) * h; ++i) p.lines.push_back(i % 7 < 3 ? 0xC7 : uint8_t(lcg(seed)));
    for (auto& c : p.palette) c = uint8_t(lcg(seed));
    files.put("x.pcx", makePcx(p));
    compare("x.pcx", files.path("x.pcx"), "pcx", w * h, false);
}
