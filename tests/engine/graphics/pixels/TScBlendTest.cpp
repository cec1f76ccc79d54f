/*
 * Checks format selection, opacity scaling and the pixel and span functions of TScBlend against
 * separately written arithmetic. A working format pair and a mode select a function, the opacity
 * is scaled for that pair and mode, and the result must match the reference bit for bit. Spans
 * blend in place, so expected values are computed from the destination before the span runs. Fixed
 * random seeds make a failing case repeatable.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/graphics/pixels/TScBlend.h"
#include "tests/engine/graphics/BlendReference.h"

namespace {

// The mask also drops the upper half of the draw, so the value fits a uint16_t.
uint32_t random16(std::mt19937& rng) {
    return rng() & 0xFFDF;
}  // format 8: bit 5 clear
// Keeps the premultiplied rule that no colour channel exceeds alpha. Taking the remainder by a + 1
// allows a channel equal to alpha and stays defined at alpha 0, where each channel becomes 0.
uint32_t randomPremultiplied(std::mt19937& rng) {
    const uint32_t a = rng() & 255;
    uint32_t v = a << 24;
    for (int s = 0; s < 24; s += 8) v |= (rng() % (a + 1)) << s;
    return v;
}

}  // namespace

TEST(TScBlend, SelectsWorkingFormats) {
    // In these rows the working pair is 8, 8 only when both formats are among 1, 5 and 8.
    // Otherwise the source works in 10 and the destination in 2 or 10. The source matters as well
    // as the destination: 5 onto 8 gives 8, 8, but 2 onto 8 gives 10, 2.
    struct Case {
        int src, dst, sw, dw;
    } cases[] = {
        {8, 8, 8, 8},   {1, 1, 8, 8},   {5, 8, 8, 8},    {1, 5, 8, 8},   {2, 8, 10, 2},
        {8, 2, 10, 2},  {4, 1, 10, 2},  {9, 8, 10, 2},   {8, 3, 10, 10}, {8, 4, 10, 10},
        {2, 6, 10, 10}, {8, 9, 10, 10}, {4, 10, 10, 10},
    };
    for (const Case& c : cases) {
        // No expected value is -1, so an output that is left unwritten fails the comparison.
        int32_t sw = -1, dw = -1;
        tscSelectBlendFormats(c.src, c.dst, sw, dw);
        EXPECT_EQ(sw, c.sw) << c.src << "," << c.dst;
        EXPECT_EQ(dw, c.dw) << c.src << "," << c.dst;
    }
    // Neither 8, 10 nor 2, 2 is a working pair in the table above, and both give null. A mode
    // outside 0 to 8, such as 42, still gives a function for a valid pair.
    EXPECT_EQ(tscGetBlendFunction(8, 10, 1), nullptr);
    EXPECT_EQ(tscGetBlendSpanFunction(2, 2, 1), nullptr);
    EXPECT_NE(tscGetBlendFunction(10, 2, 42), nullptr);
}

TEST(TScBlend, ScalesOpacity) {
    // For working format 8 the result runs from 0 to 32 and rounds to nearest: 3 x 32 / 255 = 0.38
    // gives 0, while 4 x 32 / 255 = 0.50 gives 1. For format 10 it stays on the 0 to 255 scale,
    // but mode 2 forces 127 and modes 4, 6 and 8 force 255. Input outside the range is clamped, as
    // 999 and -4 show.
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
    // Round 9 asks for mode 42 and compares with reference mode 0, so an unknown mode has to
    // behave as a plain copy.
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
            // The span overwrites dst, so it runs only after the pixel function has been checked
            // against the original values.
            span(src.data(), dst.data(), static_cast<int32_t>(c), 64);
            ASSERT_EQ(dst, expected) << "span mode " << mode << " c " << c;
        }
    }
}

TEST(TScBlend, Kernels16EdgeCases) {
    TScBlendFunction alpha = tscGetBlendFunction(8, 8, BLEND_ALPHA);
    // White is 31 in each of the three channels with bit 5 clear.
    const uint32_t white = 0xFFDF, d = 0x5A4B;
    // 0x1234 has bit 5 set, so it is masked to 0x1214 on both sides. Weight 32 returns the source
    // exactly and weight 0 the destination exactly.
    EXPECT_EQ(alpha(0x1234 & 0xFFDF, d, 32), 0x1234u & 0xFFDF);
    EXPECT_EQ(alpha(white, d, 0), d);
    // The weight passed is 0, yet black still clears the destination under multiply: these modes
    // act in full and do not read the weight.
    EXPECT_EQ(tscGetBlendFunction(8, 8, BLEND_MULTIPLY)(white, d, 0), d);
    EXPECT_EQ(tscGetBlendFunction(8, 8, BLEND_MULTIPLY)(0, d, 0), 0u);
    EXPECT_EQ(tscGetBlendFunction(8, 8, BLEND_INVMULTIPLY)(0, d, 0), d);
    EXPECT_EQ(tscGetBlendFunction(8, 8, BLEND_INVMULTIPLY)(white, d, 0), 0u);
    // Each channel saturates at 31 and does not carry into its neighbour.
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
                // The functions take the scaled opacity, so scaling comes first and both they and
                // the reference receive c.
                const int32_t c = tscScaleBlendOpacity(10, dw, mode, o);
                // 131: the wide loop and a tail of three.
                std::vector<uint32_t> src(131), dst(131), expected(131);
                for (int i = 0; i < 131; ++i) {
                    src[i] = randomPremultiplied(rng);
                    if (i % 8 == 0)
                        src[i] |= 0xFF000000;  // opaque sources take the copy shortcut
                    // The top byte of an XRGB destination may hold anything, whereas a
                    // premultiplied destination must keep its channels within alpha.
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
    // Copy into XRGB still composes by source alpha; just an opaque source replaces the pixel
    // outright. The weight of 0 has no effect.
    TScBlendFunction xcopy = tscGetBlendFunction(10, 2, BLEND_COPY);
    EXPECT_EQ(xcopy(0xFF123456, 0x00ABCDEF, 0), 0xFF123456u);
    // Alpha 128 source over white XRGB: 0x40 + r(255 x 127) = 0x40 + 127.
    EXPECT_EQ(xcopy(0x80404040, 0x00FFFFFF, 0), 0xFFBFBFBFu);
    // Opacity 0 still scales to 127 for this mode, so white over opaque black leaves 127, or 0x7F,
    // in each colour channel.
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
    // Ties a pair span and a colour span to the mode number under which the reference computes the
    // same blend.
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
                // Each pair is a weight from 0 to 32 followed by a pixel. The span's own weight
                // scales it with truncation: weight 20 at c = 16 gives 20 x 16 >> 5 = 10.
                pairs[2 * i] = static_cast<uint16_t>(rng() % 33);
                pairs[2 * i + 1] = static_cast<uint16_t>(random16(rng));
                dst[i] = dst2[i] = static_cast<uint16_t>(random16(rng));
                expected[i] = static_cast<uint16_t>(
                    ref::blend16(fam.mode, dst[i], pairs[2 * i + 1], (pairs[2 * i] * c) >> 5));
                // The two ends are exact by rule: weight 0 leaves the destination as it was, and
                // alpha at 32 stores the colour itself.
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

#if defined(__SSE2__)
namespace {

// The 32-bit spans as four-pixel lane arithmetic, written out channel by channel: every channel in
// a 16-bit lane with products wrapping at 16 bits, results packed with unsigned saturation, the
// pixels after the last whole group of four from the pixel function. This is what the spans
// computed before groups of clear or opaque sources were passed over; it covers any bit pattern,
// premultiplied or not.
struct LaneModel {
    int family;  // 1 over, 3 multiply, 5 add, 7 inverse multiply
    // True when the destination's top byte carries no alpha; the result then gets 0xFF there.
    bool xrgb;

    // Divides a product by 255 with rounding, using shifts only. For 255 x 127: 32385 + 128 =
    // 32513, plus 32513 >> 8 = 127 makes 32640, and >> 8 gives 127. Factors up to 255 cannot wrap,
    // but larger lane values can, and the casts reproduce that.
    static uint16_t r(uint16_t x, uint16_t y) {
        const uint16_t t = static_cast<uint16_t>(x * y + 128);
        return static_cast<uint16_t>(static_cast<uint16_t>(t + (t >> 8)) >> 8);
    }
    uint32_t pixel(uint32_t s, uint32_t d, uint16_t c) const {
        uint16_t S[4], D[4], out[4];
        for (int i = 0; i < 4; ++i) {
            S[i] = static_cast<uint16_t>(s >> (8 * i) & 255);
            D[i] = static_cast<uint16_t>(d >> (8 * i) & 255);
        }
        for (int i = 0; i < 4; ++i) {
            // Colour and alpha are scaled by the same weight, which keeps a premultiplied source
            // premultiplied.
            const uint16_t sc = r(S[i], c), a = r(S[3], c);
            switch (family) {
                case 1:
                    out[i] = static_cast<uint16_t>(sc + r(D[i], static_cast<uint16_t>(255 - a)));
                    break;
                case 3:
                    // With an opaque destination the second factor D[i] + 255 - D[3] is just D[i],
                    // so both forms agree apart from rounding.
                    out[i] = xrgb ? r(D[i], static_cast<uint16_t>(255 - a + sc))
                                  : static_cast<uint16_t>(r(D[i], static_cast<uint16_t>(255 - a)) +
                                                          r(sc, static_cast<uint16_t>(D[i] + 255 - D[3])));
                    break;
                case 5:
                    if (xrgb) {
                        out[i] = static_cast<uint16_t>(D[i] + sc);
                    } else {
                        // The source is weighted by destination alpha as well, and the sum is
                        // capped at that alpha. The result therefore stays premultiplied and alpha
                        // itself does not change; a fully transparent destination stays 0.
                        const int16_t v = static_cast<int16_t>(D[i] + r(S[i], r(c, D[3])));
                        out[i] = static_cast<uint16_t>(std::min<int16_t>(v, static_cast<int16_t>(D[3])));
                    }
                    break;
                default:
                    out[i] = r(D[i], static_cast<uint16_t>(255 - sc));
                    break;
            }
        }
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            // The lane is read as signed before clamping, as the packing instruction does: a sum
            // of 300 becomes 255, but a lane above 0x7FFF counts as negative and becomes 0.
            const int16_t lane = static_cast<int16_t>(out[i]);
            v |= static_cast<uint32_t>(lane < 0 ? 0 : lane > 255 ? 255 : lane) << (8 * i);
        }
        if (xrgb)
            return v | 0xFF000000u;
        // Inverse multiply would scale the alpha lane too, so the destination's alpha is put back.
        return family == 7 ? (v & 0x00FFFFFFu) | (d & 0xFF000000u) : v;
    }
};

}  // namespace

TEST(TScBlend, Spans32MatchTheirFourPixelLaneArithmetic) {
    std::mt19937 rng(3232);
    // Groups of four: opaque, clear, mixed, and single pixels of any bits, with a tail of three.
    constexpr int kCount = 67;
    std::vector<uint32_t> src(kCount), base(kCount);
    for (int round = 0; round < 4; ++round) {
        for (int g = 0; g < kCount; g += 4) {
            // One kind is drawn for a whole group, so that groups entirely opaque or entirely
            // clear really occur and reach the shortcuts.
            const uint32_t kind = rng() % 4;
            for (int i = g; i < g + 4 && i < kCount; ++i) {
                const uint32_t any = rng();
                src[i] = kind == 0   ? any | 0xFF000000u
                         : kind == 1 ? 0
                         : kind == 2 ? randomPremultiplied(rng)
                                     : any;
                base[i] = round % 2 ? rng() : randomPremultiplied(rng);
            }
        }
        for (int xrgb = 0; xrgb < 2; ++xrgb) {
            const int dw = xrgb ? PF_XRGB8888 : PF_ARGB8888_PREMULTIPLIED;
            for (int mode = 0; mode <= 8; ++mode) {
                TScBlendSpanFunction span = tscGetBlendSpanFunction(PF_ARGB8888_PREMULTIPLIED, dw, mode);
                TScBlendFunction pixel = tscGetBlendFunction(PF_ARGB8888_PREMULTIPLIED, dw, mode);
                // Folds each odd mode and the even one after it into one family: 3 and 4 both give
                // 3, 7 and 8 both give 7. Copy is computed as over.
                const LaneModel model{mode == 0 ? 1 : (mode + 1) / 2 * 2 - 1, xrgb != 0};
                for (int c = 0; c <= 255; ++c) {
                    // Copy must ignore the weight it is given, so the model uses 255 while the
                    // span still receives c.
                    const uint16_t k = static_cast<uint16_t>(mode == 0 ? 255 : c);
                    std::vector<uint32_t> dst = base, expected(kCount);
                    // 67 / 4 x 4 = 64, so the lane model covers the first 64 pixels and the pixel
                    // function the last three.
                    for (int i = 0; i < kCount; ++i)
                        expected[i] =
                            i < kCount / 4 * 4 ? model.pixel(src[i], base[i], k) : pixel(src[i], base[i], k);
                    span(src.data(), dst.data(), c, kCount);
                    for (int i = 0; i < kCount; ++i)
                        ASSERT_EQ(dst[i], expected[i])
                            << "xrgb " << xrgb << " mode " << mode << " c " << c << " pixel " << i << std::hex
                            << " s " << src[i] << " d " << base[i];
                }
            }
        }
    }
}
#endif
