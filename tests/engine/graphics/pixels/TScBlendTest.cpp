#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/graphics/pixels/TScBlend.h"
#include "tests/engine/graphics/BlendReference.h"

namespace {

uint32_t random16(std::mt19937& rng) {
    return rng() & 0xFFDF;
}  // format 8: bit 5 clear
uint32_t randomPremultiplied(std::mt19937& rng) {
    const uint32_t a = rng() & 255;
    uint32_t v = a << 24;
    for (int s = 0; s < 24; s += 8) v |= (rng() % (a + 1)) << s;
    return v;
}

}  // namespace

TEST(TScBlend, SelectsWorkingFormats) {
    struct Case {
        int src, dst, sw, dw;
    } cases[] = {
        {8, 8, 8, 8},   {1, 1, 8, 8},   {5, 8, 8, 8},    {1, 5, 8, 8},   {2, 8, 10, 2},
        {8, 2, 10, 2},  {4, 1, 10, 2},  {9, 8, 10, 2},   {8, 3, 10, 10}, {8, 4, 10, 10},
        {2, 6, 10, 10}, {8, 9, 10, 10}, {4, 10, 10, 10},
    };
    for (const Case& c : cases) {
        int32_t sw = -1, dw = -1;
        tscSelectBlendFormats(c.src, c.dst, sw, dw);
        EXPECT_EQ(sw, c.sw) << c.src << "," << c.dst;
        EXPECT_EQ(dw, c.dw) << c.src << "," << c.dst;
    }
    EXPECT_EQ(tscGetBlendFunction(8, 10, 1), nullptr);
    EXPECT_EQ(tscGetBlendSpanFunction(2, 2, 1), nullptr);
    EXPECT_NE(tscGetBlendFunction(10, 2, 42), nullptr);
}

TEST(TScBlend, ScalesOpacity) {
    struct Case {
        int sw, mode, opacity, expected;
    } cases[] = {
        {8, 1, 0, 0},    {8, 1, 3, 0},       {8, 1, 4, 1},      {8, 1, 128, 16},
        {8, 1, 255, 32}, {8, 6, 255, 32},    {10, 2, 10, 127},  {10, 4, 10, 255},
        {10, 6, 0, 255}, {10, 8, 1, 255},    {10, 1, 77, 77},   {10, 3, 77, 77},
        {10, 0, 5, 5},   {10, 42, 200, 200}, {10, 1, 999, 255}, {8, 1, -4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tscScaleBlendOpacity(c.sw, c.sw == 8 ? 8 : 2, c.mode, c.opacity), c.expected)
            << c.sw << " " << c.mode << " " << c.opacity;
}

TEST(TScBlend, Kernels16MatchReference) {
    std::mt19937 rng(6);
    for (int mode = 0; mode <= 9; ++mode) {
        TScBlendFunction f = tscGetBlendFunction(8, 8, mode == 9 ? 42 : mode);
        TScBlendSpanFunction span = tscGetBlendSpanFunction(8, 8, mode == 9 ? 42 : mode);
        for (uint32_t c = 0; c <= 32; ++c) {
            std::vector<uint16_t> src(64), dst(64), expected(64);
            for (int i = 0; i < 64; ++i) {
                src[i] = static_cast<uint16_t>(random16(rng));
                dst[i] = static_cast<uint16_t>(random16(rng));
                expected[i] = static_cast<uint16_t>(ref::blend16(mode == 9 ? 0 : mode, dst[i], src[i], c));
                ASSERT_EQ(f(src[i], dst[i], static_cast<int32_t>(c)), expected[i])
                    << "mode " << mode << " c " << c << std::hex << " s " << src[i] << " d " << dst[i];
            }
            span(src.data(), dst.data(), static_cast<int32_t>(c), 64);
            ASSERT_EQ(dst, expected) << "span mode " << mode << " c " << c;
        }
    }
}

TEST(TScBlend, Kernels16EdgeCases) {
    TScBlendFunction alpha = tscGetBlendFunction(8, 8, BLEND_ALPHA);
    const uint32_t white = 0xFFDF, d = 0x5A4B;
    EXPECT_EQ(alpha(0x1234 & 0xFFDF, d, 32), 0x1234u & 0xFFDF);
    EXPECT_EQ(alpha(white, d, 0), d);
    EXPECT_EQ(tscGetBlendFunction(8, 8, BLEND_MULTIPLY)(white, d, 0), d);
    EXPECT_EQ(tscGetBlendFunction(8, 8, BLEND_MULTIPLY)(0, d, 0), 0u);
    EXPECT_EQ(tscGetBlendFunction(8, 8, BLEND_INVMULTIPLY)(0, d, 0), d);
    EXPECT_EQ(tscGetBlendFunction(8, 8, BLEND_INVMULTIPLY)(white, d, 0), 0u);
    EXPECT_EQ(tscGetBlendFunction(8, 8, BLEND_ADD)(white, d, 0), white);
    // Half of 31 and 0 is 15 in every channel.
    EXPECT_EQ(tscGetBlendFunction(8, 8, BLEND_HALF)(white, 0, 0), 15u << 11 | 15u << 6 | 15u);
    // Add-alpha at 16 adds half the source rounded down: 31 -> 15, onto 10 gives 25.
    const uint32_t ten = 10u << 11 | 10u << 6 | 10u;
    EXPECT_EQ(tscGetBlendFunction(8, 8, BLEND_ADD_ALPHA)(white, ten, 16), 25u << 11 | 25u << 6 | 25u);
}

TEST(TScBlend, Kernels32MatchReference) {
    std::mt19937 rng(32);
    const int opacities[] = {0, 1, 64, 127, 128, 200, 254, 255};
    for (int xrgb = 0; xrgb < 2; ++xrgb)
        for (int mode = 0; mode <= 9; ++mode) {
            const int dw = xrgb ? PF_XRGB8888 : PF_ARGB8888_PREMULTIPLIED;
            TScBlendFunction f = tscGetBlendFunction(10, dw, mode);
            TScBlendSpanFunction span = tscGetBlendSpanFunction(10, dw, mode);
            for (int o : opacities) {
                const int32_t c = tscScaleBlendOpacity(10, dw, mode, o);
                // 131: the wide loop and a tail of three.
                std::vector<uint32_t> src(131), dst(131), expected(131);
                for (int i = 0; i < 131; ++i) {
                    src[i] = randomPremultiplied(rng);
                    if (i % 8 == 0)
                        src[i] |= 0xFF000000;  // opaque sources take the copy shortcut
                    dst[i] = xrgb ? rng() : randomPremultiplied(rng);
                    expected[i] = ref::blend32(mode, xrgb, src[i], dst[i], static_cast<uint32_t>(c));
                    ASSERT_EQ(f(src[i], dst[i], c), expected[i])
                        << "xrgb " << xrgb << " mode " << mode << " o " << o << std::hex << " s " << src[i]
                        << " d " << dst[i];
                }
                span(src.data(), dst.data(), c, 131);
                ASSERT_EQ(dst, expected);
            }
        }
}

TEST(TScBlend, Kernels32EdgeCases) {
    TScBlendFunction xcopy = tscGetBlendFunction(10, 2, BLEND_COPY);
    EXPECT_EQ(xcopy(0xFF123456, 0x00ABCDEF, 0), 0xFF123456u);
    // Alpha 128 source over white XRGB: 0x40 + r(255 x 127) = 0x40 + 127.
    EXPECT_EQ(xcopy(0x80404040, 0x00FFFFFF, 0), 0xFFBFBFBFu);
    const int32_t half = tscScaleBlendOpacity(10, 2, BLEND_HALF, 0);
    EXPECT_EQ(tscGetBlendFunction(10, 2, BLEND_HALF)(0xFFFFFFFF, 0xFF000000, half), 0xFF7F7F7Fu);
    EXPECT_EQ(tscGetBlendFunction(10, 10, BLEND_HALF)(0xFFFFFFFF, 0xFF000000, half), 0xFF7F7F7Fu);
    // Add onto a transparent premultiplied destination changes nothing.
    EXPECT_EQ(tscGetBlendFunction(10, 10, BLEND_ADD)(0xFFFFFFFF, 0x00000000, 255), 0u);
    // Modes that ignore opacity: the scaled value is forced, so any input gives one result.
    for (int mode : {2, 4, 6, 8})
        for (int sw : {8, 10})
            EXPECT_EQ(tscScaleBlendOpacity(sw, sw == 8 ? 8 : 2, mode, 3) ==
                          tscScaleBlendOpacity(sw, sw == 8 ? 8 : 2, mode, 250),
                      sw == 10);
}

TEST(TScBlend, PairAndColourSpans) {
    std::mt19937 rng(7);
    struct Family {
        TScBlendPairSpanFunction pairs;
        TScBlendColourSpanFunction colour;
        int mode;
    } families[] = {
        {&tscBlendPairs16Alpha, &tscBlendColour16Alpha, 1},
        {&tscBlendPairs16Add, &tscBlendColour16Add, 5},
        {&tscBlendPairs16Multiply, &tscBlendColour16Multiply, 3},
        {&tscBlendPairs16InvMultiply, &tscBlendColour16InvMultiply, 7},
    };
    for (const Family& fam : families)
        for (uint32_t c = 0; c <= 32; ++c) {
            std::vector<uint16_t> pairs(2 * 40), dst(40), dst2(40), expected(40), expected2(40);
            const uint32_t colour = random16(rng);
            for (int i = 0; i < 40; ++i) {
                pairs[2 * i] = static_cast<uint16_t>(rng() % 33);
                pairs[2 * i + 1] = static_cast<uint16_t>(random16(rng));
                dst[i] = dst2[i] = static_cast<uint16_t>(random16(rng));
                expected[i] = static_cast<uint16_t>(
                    ref::blend16(fam.mode, dst[i], pairs[2 * i + 1], (pairs[2 * i] * c) >> 5));
                expected2[i] = c == 0 ? dst2[i]
                               : (fam.mode == 1 && c == 32)
                                   ? static_cast<uint16_t>(colour)
                                   : static_cast<uint16_t>(ref::blend16(fam.mode, dst2[i], colour, c));
            }
            fam.pairs(pairs.data(), dst.data(), static_cast<int32_t>(c), 39);
            fam.colour(colour, dst2.data(), static_cast<int32_t>(c), 39);
            expected[39] = dst[39];  // count bounds the run
            expected2[39] = dst2[39];
            ASSERT_EQ(dst, expected) << fam.mode << " " << c;
            ASSERT_EQ(dst2, expected2) << fam.mode << " " << c;
        }
}
