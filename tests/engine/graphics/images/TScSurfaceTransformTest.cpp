#include <gtest/gtest.h>

#include <random>

#include "engine/graphics/images/TScResample.h"
#include "engine/graphics/images/TScSurfaceTransform.h"
#include "tests/engine/graphics/ResampleTestUtil.h"

using namespace resample_test;

namespace {

TScFixed fx(double v) {
    return TScFixed::fromRaw(int32_t(v * 65536));
}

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
