/*
 * Builds run-length sprites from small surfaces and checks both the words they are stored in and
 * the pixels they draw. The encoding tests compare run data, row table, offsets and sizes with
 * values worked out by hand. The drawing tests take random sources, positions and modes and
 * compare the result with a keyed blit or with a pixel-by-pixel calculation through the ref::
 * blends. The generators have fixed seeds, so a failing iteration comes up again on the next run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/graphics/pixels/TScMemorySurface.h"
#include "engine/graphics/pixels/TScRleSprite.h"
#include "tests/engine/graphics/BlendReference.h"

namespace {

typedef std::unique_ptr<TScMemorySurface> Surface;
// A sprite is released before it is deleted, also when a failed ASSERT leaves the test early.
// unique_ptr does not call its deleter for null, so the result of a failed create can sit in a
// Sprite until it is checked.
struct SpriteDeleter {
    void operator()(TScRleSprite* s) const {
        s->release();
        delete s;
    }
};
typedef std::unique_ptr<TScRleSprite, SpriteDeleter> Sprite;

Surface make(int w, int h, int format) {
    return Surface(TScMemorySurface::create(w, h, format));
}

// A one-row (or more) format-4 surface from ARGB values.
Surface argbSurface(const std::vector<uint32_t>& px, int w) {
    // The height follows from the count, so px.size() must be a multiple of w: 12 values with w 4
    // give three rows. The copy below is one block and relies on rows that lie back to back.
    Surface s = make(w, int(px.size()) / w, PF_ARGB8888);
    std::memcpy(s->getPixels(), px.data(), px.size() * 4);
    return s;
}

// The length counts 16-bit words, not runs, and includes the 0 that closes each row.
std::vector<uint16_t> runs(const TScRleSprite& s) {
    return std::vector<uint16_t>(s.getRunData(), s.getRunData() + s.getRunLength());
}

// Red goes to bits 11-15, green to 6-10, blue to 0-4, and bit 5 stays 0. The channels 0x10, 0x20,
// 0x30 of A become 2, 4, 6, which pack to 0x1106.
uint16_t st(uint32_t argb) {  // stored pixel of an ARGB colour
    return uint16_t((argb >> 19 & 31) << 11 | (argb >> 11 & 31) << 6 | (argb >> 3 & 31));
}

const uint32_t KEY = 0xFFFF00FF;
// Translucent test pixels reuse these colours with another alpha byte, such as 0x80405060 for B.
// st ignores alpha, so st(A) and st(B) are their stored pixels too.
const uint32_t A = 0xFF102030, B = 0xFF405060;

// Widens the pixels to 32 bits, the type the reference blends work on. It reads two bytes per
// pixel without gaps between rows, which fits the format 8 surfaces it is used for.
std::vector<uint32_t> pixels16(const TScMemorySurface& s) {
    const uint16_t* p = reinterpret_cast<const uint16_t*>(s.getPixels());
    return std::vector<uint32_t>(p, p + s.getWidth() * s.getHeight());
}

}  // namespace

// The top two bits of a word give the kind of run, the low 14 its length: 0x8000 lists opaque
// pixels, 0xC000 lists pairs of alpha and pixel, 0x4000 repeats the pixel before it, and a plain
// number skips. A word of 0 ends the row. Five equal pixels become one listed pixel and a repeat
// of 4. Two equal ones stay listed, as a repeat word would take the same room as the second pixel.
TEST(TScRleSprite, EncodesRuns) {
    struct Case {
        const char* name;
        std::vector<uint32_t> row;
        std::vector<uint16_t> expected;
    } cases[] = {
        {"five equal", {A, A, A, A, A}, {0x8001, st(A), 0x4004, 0}},
        {"two equal", {A, A}, {0x8002, st(A), st(A), 0}},
        {"three after one", {B, A, A, A}, {0x8002, st(B), st(A), 0x4002, 0}},
        {"skip inside", {A, KEY, KEY, B}, {0x8001, st(A), 0x0002, 0x8001, st(B), 0}},
        // Alpha 0x80 reduces to 16 of 32; the alpha change starts a new run.
        {"opaque then translucent",
         {A, 0x80405060, 0x80405060},
         {0x8001, st(A), 0xC002, 16, st(B), 16, st(B), 0}},
        {"translucent repeat", {0x40102030, 0x40102030, 0x40102030}, {0xC001, 8, st(A), 0x4002, 0}},
        // Low three bits of each channel do not count against the key.
        {"key at five bits", {A, 0xFFFF07FF, B}, {0x8001, st(A), 0x0001, 0x8001, st(B), 0}},
        // Alpha 0 with a colour other than the key is a translucent pixel of alpha 0.
        {"alpha zero", {A, 0x00123456, B}, {0x8001, st(A), 0xC001, 0, st(0x123456), 0x8001, st(B), 0}},
    };
    for (const Case& c : cases) {
        Surface s = argbSurface(c.row, int(c.row.size()));
        Sprite sp(TScRleSprite::create(s.get(), 0xFFFFFF, KEY));
        ASSERT_TRUE(sp) << c.name;
        EXPECT_EQ(runs(*sp), c.expected) << c.name;
        // Each row has stored pixels at both ends, so cropping to the bounding box takes nothing
        // away.
        EXPECT_EQ(sp->getWidth(), int(c.row.size())) << c.name;
    }
}

TEST(TScRleSprite, LongRowsSplitAtMaximumRun) {
    // With 14 bits a run holds at most 16383 pixels, so 16390 needs a second run of 7.
    const int n = 16390;
    // Row 0 pairwise different opaque pixels, row 1 transparent, row 2 one visible pixel.
    std::vector<uint32_t> px(3 * n, KEY);
    // Spreads the 15 bits of i over the top five bits of each channel, so no two pixels reduce to
    // the same value and no repeat can form. The key would need red 31, green 0 and blue 31, that
    // is i = 31775, which lies beyond the row.
    for (int i = 0; i < n; ++i)
        px[i] =
            0xFF000000 | uint32_t(i & 31) << 19 | uint32_t(i >> 5 & 31) << 11 | uint32_t(i >> 10 & 31) << 3;
    px[2 * n] = A;
    Surface s = argbSurface(px, n);
    Sprite sp(TScRleSprite::create(s.get(), 0xFFFFFF, KEY));
    ASSERT_TRUE(sp);
    ASSERT_EQ(sp->getHeight(), 3);
    const std::vector<uint16_t> r = runs(*sp);
    EXPECT_EQ(sp->getRowTable()[0], 0u);
    EXPECT_EQ(r[0], 0x8000 | 16383);
    EXPECT_EQ(r[1 + 16383], 0x8007);
    EXPECT_EQ(r[1 + 16383 + 8], 0);
    // Row table entries are word offsets into the run data. Row 0 takes 1 + 16383 words, then 1 +
    // 7, then its closing 0, so row 1 starts at 16393.
    const uint32_t row1 = 16383 + 9 + 1;
    EXPECT_EQ(sp->getRowTable()[1], row1);
    // A transparent row is not left out: it gets two skips and a closing 0, three words in all.
    EXPECT_EQ(r[row1], 16383);
    EXPECT_EQ(r[row1 + 1], 7);
    EXPECT_EQ(r[row1 + 2], 0);
    EXPECT_EQ(sp->getRowTable()[2], row1 + 3);
    EXPECT_EQ(r[row1 + 3], 0x8001);
    // The skip behind the last visible pixel is stored as well; 16389 pixels split into 16383 and
    // 6.
    EXPECT_EQ(r[row1 + 5], 16383);
    EXPECT_EQ(r[row1 + 6], 7 - 1);
    EXPECT_EQ(sp->getRunLength(), int(row1 + 3 + 2 + 3));
}

TEST(TScRleSprite, BoundingBoxAndEmptySprite) {
    std::vector<uint32_t> px(6 * 5, KEY);
    // Visible pixels at (2, 1) and (4, 3) span a box of 3 x 3 whose corner becomes the offset.
    px[1 * 6 + 2] = A;
    px[3 * 6 + 4] = B;
    Surface s = argbSurface(px, 6);
    Sprite sp(TScRleSprite::create(s.get(), 0xFFFFFF, KEY));
    ASSERT_TRUE(sp);
    EXPECT_EQ(sp->getXOffset(), 2);
    EXPECT_EQ(sp->getYOffset(), 1);
    EXPECT_EQ(sp->getWidth(), 3);
    EXPECT_EQ(sp->getHeight(), 3);

    // A source without a visible pixel still yields a sprite, with width 0 and null run data, and
    // drawing it must leave the destination as it was.
    Surface blank = argbSurface(std::vector<uint32_t>(12, KEY), 4);
    Sprite empty(TScRleSprite::create(blank.get(), 0xFFFFFF, KEY));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getWidth(), 0);
    EXPECT_EQ(empty->getRunData(), nullptr);
    Surface d = make(4, 4, 8);
    d->clear(0xFF808080);
    const auto before = pixels16(*d);
    TScRectangle clip;
    clip.set(0, 0, 4, 4);
    empty->draw(d.get(), clip, 0, 0, BLEND_COPY, 255);
    EXPECT_EQ(pixels16(*d), before);

    // Alpha-keyed: mask 0xFF000000 with key 0 drops pixels of 32-level alpha 0.
    Surface alpha = argbSurface({0x01FFFFFF, 0x80FFFFFF, 0x03000000}, 3);
    Sprite sa(TScRleSprite::create(alpha.get(), 0xFF000000, 0));
    ASSERT_TRUE(sa);
    // Alpha 0x03 gives 32 x 3 + 128 = 224, short of the 256 needed for level 1, so both outer
    // pixels drop out and the one at level 16 remains.
    EXPECT_EQ(sa->getXOffset(), 1);
    EXPECT_EQ(sa->getWidth(), 1);
    EXPECT_EQ(TScRleSprite::create(nullptr, 0, 0), nullptr);
}

// Sprites of opaque and keyed pixels draw exactly like a keyed blit of the reduced source.
TEST(TScRleSprite, DrawEqualsKeyedBlit) {
    std::mt19937 rng(131);
    // Format 8 comes twice; the generator runs on between the passes, so the second one gets other
    // cases.
    for (int dstFormat : {8, 8, 2, 4, 1}) {
        int changed = 0;
        for (int iter = 0; iter < 100; ++iter) {
            const int sw = 3 + int(rng() % 20), sh = 1 + int(rng() % 6);
            Surface src = make(sw, sh, 8);
            const uint16_t key = 0xF81F;
            // The mask 0xFFDF clears bit 5, which stored pixels leave at 0. With the key in the
            // palette, about one pixel in six starts out transparent.
            const uint16_t palette[4] = {key, uint16_t(rng() & 0xFFDF), uint16_t(rng() & 0xFFDF),
                                         uint16_t(rng() & 0xFFDF)};
            uint16_t* sp16 = reinterpret_cast<uint16_t*>(src->getPixels());
            for (int i = 0; i < sw * sh; ++i)
                sp16[i] = (rng() % 3) ? palette[rng() % 4] : uint16_t(rng() & 0xFFDF);
            // Going left to right reads neighbours that were already changed, so one colour can
            // spread over several key pixels.
            for (int i = 1; i < sw * sh; ++i)
                if (sp16[i] == key && rng() % 2)
                    sp16[i] = sp16[i - 1];  // longer runs
            src->setColourKey(tscConvertPixel(key, 8, 2));
            src->enableColourKey(true);
            // Every other sprite is built from an opaque 8-8-8-8 image whose reduction is src:
            // random low bits per channel, the key included, must not matter.
            Surface wide = make(sw, sh, PF_ARGB8888);
            uint32_t* w32 = reinterpret_cast<uint32_t*>(wide->getPixels());
            for (int i = 0; i < sw * sh; ++i)
                w32[i] = (tscConvertPixel(sp16[i], 8, 4) & ~0x070707u) | (uint32_t(rng()) & 0x070707u);
            // The blit below reads src in both cases, so a sprite built from wide must come out as
            // if built from src.
            TScSurface* from = (iter & 1) ? static_cast<TScSurface*>(wide.get()) : src.get();
            Sprite sprite(TScRleSprite::create(from, 0xFFFFFF, 0xFF000000 | src->getColourKey()));
            ASSERT_TRUE(sprite);

            const int dw = 20, dh = 10;
            Surface a = make(dw, dh, dstFormat), b = make(dw, dh, dstFormat);
            const size_t bytes = size_t(dw) * dh * tscBytesPerPixel(dstFormat);
            for (size_t i = 0; i < bytes; ++i) a->getPixels()[i] = uint8_t(rng());
            if (dstFormat == 8)
                for (int i = 0; i < dw * dh; ++i) reinterpret_cast<uint16_t*>(a->getPixels())[i] &= 0xFFDF;
            std::memcpy(b->getPixels(), a->getPixels(), bytes);
            const std::vector<uint8_t> original(a->getPixels(), a->getPixels() + bytes);

            TScRectangle clip;
            // The clip lies inside the destination: with clip.x = 5 its width is 1 to 15.
            // Positions run from (-4, -2) to (11, 5), so sprites can hang over each edge.
            clip.set(int(rng() % 6), int(rng() % 3), 0, 0);
            clip.width = 1 + int(rng() % (dw - clip.x));
            clip.height = 1 + int(rng() % (dh - clip.y));
            const int x = int(rng() % 16) - 4, y = int(rng() % 8) - 2;
            const int mode = int(rng() % 10), opacity = (rng() % 4) ? int(rng() % 256) : 255;
            sprite->draw(a.get(), clip, x, y, TScBlendMode(mode), opacity);
            // blitAt gets no clip and may paint pixels that draw had to leave alone. The loop
            // below puts those back from original before the buffers are compared.
            b->blitAt(src.get(), x, y, TScBlendMode(mode), opacity);
            const uint32_t bpp = tscBytesPerPixel(dstFormat);
            for (int yy = 0; yy < dh; ++yy)
                for (int xx = 0; xx < dw; ++xx) {
                    const bool inside =
                        xx >= clip.x && xx < clip.x + clip.width && yy >= clip.y && yy < clip.y + clip.height;
                    if (!inside)
                        std::memcpy(b->getPixels() + (yy * dw + xx) * bpp,
                                    original.data() + (yy * dw + xx) * bpp, bpp);
                }
            ASSERT_EQ(std::memcmp(a->getPixels(), b->getPixels(), bytes), 0)
                << "format " << dstFormat << " iter " << iter << " mode " << mode << " opacity " << opacity;
            // Counts the cases that changed at least one byte. Without the minimum of 51 in 100,
            // the comparison could also pass if neither call drew anything.
            changed += std::memcmp(a->getPixels(), original.data(), bytes) != 0;
        }
        EXPECT_GT(changed, 50) << dstFormat;
    }
}

// Translucent pixels on the 16-bit paths: copy path k-alpha with the pixel's alpha, blend path
// the mode's family with (alpha x c) >> 5.
TEST(TScRleSprite, TranslucentPixelsOn16Bit) {
    std::mt19937 rng(77);
    for (int iter = 0; iter < 200; ++iter) {
        const int sw = 2 + int(rng() % 14), sh = 1 + int(rng() % 4);
        std::vector<uint32_t> px(size_t(sw) * sh);
        // Drawing half of the pixels from three colours makes equal neighbours likely, and with
        // them repeats of translucent pixels.
        const uint32_t choices[3] = {uint32_t(rng()) | 0xFF000000u, uint32_t(rng()),
                                     uint32_t(rng()) & 0x7FFFFFFFu};
        for (auto& p : px) p = (rng() % 2) ? choices[rng() % 3] : rng();
        Surface src = argbSurface(px, sw);
        Sprite sprite(TScRleSprite::create(src.get(), 0xFF000000, 0));
        ASSERT_TRUE(sprite);
        const int dw = 16, dh = 6;
        Surface d = make(dw, dh, 8);
        uint16_t* dp = reinterpret_cast<uint16_t*>(d->getPixels());
        for (int i = 0; i < dw * dh; ++i) dp[i] = uint16_t(rng() & 0xFFDF);
        std::vector<uint32_t> expected = pixels16(*d);
        const int mode = int(rng() % 10), opacity = int(rng() % 256);
        const int x = int(rng() % 8) - 3, y = int(rng() % 4) - 1;
        TScRectangle clip;
        clip.set(1, 1, dw - 3, dh - 2);
        // On the copy path opacity plays no part: a pixel of level 32 replaces the destination,
        // others are mixed by their own level.
        const bool copyPath = mode == 0 || (mode == 1 && opacity == 255);
        // c is the strength in 32nds. Mode 2 fixes it at 16 and modes 4, 6, 8 and 9 at 32,
        // whatever the opacity.
        uint32_t c = uint32_t(tscScaleOpacity32(opacity));
        if (mode == 2)
            c = 16;
        if (mode == 4 || mode == 6 || mode == 8 || mode > 8)
            c = 32;
        // A translucent pixel needs a mode that takes a strength, so 4, 6 and 8 use the formulas
        // of 3, 5 and 7, and the modes outside these pairs use 1. In mode 2 a pixel of level 16 is
        // mixed with (16 x 16) >> 5 = 8.
        const int family = (mode == 3 || mode == 4)   ? 3
                           : (mode == 5 || mode == 6) ? 5
                           : (mode == 7 || mode == 8) ? 7
                                                      : 1;
        for (int sy = 0; sy < sh; ++sy)
            for (int sx = 0; sx < sw; ++sx) {
                const int dx = x + sx, dy = y + sy;
                if (dx < clip.x || dy < clip.y || dx >= clip.x + clip.width || dy >= clip.y + clip.height)
                    continue;
                const uint32_t argb = px[size_t(sy) * sw + sx];
                // Rounds alpha from 0-255 to 0-32: 0x80 gives 4224 + 16 = 4240, shifted down to
                // 16. Alphas from 0xFC up already reach 32 and count as opaque.
                const uint32_t a = (32 * (argb >> 24) + 128 + ((32 * (argb >> 24) + 128) >> 8)) >> 8;
                if (a == 0)
                    continue;  // transparent under the alpha key
                const uint32_t s = st(argb);
                uint32_t& out = expected[size_t(dy) * dw + dx];
                // Off the copy path an opaque pixel keeps its own mode with strength c, except
                // that mode 9 is expected to act like mode 0.
                if (copyPath)
                    out = a == 32 ? s : ref::blend16(1, out, s, a);
                else if (a == 32)
                    out = ref::blend16(mode > 8 ? 0 : mode, out, s, c);
                else
                    out = ref::blend16(family, out, s, (a * c) >> 5);
            }
        sprite->draw(d.get(), clip, x, y, TScBlendMode(mode), opacity);
        ASSERT_EQ(pixels16(*d), expected) << "iter " << iter << " mode " << mode << " opacity " << opacity;
    }
}

TEST(TScRleSprite, GeneralPathTranslucent) {
    std::mt19937 rng(78);
    for (int format : {2, 4, 10, 1}) {
        for (int iter = 0; iter < 40; ++iter) {
            std::vector<uint32_t> px(12);
            for (auto& p : px) p = rng();
            Surface src = argbSurface(px, 4);
            Sprite sprite(TScRleSprite::create(src.get(), 0xFF000000, 0));
            Surface d = make(4, 3, format);
            for (int i = 0; i < 12 * int(tscBytesPerPixel(format)); ++i) d->getPixels()[i] = uint8_t(rng());
            if (format == 10) {  // keep the destination validly premultiplied
                uint32_t* q = reinterpret_cast<uint32_t*>(d->getPixels());
                for (int i = 0; i < 12; ++i) q[i] = tscConvertPixel(q[i], 4, 10);
            }
            const int bpp = int(tscBytesPerPixel(format));
            std::vector<uint32_t> expected(12);
            for (int i = 0; i < 12; ++i) {
                uint32_t v = 0;
                // Fills just the low bytes for formats narrower than four bytes, which is why v
                // starts at 0.
                std::memcpy(&v, d->getPixels() + i * bpp, size_t(bpp));
                expected[size_t(i)] = v;
            }
            const int mode = int(rng() % 9), opacity = int(rng() % 256);
            int32_t w1, w2, w3, w4;
            // Opaque pixels are blended as format 8 sources and translucent ones as format 10
            // sources, so each kind has its own working formats and its own scaled opacity.
            tscSelectBlendFormats(8, format, w1, w2);
            tscSelectBlendFormats(10, format, w3, w4);
            for (int i = 0; i < 12; ++i) {
                const uint32_t argb = px[size_t(i)];
                const uint32_t a = (32 * (argb >> 24) + 128 + ((32 * (argb >> 24) + 128) >> 8)) >> 8;
                // A pixel of level 0 leaves the destination bit for bit as it was, without a
                // conversion to a working format and back.
                if (a == 0)
                    continue;
                const uint32_t s = st(argb), dv = expected[size_t(i)];
                if (a == 32) {
                    const uint32_t c1 = uint32_t(tscScaleBlendOpacity(w1, w2, mode, opacity));
                    const uint32_t r = w1 == 8 ? ref::blend16(mode, tscConvertPixel(dv, format, 8), s, c1)
                                               : ref::blend32(mode, w2 == 2, tscConvertPixel(s, 8, w1),
                                                              tscConvertPixel(dv, format, w2), c1);
                    expected[size_t(i)] = tscConvertPixel(r, w1 == 8 ? 8 : w2, format);
                } else {
                    // Turns the level back into an 8-bit alpha: 16 gives 4080 >> 5 = 127. This A
                    // hides the colour constant of the same name.
                    const uint32_t A = a * 255 >> 5;
                    uint32_t premul = A << 24;
                    for (int k = 0; k < 3; ++k) {
                        // Takes red, green and blue from bits 11, 6 and 0. Repeating the top three
                        // bits widens five bits to eight, so 31 becomes 255 and 16 becomes 132.
                        const uint32_t ch = s >> (k == 0 ? 11 : k == 1 ? 6 : 0) & 31;
                        premul |= ref::r((ch << 3) | (ch >> 2), A) << (16 - 8 * k);
                    }
                    const uint32_t c2 = uint32_t(tscScaleBlendOpacity(w3, w4, mode, opacity));
                    expected[size_t(i)] = tscConvertPixel(
                        ref::blend32(mode, w4 == 2, premul, tscConvertPixel(dv, format, w4), c2), w4, format);
                }
            }
            TScRectangle clip;
            clip.set(0, 0, 4, 3);
            sprite->draw(d.get(), clip, 0, 0, TScBlendMode(mode), opacity);
            for (int i = 0; i < 12; ++i) {
                uint32_t v = 0;
                std::memcpy(&v, d->getPixels() + i * bpp, size_t(bpp));
                ASSERT_EQ(v, expected[size_t(i)])
                    << "format " << format << " mode " << mode << " pixel " << i;
            }
        }
    }
}

TEST(TScRleSprite, ConvenienceDrawsAndDataCopies) {
    std::mt19937 rng(9);
    std::vector<uint32_t> px(24);
    for (auto& p : px) p = rng();
    Surface src = argbSurface(px, 6);
    Sprite sprite(TScRleSprite::create(src.get(), 0xFFFFFF, KEY));
    Surface a = make(8, 6, 8), b = make(8, 6, 8);
    a->clear(0xFF204060);
    b->clear(0xFF204060);
    TScRectangle clip;
    clip.set(0, 0, 8, 6);
    // The convenience calls take their strength in 32nds, draw takes 0 to 255: 32 must match 255,
    // and 16 must match 127 further down.
    sprite->drawAdditive(a.get(), clip, 1, 1, 32);
    sprite->draw(b.get(), clip, 1, 1, BLEND_ADD_ALPHA, 255);
    EXPECT_EQ(pixels16(*a), pixels16(*b));
    const auto before = pixels16(*a);
    // Drawn on a alone; the later comparisons with b hold because strength 0 changes nothing.
    sprite->drawAdditive(a.get(), clip, 1, 1, 0);
    EXPECT_EQ(pixels16(*a), before);
    sprite->drawMultiplied(a.get(), clip, 1, 1, 16);
    sprite->draw(b.get(), clip, 1, 1, BLEND_MULTIPLY_ALPHA, 127);
    EXPECT_EQ(pixels16(*a), pixels16(*b));

    Sprite copy(TScRleSprite::createFromData(sprite->getWidth(), sprite->getHeight(), sprite->getXOffset(),
                                             sprite->getYOffset(), sprite->getRowTable(),
                                             sprite->getRunData(), sprite->getRunLength()));
    ASSERT_TRUE(copy);
    // The copy must hold run data of its own, not the pointer it was given.
    EXPECT_NE(copy->getRunData(), sprite->getRunData());
    EXPECT_EQ(runs(*copy), runs(*sprite));
    copy->draw(a.get(), clip, 0, 0, BLEND_HALF, 0);
    sprite->draw(b.get(), clip, 0, 0, BLEND_HALF, 0);
    EXPECT_EQ(pixels16(*a), pixels16(*b));
}

// Positions, offsets and clips at the ends of the integer range draw only on the destination.
TEST(TScRleSprite, ExtremePlacementsStayInside) {
    std::vector<uint32_t> px(20);
    std::mt19937 rng(10);
    for (auto& p : px) p = uint32_t(rng());
    Surface src = argbSurface(px, 5);
    Sprite sprite(TScRleSprite::create(src.get(), 0xFF000000, 0));
    ASSERT_TRUE(sprite);
    const size_t guard = 64;
    // The pixels take the first 60 bytes; the 64 behind them are filled with a pattern that a
    // write past the last row would change.
    uint8_t* block = new uint8_t[6 * 5 * 2 + guard];
    std::memset(block + 60, 0xA5, guard);
    Surface d(TScMemorySurface::create(6, 5, 8, block));
    const int32_t values[] = {INT32_MIN, -70000, -3, 0, 2, 70000, INT32_MAX};
    for (int i = 0; i < 3000; ++i) {
        // Mixes the ends of the range with small values, so sums of position, offset and size can
        // exceed 32 bits. The compiler may evaluate the arguments of a call in another order, but
        // the check does not depend on which value lands where.
        auto pick = [&] { return values[rng() % 7]; };
        TScRectangle clip;
        clip.set(pick(), pick(), pick(), pick());
        sprite->setXOffset(pick());
        sprite->draw(d.get(), clip, pick(), pick(), TScBlendMode(rng() % 9), 200);
    }
    for (size_t i = 0; i < guard; ++i) ASSERT_EQ(block[60 + i], 0xA5) << i;
}
