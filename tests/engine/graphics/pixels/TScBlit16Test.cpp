/*
 * Checks the 16-bit block copies and blends, the rectangle fills and the antialiased line spans by
 * comparing whole buffers. Each test works out the expected buffer pixel by pixel or row by row,
 * runs the routine on an equal starting buffer, and compares everything, so a stray write outside
 * the target area fails too. Source walks are given by a start pixel and two signed steps, which
 * lets one routine serve mirrored and turned images.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engine/graphics/pixels/TScBlit16.h"
#include "tests/engine/graphics/BlendReference.h"

namespace {

// The arguments are source, destination, destination pitch, columns, rows, source step per column
// and source step per row. Pitch and steps count pixels, not bytes. The weighted forms add a
// weight from 0 to 32, and the keyed forms end with the key.
typedef void (*Plain)(const uint16_t*, uint16_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
typedef void (*PlainKeyed)(const uint16_t*, uint16_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);
typedef void (*Opac)(const uint16_t*, uint16_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
typedef void (*OpacKeyed)(const uint16_t*, uint16_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                          uint32_t);

// Exactly one of the two pairs is set in each entry and the other is null. The test picks the call
// by that, so a new entry needs both the keyed and the unkeyed function of its pair.
struct Routine {
    int mode;  // reference formula; 9 = multiply scaled
    Plain plain;
    PlainKeyed plainKeyed;
    Opac opac;
    OpacKeyed opacKeyed;
};

const Routine kRoutines[] = {
    {0, &tscBlit16Copy, &tscBlit16CopyKeyed, nullptr, nullptr},
    {1, nullptr, nullptr, &tscBlit16Alpha, &tscBlit16AlphaKeyed},
    {2, &tscBlit16Half, &tscBlit16HalfKeyed, nullptr, nullptr},
    {4, &tscBlit16Multiply, &tscBlit16MultiplyKeyed, nullptr, nullptr},
    {5, nullptr, nullptr, &tscBlit16AddAlpha, &tscBlit16AddAlphaKeyed},
    {6, &tscBlit16Add, &tscBlit16AddKeyed, nullptr, nullptr},
    {7, nullptr, nullptr, &tscBlit16InvMultiplyAlpha, &tscBlit16InvMultiplyAlphaKeyed},
    {8, &tscBlit16InvMultiply, &tscBlit16InvMultiplyKeyed, nullptr, nullptr},
    {9, nullptr, nullptr, &tscBlit16MultiplyScaled, &tscBlit16MultiplyScaledKeyed},
};

// Walks of a W x H source: plain, mirrored in x, in y, both, and the quarter turn with mirrors.
struct Walk {
    // Destination column i of row r reads source index start + r * rs + i * cs. cols and rows are
    // the destination size, so the quarter turns swap them.
    int start, cs, rs, cols, rows;
};
// For a 7 x 5 source the first quarter turn starts at 6 with steps 7 and -1. Its first row reads
// 6, 13, 20, 27, 34, the right-hand column downwards, and the next row starts at 5.
std::vector<Walk> walks(int w, int h) {
    return {{0, 1, w, w, h},
            {w - 1, -1, w, w, h},
            {(h - 1) * w, 1, -w, w, h},
            {(h - 1) * w + w - 1, -1, -w, w, h},
            {w - 1, w, -1, h, w},
            {(h - 1) * w + w - 1, -w, -1, h, w},
            {0, w, 1, h, w}};
}

}  // namespace

TEST(TScBlit16, BlockRoutinesMatchReference) {
    std::mt19937 rng(16);
    // The pitch exceeds the widest walk of 7, leaving gap pixels that must survive. The W + 1
    // destination rows leave at least one spare row below the tallest walk.
    const int W = 7, H = 5, pitch = 11;
    for (const Routine& rt : kRoutines)
        for (int keyed = 0; keyed < 2; ++keyed)
            for (const Walk& w : walks(W, H))
                for (int c : {0, 1, 15, 16, 31, 32}) {
                    // Routines without a weight need just one pass.
                    if (!rt.opac && c != 0)
                        continue;
                    std::vector<uint16_t> src(W * H), dst(pitch * (W + 1));
                    const uint16_t key = static_cast<uint16_t>(rng() & 0xFFDF);
                    // About a quarter of the pixels equal the key, so keyed runs meet both skipped
                    // and drawn pixels.
                    for (auto& p : src) p = (rng() % 4 == 0) ? key : static_cast<uint16_t>(rng() & 0xFFDF);
                    for (auto& p : dst) p = static_cast<uint16_t>(rng() & 0xFFDF);
                    std::vector<uint16_t> expected = dst;
                    for (int r = 0; r < w.rows; ++r)
                        for (int i = 0; i < w.cols; ++i) {
                            const uint16_t s = src[w.start + r * w.rs + i * w.cs];
                            // A keyed pixel keeps what the destination held before.
                            if (keyed && s == key)
                                continue;
                            uint16_t& d = expected[r * pitch + i];
                            d = static_cast<uint16_t>(ref::blend16(rt.mode, d, s, static_cast<uint32_t>(c)));
                        }
                    // Upper key bits do not take part in the comparison.
                    const uint32_t keyArg = key | 0xABCD0000u;
                    const uint16_t* s0 = src.data() + w.start;
                    if (rt.plain && keyed)
                        rt.plainKeyed(s0, dst.data(), pitch, w.cols, w.rows, w.cs, w.rs, keyArg);
                    else if (rt.plain)
                        rt.plain(s0, dst.data(), pitch, w.cols, w.rows, w.cs, w.rs);
                    else if (keyed)
                        rt.opacKeyed(s0, dst.data(), pitch, w.cols, w.rows, w.cs, w.rs, c, keyArg);
                    else
                        rt.opac(s0, dst.data(), pitch, w.cols, w.rows, w.cs, w.rs, c);
                    ASSERT_EQ(dst, expected) << "mode " << rt.mode << " keyed " << keyed << " cs " << w.cs
                                             << " rs " << w.rs << " c " << c;
                }
}

TEST(TScBlit16, EdgeCases) {
    // A key equal to every source pixel leaves the destination unchanged.
    std::vector<uint16_t> src(12, 0x1234), dst(12, 0x4321);
    // At the full weight of 32, a pixel that slipped past the key test would turn into 0x1234 and
    // show up.
    tscBlit16AlphaKeyed(src.data(), dst.data(), 4, 4, 3, 1, 4, 32, 0x1234);
    EXPECT_EQ(dst, std::vector<uint16_t>(12, 0x4321));
    // Multiply scaled at 32 equals multiply; at 0 it clears.
    std::mt19937 rng(3);
    for (auto& p : src) p = static_cast<uint16_t>(rng() & 0xFFDF);
    std::vector<uint16_t> a(12), b(12);
    for (auto& p : a) p = static_cast<uint16_t>(rng() & 0xFFDF);
    // Both routines blend in place, so they need identical starting destinations.
    b = a;
    tscBlit16MultiplyScaled(src.data(), a.data(), 4, 4, 3, 1, 4, 32);
    tscBlit16Multiply(src.data(), b.data(), 4, 4, 3, 1, 4);
    EXPECT_EQ(a, b);
    tscBlit16MultiplyScaled(src.data(), a.data(), 4, 4, 3, 1, 4, 0);
    EXPECT_EQ(a, std::vector<uint16_t>(12, 0));
}

TEST(TScBlit16, FillWritesExactlyTheRectangle) {
    // With the buffer aligned to four bytes, even offsets start on a 32-bit boundary and odd ones
    // do not.
    alignas(4) uint16_t buf[64];
    for (int offset = 0; offset < 4; ++offset)
        for (int width : {1, 2, 3, 8, 9, 10, 17})
            for (int height : {1, 3}) {
                for (auto& p : buf) p = 0xAAAA;
                const int pitch = 20;
                // The largest case here ends at 3 + 2 x 20 + 17 = 60 and fits the 64 pixels; a
                // case reaching beyond the buffer would be passed over.
                if (offset + (height - 1) * pitch + width > 64)
                    continue;
                // Only the low 16 bits, 0x1234, are to be stored.
                tscFill16(buf + offset, pitch, width, height, 0xABCD1234);
                for (int i = 0; i < 64; ++i) {
                    const int rel = i - offset;
                    // rel >= 0 has to be tested first, because the remainder of a negative number
                    // is negative or zero and would pass as being less than width.
                    const bool inside = rel >= 0 && rel % pitch < width && rel / pitch < height;
                    ASSERT_EQ(buf[i], inside ? 0x1234 : 0xAAAA)
                        << offset << " " << width << " " << height << " @" << i;
                }
            }
}

TEST(TScBlit16, WuSpansBlendPairsByCoverage) {
    std::mt19937 rng(21);
    const int W = 12, H = 10;
    for (int axis = 0; axis < 2; ++axis)
        for (int alpha : {255, 128, 40}) {
            std::vector<uint16_t> img(W * H), expected;
            for (auto& p : img) p = static_cast<uint16_t>(rng() & 0xFFDF);
            expected = img;
            // The colour is spread out: blue in bits 0 to 4, red in bits 11 to 15 and a six-bit
            // green in bits 21 to 26.
            const uint32_t colour = (rng() & 0x07E0F81F);
            // Alpha 255, 128 and 40 give weights 32, 16 and 5.
            const uint32_t w32 = static_cast<uint32_t>(alpha) * 32 / 255;
            // Positions are 16.16 fixed point: the start is about 2.57 and the step 0.5625. After
            // seven steps the position is about 6.51, so the pair at 6 and 7 still lies inside the
            // image on either axis.
            const int32_t pos = 0x28000 + 0x1234, step = 0x9000;
            const int count = 8;
            for (int i = 0; i < count; ++i) {
                const uint32_t v = static_cast<uint32_t>(pos + i * step);
                // The fraction splits the weight between the two neighbours, and each part is
                // truncated. At the first step with weight 16 the parts are 6 and 9, which add up
                // to 15, not 16.
                const uint32_t f = v & 0xFFFF, lo = (w32 * (0x10000 - f)) >> 16, hi = (w32 * f) >> 16;
                if (alpha == 128) {
                    ASSERT_TRUE(lo + hi == 15 || lo + hi == 16);
                }
                // On axis 0 the span advances one column per step from column 1 and the position
                // selects the row; the pair lies one above the other. On axis 1 it advances by
                // rows from row 1 and the pair lies side by side.
                const int a = axis == 0 ? (int(v >> 16)) * W + 1 + i : (1 + i) * W + int(v >> 16);
                const int b = axis == 0 ? a + W : a + 1;
                for (auto [idx, wt] : {std::pair<int, uint32_t>{a, lo}, {b, hi}}) {
                    const uint32_t d = expected[idx];
                    const uint32_t r = ((d >> 11) * (32 - wt) + (colour >> 11 & 31) * wt) / 32;
                    // The five-bit destination green is doubled to match the six-bit colour, and
                    // dividing by 64 brings the result back to five bits. At weight 0 this returns
                    // the old green unchanged.
                    const uint32_t g = (2 * (d >> 6 & 31) * (32 - wt) + (colour >> 21 & 63) * wt) / 64;
                    const uint32_t bl = ((d & 31) * (32 - wt) + (colour & 31) * wt) / 32;
                    expected[idx] = static_cast<uint16_t>(r << 11 | g << 6 | bl);
                }
            }
            // The pointer stands at the first column or row of the span, on the line where the
            // position is 0. The weight goes in as 16.16 fixed point.
            if (axis == 0)
                tscWuSpanX16(img.data() + 1, count, W, pos, step, colour, static_cast<int32_t>(w32 << 16));
            else
                tscWuSpanY16(img.data() + W, count, W, pos, step, colour, static_cast<int32_t>(w32 << 16));
            ASSERT_EQ(img, expected) << axis << " " << alpha;
        }
}

TEST(TScBlit16, WideFillsWriteExactlyTheRectangle) {
    // Widths past the grouped stores of both fills, at every start alignment.
    std::vector<uint16_t> b16(200);
    std::vector<uint32_t> b32(200);
    for (int offset = 0; offset < 4; ++offset)
        for (int width : {31, 32, 33, 47, 70}) {
            std::fill(b16.begin(), b16.end(), 0xAAAA);
            std::fill(b32.begin(), b32.end(), 0xAAAAAAAAu);
            // Pitch counts elements in both fills, so the second row starts 90 further on. The
            // widest case ends at 3 + 90 + 70 = 163, within the 200.
            tscFill16(b16.data() + offset, 90, width, 2, 0x1357);
            tscFill32(b32.data() + offset, 90, width, 2, 0x24682468u);
            for (int i = 0; i < 200; ++i) {
                const int rel = i - offset;
                const bool inside = rel >= 0 && rel % 90 < width && rel / 90 < 2;
                ASSERT_EQ(b16[size_t(i)], inside ? 0x1357 : 0xAAAA) << offset << " " << width << " @" << i;
                ASSERT_EQ(b32[size_t(i)], inside ? 0x24682468u : 0xAAAAAAAAu)
                    << offset << " " << width << " @" << i;
            }
        }
}

// Rows back to back (pitch equal to the width) make one run; values whose two bytes agree are
// byte fills. Every case must still write exactly the rectangle.
TEST(TScBlit16, ContiguousFillsWriteExactlyTheRectangle) {
    std::vector<uint16_t> b16(260);
    std::vector<uint32_t> b32(260);
    for (uint32_t value : {0x1357u, 0x5A5Au, 0x0000u, 0xFFFFu})
        for (int offset = 0; offset < 4; ++offset)
            for (int width : {0, 1, 2, 3, 7, 16, 33})
                for (int height : {0, 1, 2, 5}) {
                    for (int pitch : {width, width + 3}) {
                        std::fill(b16.begin(), b16.end(), 0xAAAA);
                        std::fill(b32.begin(), b32.end(), 0xAAAAAAAAu);
                        // Makes the two halves differ: 0x5A5A becomes 0x5A5A5A5A and then
                        // 0x5AA55A5A. A 32-bit fill that repeated just the low half, or one byte,
                        // would be caught.
                        const uint32_t wide = value * 0x10001u ^ 0x00FF0000u;
                        tscFill16(b16.data() + offset, pitch, width, height, 0xABCD0000u | value);
                        tscFill32(b32.data() + offset, pitch, width, height, wide);
                        for (int i = 0; i < 260; ++i) {
                            const int rel = i - offset;
                            // Width 0 with equal pitch makes the pitch 0, so this test comes first
                            // to avoid dividing by zero.
                            const bool inside =
                                pitch > 0 && rel >= 0 && rel % pitch < width && rel / pitch < height;
                            ASSERT_EQ(b16[size_t(i)], inside ? value : 0xAAAA)
                                << value << " " << offset << " " << width << "x" << height << " @" << i;
                            ASSERT_EQ(b32[size_t(i)], inside ? wide : 0xAAAAAAAAu)
                                << value << " " << offset << " " << width << "x" << height << " @" << i;
                        }
                    }
                }
}

// A plain copy of whole rows is one move; within one buffer it must still give what copying row
// after row gives, also where the destination overlaps the source from above or below.
TEST(TScBlit16, ContiguousCopiesMatchRowByRowMoves) {
    std::mt19937 rng(1616);
    const int W = 9, H = 6;
    // The block is 54 pixels long, so a shift of 200 keeps source and destination apart while the
    // other shifts overlap. Every shift stays inside the 400 pixels.
    for (int shift : {-2 * W - 3, -W, -1, 0, 1, W, 2 * W + 3, 200})
        for (int rows : {1, 2, H}) {
            std::vector<uint16_t> buf(400), expected;
            // All 16 bits are random here, bit 5 included, because a plain copy must carry them
            // unchanged.
            for (auto& p : buf) p = static_cast<uint16_t>(rng());
            expected = buf;
            const int from = 100, to = from + shift;
            // Rows are moved in rising order, and that shows in the result: with a shift of W each
            // row lands on the next source row before it is read, so the first row repeats
            // downwards. A single memmove of the block would give something else there. Within one
            // row memmove is needed, since shifts of 1 and -1 overlap.
            for (int r = 0; r < rows; ++r)
                std::memmove(&expected[size_t(to + r * W)], &expected[size_t(from + r * W)], W * 2);
            tscBlit16Copy(buf.data() + from, buf.data() + to, W, W, rows, 1, W);
            ASSERT_EQ(buf, expected) << "shift " << shift << " rows " << rows;
        }
}
