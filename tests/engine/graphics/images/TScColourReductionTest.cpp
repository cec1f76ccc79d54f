/*
 * Checks colour reduction in three layers: the walk that passes a surface's pixels through a
 * filter as ARGB, the quantisers that map one colour to the available levels, and the full
 * reduction with its dither modes. A levels word holds one byte for each channel with alpha on
 * top, and a byte of 7 gives 8 output values. Most expected pixels are exact, so a change in
 * rounding, scan order or the random sequence shows up as a failure.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "engine/graphics/images/TScColourReduction.h"
#include "engine/graphics/images/TScPixelFilter.h"
#include "tests/engine/graphics/ResampleTestUtil.h"

using namespace resample_test;

namespace {

class RecordingFilter : public TScPixelFilter {
public:
    uint32_t apply(uint32_t pixel, int32_t x, int32_t y) override {
        seen.push_back({x, y, pixel});
        // Flips the colour bits and keeps alpha, so every visited pixel changes visibly when it is
        // written back.
        return pixel ^ 0x00FFFFFFu;
    }
    struct Call {
        int32_t x, y;
        uint32_t pixel;
    };
    std::vector<Call> seen;
};

// The parts are shifted without masking, so both arguments must stay within 0..255.
uint32_t grey(uint32_t alpha, uint32_t c) {
    return alpha << 24 | c << 16 | c << 8 | c;
}

}  // namespace

TEST(tscFilterSurface, VisitsRowsLeftToRightAsArgbAndConvertsBack) {
    Surface s = makeSurface(3, 2, PF_RGB555_16, {0x0000, 0xFFDF, 0xF800, 0x07C0, 0x001F, 0x0000});
    RecordingFilter f;
    tscFilterSurface(s.get(), &f);
    ASSERT_EQ(f.seen.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(f.seen[size_t(i)].x, i % 3);
        EXPECT_EQ(f.seen[size_t(i)].y, i / 3);
    }
    EXPECT_EQ(f.seen[1].pixel, 0xFFFFFFFFu);
    EXPECT_EQ(f.seen[2].pixel, 0xFFFF0000u);
    // Inverting every colour bit and converting back inverts the 5-bit channels.
    EXPECT_EQ(pixelsOf(s.get()), (std::vector<uint32_t>{0xFFDF, 0x0000, 0x07DF, 0xF81F, 0xFFC0, 0xFFDF}));

    // Palette pixels are indices and not colours, so the filter is never called for such a
    // surface.
    Surface palette(TScSurface::create(2, 2, PF_PALETTE8));
    RecordingFilter g;
    tscFilterSurface(palette.get(), &g);
    EXPECT_TRUE(g.seen.empty());
}

TEST(TScColourQuantiser, BitReplicatingQuantisers) {
    std::unique_ptr<TScColourQuantiser> q555(TScColourQuantiser::create(TSC_LEVELS_555));
    // Each colour channel keeps its top five bits and refills the low three from them. 0x34 is 52,
    // 52 >> 3 is 6, and 6 << 3 | 6 >> 2 gives 49, or 0x31.
    EXPECT_EQ(q555->quantise(0xFF123456), 0xFF103152u);
    // Alpha has one bit in this layout: 0x7F becomes 0 and 0x80 becomes 0xFF.
    EXPECT_EQ(q555->quantise(0x7FFFFFFF), 0x00FFFFFFu);
    // Channels are cut, not rounded, so 7 falls to 0 although 8 is the next step.
    EXPECT_EQ(q555->quantise(0x80070707), 0xFF000000u);
    std::unique_ptr<TScColourQuantiser> q444(TScColourQuantiser::create(TSC_LEVELS_444));
    EXPECT_EQ(q444->quantise(0xFF123456), 0xFF113355u);
    EXPECT_EQ(q444->quantise(0x400F1FEF), 0x000011EEu);
}

TEST(TScColourQuantiser, LevelQuantiserSpacesLevelsEvenly) {
    std::unique_ptr<TScColourQuantiser> one(TScColourQuantiser::create(0x01010101));
    EXPECT_EQ(one->quantise(grey(127, 127)), 0u);
    EXPECT_EQ(one->quantise(grey(128, 128)), 0xFFFFFFFFu);
    std::unique_ptr<TScColourQuantiser> three(TScColourQuantiser::create(0x03030303));
    std::set<uint32_t> values;
    for (uint32_t c = 0; c < 256; ++c) values.insert(three->quantise(grey(c, c)) & 0xFF);
    // Three steps across 0..255 are 85 apart, which makes four output values.
    EXPECT_EQ(values, (std::set<uint32_t>{0, 85, 170, 255}));
    std::unique_ptr<TScColourQuantiser> full(TScColourQuantiser::create(0xFFFFFFFF));
    for (uint32_t c = 0; c < 256; ++c) ASSERT_EQ(full->quantise(grey(c, c)), grey(c, c));
    // Channels are independent: 1, 7, 15 and 255 levels at once.
    std::unique_ptr<TScColourQuantiser> mixed(TScColourQuantiser::create(0x01070FFF));
    // Red 128 is at 128 * 7 / 255 = 3.5 steps, just above the half, so it goes to step 4, and 4 *
    // 255 / 7 is 145 or 0x91. Green lands on step 8 of 15, which is 136 or 0x88.
    EXPECT_EQ(mixed->quantise(0x80808080), 0xFF918880u);
}

TEST(tscDitherNoise, RunsFromMinusToPlusStep) {
    EXPECT_EQ(tscDitherNoise(0, 4), -4);
    EXPECT_EQ(tscDitherNoise(255, 4), 4);
    // 136 * 36 / 255 is 19.2 along the range of 36 from -18 to 18, which leaves an offset of 1.
    EXPECT_EQ(tscDitherNoise(136, 18), 1);
    EXPECT_EQ(tscDitherNoise(200, 0), 0);
    const uint32_t levels[] = {1, 31, 15, 128, 255};
    // The step is half the distance between two levels, rounded down: 255 / (2 * 31) gives 4. From
    // 128 levels up it reaches 0, which turns dithering off for that channel.
    const int32_t steps[] = {127, 4, 8, 0, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tscDitherStep(levels[i]), steps[i]) << levels[i];
}

TEST(tscReduceColours, PlainQuantisesEveryPixel) {
    Surface s = makeSurface(2, 1, PF_ARGB8888, {0xFF123456, 0x12345678});
    tscReduceColours(s.get(), TSC_LEVELS_555, TSC_DITHER_NONE);
    EXPECT_EQ(pixelsOf(s.get()), (std::vector<uint32_t>{0xFF103152, 0x0031527B}));
}

TEST(tscReduceColours, OrderedDitherRepeatsEveryFourPixels) {
    Surface s = makeSurface(8, 8, PF_ARGB8888, std::vector<uint32_t>(64, 0x80808080));
    tscReduceColours(s.get(), 0xFF070707, TSC_DITHER_ORDERED);
    // Hand-computed from the Bayer offsets for step 18 and 8 levels; alpha has step 0.
    const uint32_t block[4][4] = {
        {109, 145, 109, 145}, {145, 109, 145, 109}, {109, 145, 109, 145}, {145, 109, 145, 109}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pixelAt(s.get(), x, y), grey(128, block[y & 3][x & 3])) << x << "," << y;
}

TEST(tscReduceColours, OnlyAlphaIsDitheredWhenColourKeepsAllLevels) {
    std::vector<uint32_t> v;
    // The largest product is 15 * 0x0F = 225 in the red byte, so no channel carries into the next
    // and alpha stays 0x80.
    for (uint32_t i = 0; i < 16; ++i) v.push_back(0x80000000u | (i * 0x0F0D0B));
    Surface s = makeSurface(4, 4, PF_ARGB8888, v);
    tscReduceColours(s.get(), 0x01FFFFFF, TSC_DITHER_ORDERED);
    std::set<uint32_t> alphas;
    for (int i = 0; i < 16; ++i) {
        const uint32_t p = pixelAt(s.get(), i % 4, i / 4);
        EXPECT_EQ(p & 0xFFFFFF, v[size_t(i)] & 0xFFFFFF);
        alphas.insert(p >> 24);
    }
    EXPECT_EQ(alphas, (std::set<uint32_t>{0, 255}));
}

TEST(tscReduceColours, RandomDitherFollowsTheGeneratorSequence) {
    Surface s = makeSurface(4, 2, PF_ARGB8888, std::vector<uint32_t>(8, 0x80707070));
    tscReduceColours(s.get(), TSC_LEVELS_444, TSC_DITHER_RANDOM);
    // Generator bytes 195, 105, 251, 236, 199, 207, 213, 127 computed by hand.
    EXPECT_EQ(pixelsOf(s.get()), (std::vector<uint32_t>{0xFF777777, 0x00666666, 0xFF777777, 0xFF777777,
                                                        0xFF777777, 0xFF777777, 0xFF777777, 0xFF777777}));
}

TEST(tscReduceColours, ErrorDiffusionAlternatesOnMidGrey) {
    Surface s = makeSurface(6, 3, PF_ARGB8888, std::vector<uint32_t>(18, 0xFF808080));
    // The first 128 rounds up to 255 and leaves an error of -127. Part of it pulls the next pixel
    // below half, which becomes 0 and passes a positive error on.
    tscReduceColours(s.get(), 0x01010101, TSC_DITHER_ERROR_DIFFUSION);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(pixelAt(s.get(), x, y), ((x + y) & 1) ? 0xFF000000u : 0xFFFFFFFFu) << x << "," << y;
}

TEST(tscReduceColours, ErrorDiffusionCarriesErrorsDownward) {
    std::vector<uint32_t> v;
    // The last pixel is 5 * 40 + 2 * 30 = 260, which wraps to 4 and puts a dark pixel right after
    // a bright one.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) v.push_back(grey(255, uint32_t((x * 40 + y * 30) % 256)));
    Surface s = makeSurface(6, 3, PF_ARGB8888, v);
    tscReduceColours(s.get(), 0xFF030303, TSC_DITHER_ERROR_DIFFUSION);
    // Row 1, column 2 starts as 110, which alone is nearest to 85. It becomes 170 because errors
    // from pixels already reduced are added first.
    const uint32_t expected[3][6] = {
        {0, 0, 85, 85, 170, 170}, {0, 85, 170, 170, 170, 255}, {85, 85, 170, 170, 255, 0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(pixelAt(s.get(), x, y), grey(255, expected[y][x])) << x << "," << y;
}

TEST(tscReduceColours, BadRequestsLeaveTheSurfaceUnchanged) {
    const std::vector<uint32_t> v = {0xFF123456, 0x80ABCDEF};
    Surface s = makeSurface(2, 1, PF_ARGB8888, v);
    tscReduceColours(s.get(), TSC_LEVELS_555, 4);
    tscReduceColours(s.get(), TSC_LEVELS_555, -1);
    EXPECT_EQ(pixelsOf(s.get()), v);
    tscReduceColours(nullptr, TSC_LEVELS_555, 0);
    // A zero levels byte has no scale: that channel goes to 0 and is never dithered.
    tscReduceColours(s.get(), 0xFFFF00FF, TSC_DITHER_RANDOM);
    // The other three channels have 255 levels and so a step of 0, which is why random dithering
    // leaves 0x12 and 0x56 as they are.
    EXPECT_EQ(pixelAt(s.get(), 0, 0), 0xFF120056u);
}

TEST(tscReduceColours, WorksThroughSixteenBitSurfaces) {
    // 0x7BCF holds 15 in each channel, which widens to 123 and falls below half.
    Surface s = makeSurface(2, 1, PF_RGB555_16, {0x7BCF, 0x0841});
    tscReduceColours(s.get(), 0x01010101, TSC_DITHER_NONE);
    EXPECT_EQ(pixelsOf(s.get()), (std::vector<uint32_t>{0x0000, 0x0000}));
    // 0x8410 holds 16 in each channel, one more than above. It widens to 132 and goes to full
    // white.
    Surface t = makeSurface(1, 1, PF_RGB555_16, {0x8410});
    tscReduceColours(t.get(), 0x01010101, TSC_DITHER_NONE);
    EXPECT_EQ(pixelAt(t.get(), 0, 0), 0xFFDFu);
}
