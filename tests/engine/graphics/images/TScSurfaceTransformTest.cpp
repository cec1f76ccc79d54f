/*
 * Checks surface transforms, rotations and shears, first against small results worked out by hand,
 * then against a slow reference that maps each output pixel back into the source. A test builds a
 * source surface and a 16.16 matrix or factors, calls the function under test and compares the
 * returned pixels, size and, for transforms, the offset at which the result's top-left pixel lies.
 * Sampling is bilinear with pixels outside the source counted as zero, so edges fade to
 * transparent black. The seeded comparison feeds the returned size and offset into the reference,
 * so those two values are pinned by the hand-worked tests.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/graphics/images/TScResample.h"
#include "engine/graphics/images/TScResampleKernels.h"
#include "engine/graphics/images/TScSurfaceTransform.h"
#include "tests/engine/graphics/ResampleTestUtil.h"

using namespace resample_test;

namespace {

TScFixed fx(double v) {
    return TScFixed::fromRaw(int32_t(v * 65536));
}

// The layout suits row vectors: x' = a x + c y + tx and y' = b x + d y + ty. So (a, b) is where
// one step along source x leads and (c, d) where one step along source y leads. Elements 2, 5 and
// 8 keep their identity values.
TScMatrix3 affine(double a, double b, double c, double d, double tx, double ty) {
    TScMatrix3 m;
    m.setIdentity();
    m[0] = fx(a);
    m[1] = fx(b);
    m[3] = fx(c);
    m[4] = fx(d);
    m[6] = fx(tx);
    m[7] = fx(ty);
    return m;
}

// 3 x 2 image with distinct premultiplied-valid pixels.
Surface sixPixels(int format) {
    return makeSurface(3, 2, format, {splat(10), splat(20), splat(30), splat(40), splat(50), splat(60)});
}

}  // namespace

TEST(tscTransformSurface, IdentityAddsOneTransparentColumnAndRow) {
    Surface s = sixPixels(PF_XRGB8888);
    TScVector2 offset(fx(9), fx(9));
    Surface r(tscTransformSurface(s.get(), affine(1, 0, 0, 1, 0, 0), offset));
    ASSERT_TRUE(r);
    // The sides follow the ceiling of the highest mapped coordinate minus the floor of the lowest,
    // plus one: 3 - 0 + 1 = 4 across and 2 - 0 + 1 = 3 down.
    EXPECT_EQ(r->getWidth(), 4);
    EXPECT_EQ(r->getHeight(), 3);
    EXPECT_EQ(offset, TScVector2(fx(0), fx(0)));
    const std::vector<uint32_t> expected = {splat(10), splat(20), splat(30), 0, splat(40), splat(50),
                                            splat(60), 0,         0,         0, 0,         0};
    EXPECT_EQ(pixelsOf(r.get()), expected);
}

TEST(tscTransformSurface, DoublingFadesIntoTransparentBlackAtTheEdges) {
    Surface s = makeSurface(2, 2, PF_ARGB8888_PREMULTIPLIED, {splat(200), splat(100), splat(40), splat(80)});
    TScVector2 offset;
    Surface r(tscTransformSurface(s.get(), affine(2, 0, 0, 2, 0, 0), offset));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->getWidth(), 5);
    ASSERT_EQ(r->getHeight(), 5);
    // Hand-computed: half-way samples weigh 128/256; outside pixels count as 0.
    const uint32_t row0[5] = {200, 150, 100, 50, 0};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(pixelAt(r.get(), x, 0), splat(row0[x])) << x;
    EXPECT_EQ(pixelAt(r.get(), 2, 2), splat(80));
    // Output (3, 3) reads source (1.5, 1.5), where only the pixel 80 is inside and weighs a
    // quarter. Output (0, 3) reads (0, 1.5), half of 40.
    EXPECT_EQ(pixelAt(r.get(), 3, 3), splat(20));
    EXPECT_EQ(pixelAt(r.get(), 0, 3), splat(20));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pixelAt(r.get(), 4, i), 0u);
        EXPECT_EQ(pixelAt(r.get(), i, 4), 0u);
    }
}

TEST(tscTransformSurface, FractionalTranslationShiftsOffsetAndBlendsEdges) {
    Surface s = makeSurface(2, 2, PF_XRGB8888, {splat(100), splat(200), splat(60), splat(20)});
    TScVector2 offset;
    Surface r(tscTransformSurface(s.get(), affine(1, 0, 0, 1, 10.5, -3), offset));
    ASSERT_TRUE(r);
    // The image spans 10.5 to 12.5, so the result starts at 10 and is 13 - 10 + 1 = 4 wide. Column
    // 0 then reads source position -0.5, half way between nothing and 100, and column 3 reads 2.5,
    // past the image.
    EXPECT_EQ(offset, TScVector2(fx(10), fx(-3)));
    EXPECT_EQ(r->getWidth(), 4);
    EXPECT_EQ(r->getHeight(), 3);
    const uint32_t row0[4] = {50, 150, 100, 0};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixelAt(r.get(), x, 0), splat(row0[x])) << x;
}

TEST(tscTransformSurface, FiveBitImagesUseFiveBitWeights) {
    Surface s = makeSurface(2, 1, PF_RGB555_16, {0xFFDF, 0x0000});
    TScVector2 offset;
    Surface r(tscTransformSurface(s.get(), affine(2, 0, 0, 1, 0, 0), offset));
    ASSERT_TRUE(r);
    // Position 0.5 between white and black: each channel 31 x 16 / 32 = 15.
    EXPECT_EQ(pixelAt(r.get(), 1, 0), uint32_t(15 << 11 | 15 << 6 | 15));
}

TEST(tscTransformSurface, SingularMatrixGivesNull) {
    Surface s = sixPixels(PF_XRGB8888);
    TScVector2 offset;
    EXPECT_EQ(tscTransformSurface(s.get(), affine(1, 2, 2, 4, 0, 0), offset), nullptr);
}

TEST(tscRotateSurface, QuarterTurnStandsTheImageUp) {
    Surface s = sixPixels(PF_XRGB8888);
    TScMatrix3 m;
    m.setRotation2D(TScFixed::fromRaw(TSC_FIXED_HALF_PI));
    TScVector2 offset;
    Surface r(tscTransformSurface(s.get(), m, offset));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getWidth(), 3);
    EXPECT_EQ(r->getHeight(), 4);
    EXPECT_EQ(offset, TScVector2(fx(-2), fx(0)));
    // (x, y) maps to (-y, x): source row 1 becomes column 1, row 0 column 2; column 0 and the last
    // row lie outside the image.
    const std::vector<uint32_t> expected = {0, splat(40), splat(10), 0, splat(50), splat(20),
                                            0, splat(60), splat(30), 0, 0,         0};
    EXPECT_EQ(pixelsOf(r.get()), expected);
    Surface rotated(tscRotateSurface(s.get(), TScFixed::fromRaw(TSC_FIXED_HALF_PI)));
    ASSERT_TRUE(rotated);
    EXPECT_EQ(pixelsOf(rotated.get()), expected);
}

TEST(tscTransformSurfaceFiltered, ShrinksByBoxFilterBeforeTransforming) {
    std::mt19937 rng(4);
    std::vector<uint32_t> v;
    for (int i = 0; i < 256; ++i) v.push_back(rng() & 0xFFFFFF);
    Surface s = makeSurface(16, 16, PF_XRGB8888, v);
    TScVector2 offset(fx(1), fx(1));
    Surface r(tscTransformSurfaceFiltered(s.get(), affine(0.25, 0, 0, 0.25, 0, 0), offset));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->getWidth(), 5);
    ASSERT_EQ(r->getHeight(), 5);
    EXPECT_EQ(offset, TScVector2(fx(0), fx(0)));
    Surface reduced(tscResampleSurface(s.get(), 4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixelAt(r.get(), x, y), pixelAt(reduced.get(), x, y));

    TScVector2 o2;
    // One source axis has length zero in each matrix, first x, then y. The determinant is 0, so
    // the result is null rather than an image reduced to no pixels.
    EXPECT_EQ(tscTransformSurfaceFiltered(s.get(), affine(0, 0, 0, 1, 0, 0), o2), nullptr);
    EXPECT_EQ(tscTransformSurfaceFiltered(s.get(), affine(1, 0, 0, 0, 0, 0), o2), nullptr);

    // No shrinking axis: the plain transform.
    Surface plain(tscTransformSurface(s.get(), affine(2, 0, 0, 1.5, 0, 0), o2));
    Surface same(tscTransformSurfaceFiltered(s.get(), affine(2, 0, 0, 1.5, 0, 0), o2));
    ASSERT_TRUE(plain && same);
    EXPECT_EQ(pixelsOf(same.get()), pixelsOf(plain.get()));
}

TEST(tscTransformSurfaceFiltered, MeasuresTheShrinkPerSourceAxis) {
    // 16 x 4, shrunk to a quarter in x, then turned a quarter (x' = 4 - y, y' = x / 4): the 4 x 4
    // result of the plain transform, whose pixels are the averages of four source pixels in a row.
    // Channel values make every average exact.
    std::vector<uint32_t> v;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) v.push_back(uint32_t(4 * (x % 4) + 30 * (x / 4) + 40 * y) * 0x010101u);
    Surface s = makeSurface(16, 4, PF_XRGB8888, v);
    // Source x maps to (0, 0.25), of length 0.25, and source y to (-1, 0), of length 1, so only
    // the width may be reduced, from 16 to 4. Taking the shrink from the output axes would reduce
    // the height instead.
    const TScMatrix3 m = affine(0, 0.25, -1, 0, 4, 0);
    TScVector2 plainOffset, offset;
    Surface plain(tscTransformSurface(s.get(), m, plainOffset));
    Surface r(tscTransformSurfaceFiltered(s.get(), m, offset));
    ASSERT_TRUE(plain && r);
    ASSERT_EQ(plain->getWidth(), 5);
    ASSERT_EQ(plain->getHeight(), 5);
    ASSERT_EQ(r->getWidth(), 5);
    ASSERT_EQ(r->getHeight(), 5);
    EXPECT_EQ(offset, plainOffset);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Output (x, y) shows reduced pixel (y, 4 - x): source row 4 - x, columns 4y to 4y + 3.
            const bool inside = x >= 1 && y <= 3;
            // The steps 0, 4, 8 and 12 average to 6. Output (1, 0), for instance, shows source row
            // 3, columns 0 to 3: 6 + 0 + 120 = 126. Output column 0 would need source row 4, and
            // output row 4 reduced column 4, both outside.
            const uint32_t average = uint32_t(6 + 30 * y + 40 * (4 - x));
            EXPECT_EQ(pixelAt(r.get(), x, y), inside ? average * 0x010101u : 0u) << x << "," << y;
        }
    }
}

TEST(tscShearSurface, HorizontalShearShiftsRowsByFractions) {
    const uint32_t row[4] = {40, 80, 120, 200};
    std::vector<uint32_t> v;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) v.push_back(splat(row[x]));
    Surface s = makeSurface(4, 3, PF_XRGB8888, v);
    // Row y moves right by 0.5 y, so row 1 falls between pixels: 20 is half of 40, 60 the mean of
    // 40 and 80, 100 half of 200. The furthest reach is 4 + 0.5 x 3 = 5.5, rounded up to 6, with
    // no extra column as in a transform.
    Surface r(tscShearSurface(s.get(), fx(0.5), fx(0)));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->getWidth(), 6);
    ASSERT_EQ(r->getHeight(), 3);
    const uint32_t expected[3][6] = {
        {40, 80, 120, 200, 0, 0}, {20, 60, 100, 160, 100, 0}, {0, 40, 80, 120, 200, 0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(pixelAt(r.get(), x, y), splat(expected[y][x])) << x << "," << y;

    // A negative factor leans the other way: the bottom row moves least.
    Surface n(tscShearSurface(s.get(), fx(-0.5), fx(0)));
    ASSERT_TRUE(n);
    ASSERT_EQ(n->getWidth(), 6);
    // Row y is shifted by 1.5 - 0.5 y, which keeps positions from going below zero: 0.5 for row 2,
    // 1 for row 1 and 1.5 for row 0. Row 2 therefore starts with half of 40 and row 0 with an
    // empty pixel.
    EXPECT_EQ(pixelAt(n.get(), 0, 2), splat(20));
    EXPECT_EQ(pixelAt(n.get(), 1, 1), splat(40));
    EXPECT_EQ(pixelAt(n.get(), 0, 0), 0u);
}

TEST(tscShearSurface, VerticalAndCombinedShears) {
    std::vector<uint32_t> v;
    for (int i = 0; i < 12; ++i) v.push_back(splat(uint32_t(10 + 20 * i)));
    Surface s = makeSurface(4, 3, PF_XRGB8888, v);
    Surface r(tscShearSurface(s.get(), fx(0), fx(0.5)));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->getWidth(), 4);
    ASSERT_EQ(r->getHeight(), 5);
    // Column 2 moves down by one whole pixel.
    for (int y = 0; y < 3; ++y) EXPECT_EQ(pixelAt(r.get(), 2, y + 1), pixelAt(s.get(), 2, y)) << y;
    EXPECT_EQ(pixelAt(r.get(), 2, 0), 0u);
    EXPECT_EQ(pixelAt(r.get(), 0, 0), pixelAt(s.get(), 0, 0));

    // Both: corners (0, 0), (4, 2), (1.5, 3.75), (5.5, 5.75) give 6 x 6.
    Surface both(tscShearSurface(s.get(), fx(0.5), fx(0.5)));
    ASSERT_TRUE(both);
    EXPECT_EQ(both->getWidth(), 6);
    EXPECT_EQ(both->getHeight(), 6);
    EXPECT_EQ(pixelAt(both.get(), 0, 0), pixelAt(s.get(), 0, 0));
    EXPECT_EQ(pixelAt(both.get(), 2, 1), pixelAt(s.get(), 2, 0));
}

TEST(tscShearSurface, ZeroShearCopiesInTheSourceFormat) {
    // These pixels are not premultiplied. The last one has colour under zero alpha, which a detour
    // through a premultiplied format would lose.
    Surface s = makeSurface(2, 2, PF_ARGB8888, {0x80FF0000, 0x01020304, 0xFFFFFFFF, 0x00ABCDEF});
    Surface r(tscShearSurface(s.get(), fx(0), fx(0)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getPixelFormat(), PF_ARGB8888);
    EXPECT_EQ(pixelsOf(r.get()), pixelsOf(s.get()));
}

TEST(tscShearSurface, FiveBitRowsUseFiveBitWeights) {
    Surface s = makeSurface(2, 2, PF_RGB555_16, {0xFFDF, 0xFFDF, 0xFFDF, 0xFFDF});
    Surface r(tscShearSurface(s.get(), fx(0.5), fx(0)));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->getWidth(), 3);
    // Row 1 is shifted by half a pixel. Its first pixel mixes nothing with white, 31 x 16 / 32 =
    // 15 a channel; its second mixes white with white and must not lose anything to the weights.
    EXPECT_EQ(pixelAt(r.get(), 0, 1), uint32_t(15 << 11 | 15 << 6 | 15));
    EXPECT_EQ(pixelAt(r.get(), 1, 1), 0xFFDFu);
}

TEST(tscShearSurface, PaletteImagesGiveClearedResults) {
    Surface p(TScSurface::create(3, 2, PF_PALETTE8));
    TScVector2 offset;
    Surface results[] = {Surface(tscShearSurface(p.get(), fx(0.5), fx(0))),
                         Surface(tscShearSurface(p.get(), fx(0), fx(0.5))),
                         Surface(tscTransformSurface(p.get(), affine(1, 0, 0, 1, 0, 0), offset))};
    for (auto& r : results) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->getPixelFormat(), PF_PALETTE8);
        void* pixels = nullptr;
        const int32_t pitch = r->lock(&pixels, PF_NONE, TSC_LOCK_READ_ONLY);
        ASSERT_NE(pitch, 0);
        // The check covers pitch times height bytes from 512 bytes past the locked address, so any
        // padding at the row ends must be zero too. The address is used only between lock and
        // unlock.
        for (int i = 0; i < pitch * r->getHeight(); ++i)
            ASSERT_EQ(static_cast<uint8_t*>(pixels)[512 + i], 0) << i;
        r->unlock();
    }
}

TEST(tscTransformSurface, ExtremeMatricesStayDefined) {
    Surface s = sixPixels(PF_XRGB8888);
    TScVector2 offset;
    // Nearly singular: the image collapses to a point and its inverse steps are enormous.
    TScMatrix3 tiny = affine(0, 0, 0, 0, 100, -100);
    // Raw 1 is 1/65536, so three source pixels shrink to 3/65536 and one output step covers 65536
    // source pixels. The width is still 101 - 100 + 1 = 2.
    tiny[0] = TScFixed::fromRaw(1);
    tiny[4] = TScFixed::fromRaw(1);
    Surface r(tscTransformSurface(s.get(), tiny, offset));
    ASSERT_TRUE(r);
    EXPECT_EQ(offset, TScVector2(fx(100), fx(-100)));
    EXPECT_EQ(r->getWidth(), 2);
    // Tall and thin.
    Surface tall(tscTransformSurface(s.get(), affine(0.001, 0, 0, 5000, -30000, 0), offset));
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->getHeight(), 10001);
    EXPECT_EQ(tall->getWidth(), 2);
    EXPECT_EQ(pixelAt(tall.get(), 0, 0), splat(10));
    EXPECT_EQ(pixelAt(tall.get(), 1, 0), 0u);  // a thousand source pixels to the right
}

namespace {

// Built-in division truncates towards zero, which is one too high when there is a remainder and
// the signs differ: -7 / 2 gives -3 and is corrected to -4. The divisor can be negative too, as
// the determinant of a mirroring matrix is.
__int128 floorDivision(__int128 a, __int128 b) {
    __int128 q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0))
        --q;
    return q;
}

// The mapping pixel by pixel, as it reads: each output pixel's source position is the exact inverse
// image of its row start (32 fraction bits) plus whole column steps, in 128-bit arithmetic, rounded
// down to 16.16; bilinear over the four neighbours, those outside the image being 0.
template <class P>
std::vector<uint32_t> mappedPixels(TScSurface* source, const TScMatrix3& m, int64_t minX, int64_t minY,
                                   int32_t width, int32_t height) {
    const int32_t w = source->getWidth(), h = source->getHeight();
    auto at = [&](int64_t x, int64_t y) -> uint32_t {
        return x < 0 || y < 0 || x >= w || y >= h ? 0 : pixelAt(source, int(x), int(y));
    };
    const __int128 a = m[0].raw(), b = m[1].raw(), c = m[3].raw(), d = m[4].raw();
    const __int128 det = a * d - b * c, two32 = __int128(1) << 32, two48 = __int128(1) << 48;
    // One output column moves the source position by (d, -b) / det. Raw d has 16 fraction bits and
    // det has 32, so the factor 2^48 leaves 16 + 48 - 32 = 32. The rounding of a step is repeated
    // at every column, so it has to be downwards here as well.
    const __int128 uStep = floorDivision(d * two48, det), vStep = floorDivision(-b * two48, det);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < height; ++y) {
        // Each row start is solved afresh from the matrix, so the rounding of the column steps
        // adds up along a row but does not carry into the next one.
        const __int128 dx = __int128(minX) * 65536 - m[6].raw(), dy = __int128(minY + y) * 65536 - m[7].raw();
        __int128 u = floorDivision((dx * d - dy * c) * two32, det);
        __int128 v = floorDivision((dy * a - dx * b) * two32, det);
        for (int32_t x = 0; x < width; ++x, u += uStep, v += vStep) {
            const __int128 uf = u >> 16, vf = v >> 16;
            // Below -1, or from the width or height onwards, both neighbours on that axis are
            // outside and the pixel is 0. Between -1 and 0 the first pixel still contributes, so
            // the limit cannot be 0. Leaving early also keeps the int64_t casts below in range.
            if (uf < -0x10000 || uf >= __int128(w) << 16 || vf < -0x10000 || vf >= __int128(h) << 16) {
                out.push_back(0);
                continue;
            }
            // The shift rounds down and the mask gives the distance above that: -0.5 is -0x8000,
            // which splits into cell -1 and fraction 0x8000, so pixel 0 gets half the weight.
            const int64_t i = int64_t(uf) >> 16, j = int64_t(vf) >> 16;
            const uint32_t wx = P::weight(uint32_t(int64_t(uf) & 0xFFFF)),
                           wy = P::weight(uint32_t(int64_t(vf) & 0xFFFF));
            out.push_back(P::lerp(P::lerp(at(i, j), at(i + 1, j), wx),
                                  P::lerp(at(i, j + 1), at(i + 1, j + 1), wx), wy));
        }
    }
    return out;
}

}  // namespace

// Seeded images and matrices (scalings with and without mirroring, rotations, shears, matrices
// whose positions need more than 64 bits): every result pixel equals the per-pixel mapping.
TEST(tscTransformSurface, ResultsAreThePerPixelMapping) {
    std::mt19937 rng(7331);
    // Sizes run from 0.05 to 4.049 and are never 0, so the scale-only matrices stay invertible.
    auto scale = [&] {
        const double v = 0.05 + (rng() % 4000) / 1000.0;
        return rng() % 4 == 0 ? -v : v;
    };
    auto shift = [&] { return (int32_t(rng() % 4001) - 2000) / 97.0; };
    for (int round = 0; round < 120; ++round) {
        const int formats[] = {PF_XRGB8888, PF_ARGB8888_PREMULTIPLIED, PF_RGB555_16};
        const int format = formats[round % 3];
        const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 30);
        std::vector<uint32_t> values;
        for (int i = 0; i < w * h; ++i) {
            const uint32_t r = rng();
            values.push_back(format == PF_RGB555_16                ? r & 0xFFDF
                             : format == PF_ARGB8888_PREMULTIPLIED ? splat((r >> 24) & 0xFF) | (r & 0x3F3F3F)
                                                                   : r);
        }
        Surface s = makeSurface(w, h, format, values);
        TScMatrix3 m;
        switch (round % 4) {
            case 0:
            case 1:
                m = affine(scale(), 0, 0, scale(), shift(), shift());
                break;
            case 2:
                m = affine(scale(), (int(rng() % 200) - 100) / 64.0, (int(rng() % 200) - 100) / 64.0, scale(),
                           shift(), shift());
                break;
            default:
                m.setRotation2D(TScFixed::fromRaw(int32_t(rng() % 411774)));
                m[6] = fx(shift());
                m[7] = fx(shift());
                break;
        }
        if (round == 117) {  // scale-only, positions far beyond 64 bits
            // Raw 3 makes one output column 65536 / 3, about 21845, source pixels wide; the
            // negative y scale mirrors the rows.
            m = affine(0, 0, 0, 0, 3, -7);
            m[0] = TScFixed::fromRaw(3);
            m[4] = TScFixed::fromRaw(-2);
        }
        if (round == 118) {  // sheared with a tiny determinant
            m = affine(0, 0, 0, 0, 1, 2);
            m[0] = TScFixed::fromRaw(2);
            m[1] = TScFixed::fromRaw(1);
            m[3] = TScFixed::fromRaw(-1);
            m[4] = TScFixed::fromRaw(3);
        }
        if (round == 119) {  // sheared, positions of the far translation beyond 64 bits
            m = affine(0, 0, 0, 0, 30000, -25000);
            m[0] = TScFixed::fromRaw(1);
            m[3] = TScFixed::fromRaw(1);
            m[4] = TScFixed::fromRaw(1);
        }
        TScVector2 offset;
        Surface r(tscTransformSurface(s.get(), m, offset));
        ASSERT_TRUE(r) << round;
        const int64_t minX = offset.x.raw() >> 16, minY = offset.y.raw() >> 16;
        const std::vector<uint32_t> expected =
            format == PF_RGB555_16 ? mappedPixels<TScResampleKernels::Pixel16>(s.get(), m, minX, minY,
                                                                               r->getWidth(), r->getHeight())
                                   : mappedPixels<TScResampleKernels::Pixel32>(s.get(), m, minX, minY,
                                                                               r->getWidth(), r->getHeight());
        ASSERT_EQ(pixelsOf(r.get()), expected) << "round " << round << " " << w << "x" << h;
    }
}
