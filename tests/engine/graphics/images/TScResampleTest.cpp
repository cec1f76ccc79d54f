/*
 * Checks surface resampling and mipmap creation against results worked out independently. The
 * central tool is a slow reference that computes one result pixel straight from the rules: a
 * shrinking axis averages the source pixels under a box, and any other axis blends two neighbours.
 * Tests feed fixed or seeded random surfaces to the resampler and compare pixels with that
 * reference or with hand-computed values. The mipmap tests use a fake device and texture that
 * record flags and level locks, so both the contents of the levels and the order of calls can be
 * examined.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/images/TScResample.h"
#include "tests/engine/graphics/ResampleTestUtil.h"

using namespace resample_test;

namespace {

// Channels of a working-format pixel, lowest bits first.
std::vector<uint32_t> channels(uint32_t p, int format) {
    // The 16-bit format keeps its channels at bits 0, 6 and 11 and leaves bit 5 unused. For
    // example 0x07CA splits into 10, 31 and 0.
    if (format == PF_RGB555_16)
        return {p & 31, p >> 6 & 31, p >> 11 & 31};
    return {p & 255, p >> 8 & 255, p >> 16 & 255, p >> 24};
}
// Inverse of channels(). Values must already fit their fields, since nothing is masked here and an
// excess would spill into the next channel. Bit 5 of a 16-bit result stays clear.
uint32_t join(const std::vector<uint32_t>& c, int format) {
    if (format == PF_RGB555_16)
        return c[0] | c[1] << 6 | c[2] << 11;
    return c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24;
}

// Coverage of every source pixel by result pixel k along a shrinking axis, by the box rule
// written out pixel by pixel; returns the box's area.
uint64_t coverage(int n, int m, int k, std::map<int, uint64_t>& cov) {
    // Positions are 16.16 fixed point and the step is truncated. Going from 4 pixels to 3 gives
    // 0x15555, so the last box ends at 0x3FFFF, just short of the source edge.
    const int64_t step = (int64_t(n) << 16) / m;
    const int64_t x0 = k * step, x1 = (k + 1) * step;
    // The first covered pixel is rounded down and the end, which is exclusive, is rounded up, so
    // partly covered pixels at both ends are counted.
    const int64_t f0 = x0 >> 16, c1 = (x1 + 0xFFFF) >> 16;
    // Fractions are cut to 1/256 of a pixel. A box ending exactly on a pixel boundary has no
    // fraction, but its last pixel is fully covered, hence 256 instead of 0.
    const int64_t r0 = (x0 & 0xFFFF) >> 8, r1 = (x1 & 0xFFFF) ? (x1 & 0xFFFF) >> 8 : 256;
    uint64_t area = 0;
    // For 4 to 3, result pixel 0 covers source pixels 0 and 1 by 256 and 85, and result pixel 1
    // covers pixels 1 and 2 by 171 and 170. Both areas are 341.
    for (int64_t i = f0; i < c1; ++i) {
        int64_t c = i == c1 - 1 ? r1 : 256;
        if (i == f0)
            c -= r0;
        cov[int(i)] = uint64_t(c);
        area += uint64_t(c);
    }
    return area;
}

// The two source pixels blended along an axis that does not shrink, with w as the share of i1.
struct Tap {
    int i0, i1;
    uint32_t w;
};
Tap linearTap(int n, int m, int k, uint32_t (*weight)(uint32_t)) {
    // Maps first pixel to first and last to last, which is why both sizes are reduced by one. A
    // single result pixel has no span to divide, so its step is 0 and it takes source pixel 0.
    const int64_t step = m > 1 ? (int64_t(n - 1) << 16) / (m - 1) : 0;
    const int64_t p = k * step;
    const uint32_t f = uint32_t(p & 0xFFFF);
    // With no fraction both taps name the same pixel. This keeps i1 inside the source when the
    // position falls exactly on the last pixel, as it does at equal sizes.
    return {int(p >> 16), f ? int(p >> 16) + 1 : int(p >> 16), weight(f)};
}

// The resampling rules evaluated directly for one result pixel: no running sums, no packed
// arithmetic, every sum taken over the covered source pixels.
uint32_t referencePixel(TScSurface* s, int a, int b, int X, int Y) {
    const int f = s->getPixelFormat();
    const int n = s->getWidth(), h = s->getHeight();
    const bool five = f == PF_RGB555_16;
    // Full weight is 32 for 5-bit channels and 256 for 8-bit ones. The blend divides by it and
    // truncates, so the order in which blends are made affects the result.
    const uint32_t W = five ? 32 : 256;
    auto weight = five ? tscWeight5 : tscWeight8;
    const int C = five ? 3 : 4;
    auto lerp = [&](uint64_t p, uint64_t q, uint32_t w) { return uint32_t((p * (W - w) + q * w) / W); };
    std::vector<uint32_t> out(size_t(C), 0);
    // Equal sizes count as not shrinking: the step is then exactly one pixel, the fraction is zero
    // and the source pixel comes through unchanged.
    const bool boxX = a < n, boxY = b < h;
    std::map<int, uint64_t> cx, cy;
    if (boxX && boxY) {
        const uint64_t ax = coverage(n, a, X, cx), ay = coverage(h, b, Y, cy);
        // Reciprocal of the box area, raised by 257/256. Without the raise, truncation could turn
        // a white area into 254; with it, 255 becomes 255.996 before the shift and stays 255.
        const uint64_t e = (uint64_t(257) << 32) / (ax * ay);
        for (int c = 0; c < C; ++c) {
            uint64_t T = 0;
            for (auto& [y, wy] : cy)
                for (auto& [x, wx] : cx) T += channels(pixelAt(s, x, y), f)[c] * wx * wy;
            // The reciprocal carries 32 fraction bits and the factor 257 another 8, so 40 are
            // shifted out.
            out[c] = uint32_t(std::min<uint64_t>(255, (e * T) >> 40));
        }
    } else if (boxX) {
        const uint64_t ax = coverage(n, a, X, cx);
        // Only x is averaged here, so the area is that of a single row; the 256 divides out the
        // extra scale of the factor 257.
        const uint64_t scale = (uint64_t(257) << 32) / (ax * 256);
        const Tap t = linearTap(h, b, Y, weight);
        for (int c = 0; c < C; ++c) {
            uint64_t T0 = 0, T1 = 0;
            for (auto& [x, wx] : cx) {
                T0 += channels(pixelAt(s, x, t.i0), f)[c] * wx;
                T1 += channels(pixelAt(s, x, t.i1), f)[c] * wx;
            }
            // Both rows are averaged and truncated to whole channel values before they are
            // blended. Blending the raw sums first would round differently.
            out[c] = lerp((scale * T0) >> 32, (scale * T1) >> 32, t.w);
        }
    } else if (boxY) {
        const uint64_t ay = coverage(h, b, Y, cy);
        const uint64_t scale = (uint64_t(257) << 32) / (ay * 256);
        const Tap t = linearTap(n, a, X, weight);
        for (int c = 0; c < C; ++c) {
            uint64_t T0 = 0, T1 = 0;
            for (auto& [y, wy] : cy) {
                T0 += channels(pixelAt(s, t.i0, y), f)[c] * wy;
                T1 += channels(pixelAt(s, t.i1, y), f)[c] * wy;
            }
            out[c] = lerp((scale * T0) >> 32, (scale * T1) >> 32, t.w);
        }
    } else {
        // Blends along x in the upper and lower rows, then along y between the two results,
        // truncating after each blend.
        const Tap tx = linearTap(n, a, X, weight), ty = linearTap(h, b, Y, weight);
        for (int c = 0; c < C; ++c) {
            const uint32_t top = lerp(channels(pixelAt(s, tx.i0, ty.i0), f)[c],
                                      channels(pixelAt(s, tx.i1, ty.i0), f)[c], tx.w);
            const uint32_t bottom = lerp(channels(pixelAt(s, tx.i0, ty.i1), f)[c],
                                         channels(pixelAt(s, tx.i1, ty.i1), f)[c], tx.w);
            out[c] = lerp(top, bottom, ty.w);
        }
    }
    return join(out, f);
}

Surface randomSurface(int w, int h, int format, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> v;
    // Clears the unused bit 5 of 16-bit pixels, because channels() and join() would lose it and
    // comparisons would then fail. A fixed seed makes runs repeatable.
    for (int i = 0; i < w * h; ++i) v.push_back(format == PF_RGB555_16 ? (rng() & 0xFFDF) : rng());
    return makeSurface(w, h, format, v);
}

}  // namespace

TEST(tscResampleSurface, EnlargesFiveBitImageBilinearlyKeepingCorners) {
    Surface s = makeSurface(2, 2, PF_RGB555_16, {0xF805, 0x07CA, 0x551E, 0x19C1});
    Surface r(tscResampleSurface(s.get(), 4, 4));
    ASSERT_TRUE(r);
    // Second pixel of the top row: the position is 1/3, weight 11 of 32, so red is 31 * 21 / 32 =
    // 20, green 31 * 11 / 32 = 10 and blue (5 * 21 + 10 * 11) / 32 = 6, giving 0xA286.
    EXPECT_EQ(r->getPixelFormat(), PF_RGB555_16);
    // Computed by hand from the weights and 5-bit channel blends.
    const std::vector<uint32_t> expected = {0xf805, 0xa286, 0x5508, 0x07ca, 0xb98d, 0x7aca, 0x4408, 0x0d86,
                                            0x8b55, 0x5b4f, 0x3389, 0x0bc4, 0x551e, 0x3bd4, 0x2aca, 0x19c1};
    EXPECT_EQ(pixelsOf(r.get()), expected);
}

TEST(tscResampleSurface, BoxReductionOfRampMatchesPublishedValues) {
    std::vector<uint32_t> ramp;
    for (uint32_t i = 0; i < 16; ++i) ramp.push_back(splat(i * 16));
    Surface s = makeSurface(4, 4, PF_XRGB8888, ramp);
    Surface half(tscResampleSurface(s.get(), 2, 2));
    ASSERT_TRUE(half);
    // The first block holds 0, 16, 64 and 80, whose mean is 40; times 257/256 it is 40.16 and
    // truncates to 40.
    EXPECT_EQ(pixelsOf(half.get()), (std::vector<uint32_t>{splat(40), splat(72), splat(168), splat(200)}));
    Surface one(tscResampleSurface(s.get(), 1, 1));
    ASSERT_TRUE(one);
    EXPECT_EQ(pixelAt(one.get(), 0, 0), splat(120));
}

TEST(tscResampleSurface, BoxFilterBrightensSlightly) {
    // First case: the mean 254.25 times 257/256 is 255.24, so the result is 255. In the second,
    // 0.75 is still below one and truncates to 0.
    const struct {
        uint32_t a, b, c, d, expected;
    } cases[] = {{254, 254, 254, 255, 255}, {1, 1, 1, 0, 0}, {77, 77, 77, 77, 77}, {255, 255, 255, 255, 255}};
    for (const auto& k : cases) {
        Surface s = makeSurface(2, 2, PF_XRGB8888, {splat(k.a), splat(k.b), splat(k.c), splat(k.d)});
        Surface r(tscResampleSurface(s.get(), 1, 1));
        ASSERT_TRUE(r);
        EXPECT_EQ(pixelAt(r.get(), 0, 0), splat(k.expected)) << k.a << " " << k.d;
    }
}

TEST(tscResampleSurface, FourToThreeWeighsFirstTwoPixelsOneAndAThird) {
    std::vector<uint32_t> v;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) v.push_back(splat(10 * x + 40 * y + 5));
    Surface s = makeSurface(4, 4, PF_XRGB8888, v);
    Surface r(tscResampleSurface(s.get(), 3, 3));
    ASSERT_TRUE(r);
    // Coverage 256 and 85 per axis (hand computation).
    const uint32_t expected[9] = {17, 30, 42, 67, 80, 92, 117, 130, 142};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(pixelAt(r.get(), i % 3, i / 3), splat(expected[i])) << i;
}

TEST(tscResampleSurface, SameSizeCopiesExactly) {
    for (int format : {PF_RGB555_16, PF_XRGB8888, PF_ARGB8888_PREMULTIPLIED}) {
        Surface s = randomSurface(7, 5, format, 3);
        if (format == PF_ARGB8888_PREMULTIPLIED) {
            // Keep colour within alpha, as premultiplied pixels are.
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x) {
                    const uint32_t a = pixelAt(s.get(), x, y) >> 24;
                    setPixelAt(s.get(), x, y, a << 24 | (a / 2) << 16 | (a / 3) << 8 | a / 4);
                }
        }
        Surface r(tscResampleSurface(s.get(), 7, 5));
        ASSERT_TRUE(r);
        EXPECT_EQ(pixelsOf(r.get()), pixelsOf(s.get())) << format;
    }
}

// All four axis combinations, both working formats, odd sizes.
TEST(tscResampleSurface, EveryPathEqualsDirectEvaluation) {
    // The first four sizes shrink both axes, x only, y only and neither. The rest cover
    // single-pixel results, ratios close to one and long rows.
    const struct {
        int w, h, a, b;
    } sizes[] = {{37, 23, 10, 7}, {37, 23, 10, 40}, {20, 30, 33, 9}, {5, 3, 13, 11},  {9, 9, 1, 1},
                 {9, 9, 1, 12},   {64, 3, 63, 2},   {3, 64, 2, 17},  {640, 4, 256, 3}};
    for (int format : {PF_RGB555_16, PF_XRGB8888}) {
        for (const auto& z : sizes) {
            Surface s = randomSurface(z.w, z.h, format, uint32_t(z.w * 131 + z.a));
            Surface r(tscResampleSurface(s.get(), z.a, z.b));
            ASSERT_TRUE(r);
            ASSERT_EQ(r->getWidth(), z.a);
            ASSERT_EQ(r->getHeight(), z.b);
            // Limits the report to three pixels per size; those already fail the test, so later
            // mismatches add nothing.
            int mismatches = 0;
            for (int y = 0; y < z.b; ++y)
                for (int x = 0; x < z.a; ++x)
                    if (pixelAt(r.get(), x, y) != referencePixel(s.get(), z.a, z.b, x, y) && ++mismatches < 4)
                        ADD_FAILURE() << format << " " << z.w << "x" << z.h << "->" << z.a << "x" << z.b
                                      << " at " << x << "," << y;
        }
    }
}

TEST(tscResampleSurface, BoxResultIsTheMeanScaledBy257Over256) {
    // Both axes shrink by exactly three, so nine whole pixels carry equal weight and a plain mean
    // applies. The tolerance of 1 allows for truncation.
    Surface s = randomSurface(30, 21, PF_XRGB8888, 11);
    Surface r(tscResampleSurface(s.get(), 10, 7));
    ASSERT_TRUE(r);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i)
                        sum += pixelAt(s.get(), 3 * x + i, 3 * y + j) >> (8 * c) & 255;
                const double expected = std::min(255.0, sum / 9 * 257 / 256);
                EXPECT_NEAR(double(pixelAt(r.get(), x, y) >> (8 * c) & 255), expected, 1.0);
            }
}

TEST(tscResampleSurface, TallImagesKeepWideSums) {
    // At weight 256 per row, one white column sums to 255 * 256 * 70000 = 4569600000, which is
    // more than 32 bits can hold.
    Surface s = makeSurface(2, 70000, PF_XRGB8888, std::vector<uint32_t>(140000, splat(255)));
    Surface r(tscResampleSurface(s.get(), 1, 1));
    ASSERT_TRUE(r);
    EXPECT_EQ(pixelAt(r.get(), 0, 0), splat(255));
    Surface column(tscResampleSurface(s.get(), 3, 1));
    ASSERT_TRUE(column);
    EXPECT_EQ(pixelAt(column.get(), 2, 0), splat(255));
}

TEST(tscResampleSurface, AlphaFormatsInterpolatePremultiplied) {
    Surface s = makeSurface(2, 1, PF_ARGB8888, {0xFFFF0000, 0x00000000});
    Surface r(tscResampleSurface(s.get(), 3, 1));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getPixelFormat(), PF_ARGB8888);
    const uint32_t mid = pixelAt(r.get(), 1, 0);
    // The middle pixel lies halfway: 255 * 128 / 256 truncates to 127. Premultiplied red falls to
    // the same 127, so dividing by alpha restores it to nearly full.
    EXPECT_EQ(mid >> 24, 127u);
    // A straight-alpha blend would halve red as well.
    EXPECT_GE(mid >> 16 & 255, 250u);
    EXPECT_EQ(mid & 0xFFFF, 0u);
}

TEST(tscResampleSurface, RejectsBadSizesAndClearsUnreadableSources) {
    Surface s = randomSurface(4, 4, PF_XRGB8888, 1);
    EXPECT_EQ(tscResampleSurface(s.get(), 0, 3), nullptr);
    EXPECT_EQ(tscResampleSurface(s.get(), 3, -1), nullptr);
    EXPECT_EQ(tscResampleSurface(nullptr, 3, 3), nullptr);

    Surface p(TScSurface::create(4, 4, PF_PALETTE8));
    Surface r(tscResampleSurface(p.get(), 2, 2));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getPixelFormat(), PF_PALETTE8);
    void* pixels = nullptr;
    ASSERT_NE(r->lock(&pixels, PF_NONE, TSC_LOCK_READ_ONLY), 0);
    // The first 512 bytes are the palette, 256 colours of 16 bits; the four indices of the 2 x 2
    // result follow.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<uint8_t*>(pixels)[512 + i], 0) << i;
    r->unlock();
}

TEST(tscScaleSurface, ScalesSizesByFixedFactors) {
    Surface s = randomSurface(10, 8, PF_RGB565, 5);
    // Raw values are 16.16 fixed point: 0x8000 is 0.5 and 0x28000 is 2.5, so 10 x 8 becomes 5 x
    // 20.
    Surface r(tscScaleSurface(s.get(), TScFixed::fromRaw(0x8000), TScFixed::fromRaw(0x28000)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getWidth(), 5);
    EXPECT_EQ(r->getHeight(), 20);
    EXPECT_EQ(r->getPixelFormat(), PF_RGB565);
    // 0x1000 is 1/16, and 10 / 16 leaves no whole pixel of width, so there is no surface to
    // return.
    EXPECT_EQ(tscScaleSurface(s.get(), TScFixed::fromRaw(0x1000), TScFixed::fromInt(1)), nullptr);
    // RGB565 is resampled in the 5-bit working format: same size is that format's round trip.
    Surface same(tscResizeSurface(s.get(), 10, 8));
    ASSERT_TRUE(same);
    std::vector<uint32_t> expected = pixelsOf(s.get());
    for (uint32_t& p : expected)
        p = tscConvertPixel(tscConvertPixel(p, PF_RGB565, PF_RGB555_16), PF_RGB555_16, PF_RGB565);
    EXPECT_EQ(pixelsOf(same.get()), expected);
}

namespace {

// Texture held in plain surfaces that it owns; lockLevel lends them out and logs the level, so a
// test can check the sequence and read the pixels afterwards.
class FakeTexture : public TScTexture {
public:
    FakeTexture(int w, int h, int levelCount) : width(w), height(h) {
        for (int i = 0; i < levelCount; ++i)
            levels.emplace_back(TScSurface::create(std::max(1, w >> i), std::max(1, h >> i), PF_ARGB8888));
        // A recognisable fill, so a level nobody wrote to can be told from a filled one.
        for (auto& l : levels) l->clear(0x12345678);
    }
    void getInfo(int32_t* levelCount, int32_t* pixelFormat, int32_t* w, int32_t* h) override {
        if (levelCount)
            *levelCount = int32_t(levels.size());
        if (pixelFormat)
            *pixelFormat = PF_ARGB8888;
        if (w)
            *w = width;
        if (h)
            *h = height;
    }
    TScSurface* lockLevel(int32_t level, int32_t) override {
        locked.push_back(level);
        return levels[size_t(level)].get();
    }
    void unlockLevel(int32_t level) override { unlocked.push_back(level); }

    int width, height;
    std::vector<Surface> levels;
    std::vector<int> locked, unlocked;
};

class FakeDevice : public TScGraphicsDevice {
public:
    bool hasDirectFrameBuffer() override { return false; }
    void invalidateRect(const TScRectangle*) override {}
    TScTexture* createTexture(TScSurface* s, uint32_t flags) override {
        lastFlags = flags;
        if (fail)
            return nullptr;
        // Takes just the size from the surface and copies no pixels. Seven levels are what a
        // 64-pixel side needs to reach 1; smaller images repeat the 1 x 1 level.
        return new FakeTexture(s->getWidth(), s->getHeight(), 7);
    }
    uint32_t lastFlags = 0;
    bool fail = false;
};

// Brings a surface to the format of the fake texture's levels, so that pixels can be compared
// directly.
std::vector<uint32_t> asArgb(TScSurface* s) {
    Surface c(TScSurface::create(s->getWidth(), s->getHeight(), PF_ARGB8888));
    c->blitAll(s);
    return pixelsOf(c.get());
}

}  // namespace

TEST(tscCreateMipmappedTexture, FillsEveryLevelFromTheFullImage) {
    Surface s = randomSurface(64, 64, PF_XRGB8888, 9);
    FakeDevice device;
    std::unique_ptr<TScTexture> t(tscCreateMipmappedTexture(&device, s.get(), 0));
    ASSERT_TRUE(t);
    // Flags of 0 ask for the levels to be filled, and the device is told so through this flag.
    EXPECT_EQ(device.lastFlags, uint32_t(TSC_TEXTURE_MIPMAP_FILLED));
    auto* fake = static_cast<FakeTexture*>(t.get());
    // Level 0 is missing from the list because it is left to the device.
    EXPECT_EQ(fake->locked, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(fake->unlocked, fake->locked);
    for (int level = 1; level <= 2; ++level) {
        Surface direct(tscResampleSurface(s.get(), 64 >> level, 64 >> level));
        EXPECT_EQ(pixelsOf(fake->levels[size_t(level)].get()), asArgb(direct.get())) << level;
    }
    // The chained reduction differs, so the comparison above tells the two apart.
    Surface one(tscResampleSurface(s.get(), 32, 32));
    Surface chained(tscResampleSurface(one.get(), 16, 16));
    // A second reduction truncates and applies the 257/256 gain again, so its pixels drift from
    // those of a single reduction.
    EXPECT_NE(pixelsOf(fake->levels[2].get()), asArgb(chained.get()));
    EXPECT_EQ(fake->levels[0]->getWidth(), 64);
    EXPECT_EQ(pixelAt(fake->levels[0].get(), 0, 0), 0x12345678u);  // the device's own level
}

TEST(tscCreateMipmappedTexture, CallerLevelFlagsCreateOnly) {
    Surface s = randomSurface(16, 16, PF_XRGB8888, 9);
    FakeDevice device;
    for (uint32_t flags : {uint32_t(TSC_TEXTURE_SINGLE_LEVEL), uint32_t(TSC_TEXTURE_MIPMAP_CALLER)}) {
        std::unique_ptr<TScTexture> t(tscCreateMipmappedTexture(&device, s.get(), flags));
        ASSERT_TRUE(t);
        // These flags must reach the device unchanged, and no level may be locked for filling.
        EXPECT_EQ(device.lastFlags, flags);
        EXPECT_TRUE(static_cast<FakeTexture*>(t.get())->locked.empty());
    }
    device.fail = true;
    EXPECT_EQ(tscCreateMipmappedTexture(&device, s.get(), 0), nullptr);
    EXPECT_EQ(tscCreateMipmappedTexture(nullptr, s.get(), 0), nullptr);
}

TEST(tscCreateMipmappedTexture, KeyedPixelsBecomeTransparent) {
    // Everything is the key colour: the reductions must be transparent, not the key.
    Surface s = makeSurface(8, 8, PF_RGB555_16, std::vector<uint32_t>(64, 0xF81F));
    // The same magenta as 0xF81F, written with 8-bit channels.
    s->setColourKey(0x00FF00FF);
    s->enableColourKey(true);
    FakeDevice device;
    std::unique_ptr<TScTexture> t(tscCreateMipmappedTexture(&device, s.get(), 0));
    ASSERT_TRUE(t);
    auto* fake = static_cast<FakeTexture*>(t.get());
    for (uint32_t p : pixelsOf(fake->levels[1].get())) EXPECT_EQ(p >> 24, 0u);

    s->enableColourKey(false);
    std::unique_ptr<TScTexture> plain(tscCreateMipmappedTexture(&device, s.get(), 0));
    // With the key off, magenta is ordinary colour. A flat area keeps its value when averaged: 31
    // * 257 / 256 is 31.12 and truncates to 31.
    EXPECT_EQ(pixelAt(static_cast<FakeTexture*>(plain.get())->levels[1].get(), 0, 0), asArgb(s.get())[0]);
}
