/*
 * Tests the pixel format table and the converters against a second description of the formats,
 * kept here as channel widths and positions. referenceConvert takes a pixel apart by that table,
 * brings the channels to 8 bits, applies the alpha rules and packs them again. Fixed cases pin the
 * special rules, random pixels run through each pair of formats both singly and as spans, and
 * round trips show what survives a conversion.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/graphics/pixels/TScPixelFormat.h"

namespace {

// Layouts written out from the format definitions: width and position per channel A, R, G, B.
struct Layout {
    // Bytes per pixel, then width and lowest bit of each channel. A width of 0 means the format
    // lacks that channel.
    int bytes;
    int w[4];
    int p[4];
};
// The index is the format number, so rows must not be reordered. Rows 0 and 7 have no channels: 0
// is no real format and 7 holds palette indices. Rows 5 and 6 place green at bit 21, apart from
// red and blue.
const Layout kLayouts[11] = {
    {0, {0, 0, 0, 0}, {0, 0, 0, 0}},    {2, {0, 5, 6, 5}, {0, 11, 5, 0}},  {4, {0, 8, 8, 8}, {0, 16, 8, 0}},
    {2, {1, 5, 5, 5}, {15, 10, 5, 0}},  {4, {8, 8, 8, 8}, {24, 16, 8, 0}}, {4, {0, 5, 6, 5}, {0, 11, 21, 0}},
    {4, {1, 5, 5, 5}, {31, 10, 21, 0}}, {1, {0, 0, 0, 0}, {0, 0, 0, 0}},   {2, {0, 5, 5, 5}, {0, 11, 6, 0}},
    {2, {1, 5, 5, 5}, {5, 11, 6, 0}},   {4, {8, 8, 8, 8}, {24, 16, 8, 0}},
};

// Repeats the top bits in the freed low bits, so the full range is reached: 5-bit 31 becomes 255
// and 16 becomes 132. A single bit becomes 0 or 255.
uint32_t widenTo8(uint32_t v, int w) {
    switch (w) {
        case 1:
            return v ? 255 : 0;
        case 5:
            return v << 3 | v >> 2;
        case 6:
            return v << 2 | v >> 4;
        default:
            return v;
    }
}
// Cuts off low bits without rounding, which gives back exactly what widenTo8 was fed. One-bit
// alpha switches at the middle: 128 gives 1, 127 gives 0.
uint32_t narrowFrom8(uint32_t v, int w) {
    return w == 1 ? (v >= 128 ? 1 : 0) : v >> (8 - w);
}

// Straightforward per-channel reading of the conversion rules.
uint32_t referenceConvert(uint32_t v, int from, int to) {
    // Equal formats return the value untouched, including bits that belong to no channel.
    if (from == to)
        return v;
    const Layout& f = kLayouts[from];
    const Layout& t = kLayouts[to];
    uint32_t ch[4];
    for (int i = 0; i < 4; ++i) {
        if (f.w[i] == 0) {
            // A missing channel reads as 255, which makes pixels from formats without alpha
            // opaque.
            ch[i] = 255;
            continue;
        }
        const uint32_t raw = v >> f.p[i] & ((1u << f.w[i]) - 1);
        // From format 5 to 4 or 10 the low bits are filled with zeros, so 31 becomes 0xF8 and
        // 6-bit 63 becomes 0xFC. Other targets get the repeated bits.
        ch[i] = (from == 5 && (to == 4 || to == 10)) ? raw << (8 - f.w[i]) : widenTo8(raw, f.w[i]);
    }
    if (to == 10 && from == 4)
        for (int i = 1; i < 4; ++i) ch[i] = (ch[i] * ch[0] + 127) / 255;  // c*A/255 to nearest
    // A transparent pixel of a format with one alpha bit loses its colour when premultiplied, so
    // the whole result is 0.
    if (to == 10 && (from == 3 || from == 6 || from == 9) && ch[0] == 0)
        return 0;
    // Only targets with alpha get the colours divided by alpha again; the others receive the
    // premultiplied colours as they are. Alpha 0 has no colour to recover and gives white.
    if (from == 10 && t.w[0] != 0) {
        if (ch[0] == 0) {
            ch[1] = ch[2] = ch[3] = 255;
        } else {
            // For 0x80804000 k is 130560, so green 64 becomes 127, not 128, because the shift
            // rounds down. The cap matters only for colours above alpha.
            const uint32_t k = 0xFF0000u / ch[0];
            for (int i = 1; i < 4; ++i) ch[i] = std::min<uint32_t>(255, (k * ch[i]) >> 16);
        }
    }
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
        if (t.w[i])
            out |= narrowFrom8(ch[i], t.w[i]) << t.p[i];
    return out;
}

// The formats that have converters: 0 and 7 are left out.
const int kFormats[] = {1, 2, 3, 4, 5, 6, 8, 9, 10};

// A valid pixel of a format: only channel bits set, premultiplied colours not above alpha.
uint32_t randomPixel(std::mt19937& rng, int format) {
    const Layout& l = kLayouts[format];
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        if (l.w[i])
            v |= (rng() & ((1u << l.w[i]) - 1)) << l.p[i];
    if (format == 10) {
        const uint32_t a = v >> 24;
        // Colours above alpha are folded back by the modulo: with alpha 100, 230 becomes 28.
        // Smaller ones stay as drawn.
        for (int s = 0; s < 24; s += 8)
            if ((v >> s & 255) > a)
                v = (v & ~(255u << s)) | (((v >> s & 255) % (a + 1)) << s);
    }
    return v;
}

}  // namespace

TEST(TScPixelFormat, TableRowsFollowTheLayouts) {
    // kLayouts has 11 rows and must grow together with the format count, or this loop reads past
    // its end.
    for (int f = 0; f < TSC_PIXEL_FORMAT_COUNT; ++f) {
        const TScPixelFormatInfo& info = tscPixelFormatTable[f];
        const Layout& l = kLayouts[f];
        EXPECT_EQ(info.bytesPerPixel, static_cast<uint32_t>(l.bytes)) << f;
        if (f == 7)
            continue;
        const uint32_t* masks[4] = {&info.alphaMask, &info.redMask, &info.greenMask, &info.blueMask};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(*masks[i], l.w[i] ? ((1u << l.w[i]) - 1) << l.p[i] : 0u) << f << " ch " << i;
        EXPECT_EQ(info.bitCounts,
                  uint32_t(l.w[0]) << 24 | uint32_t(l.w[1]) << 16 | uint32_t(l.w[2]) << 8 | uint32_t(l.w[3]));
        // Red and blue swap places compared with bitCounts: here the lowest byte is red's
        // position. Format 1 gives 0x0000050B, red at 11 and green at 5.
        EXPECT_EQ(info.shifts,
                  uint32_t(l.p[0]) << 24 | uint32_t(l.p[3]) << 16 | uint32_t(l.p[2]) << 8 | uint32_t(l.p[1]));
        EXPECT_EQ(tscPixelFormatHasAlpha(f), l.w[0] != 0) << f;
    }
    EXPECT_EQ(tscPixelFormatTable[5].greenMask, 0x07E00000u);
    EXPECT_EQ(tscPixelFormatTable[9].alphaMask, 0x0020u);
    // A number past the table must answer false and not read beyond it.
    EXPECT_FALSE(tscPixelFormatHasAlpha(11));
}

TEST(TScPixelFormat, EdgeCases) {
    // Each row is checked through the direct call and through the converter function. As an
    // example, 0xFF123456 from 2 to 8 cuts the channels to 2, 6 and 10, which pack to 0x118A.
    struct Case {
        uint32_t value;
        int from, to;
        uint32_t expected;
    } cases[] = {
        {0xFFFF, 1, 2, 0x00FFFFFF},
        {0xFFFF, 1, 4, 0xFFFFFFFF},
        {0x0000, 1, 4, 0xFF000000},
        {0x07C0, 8, 1, 0x07E0},
        {0x80FF0000, 4, 3, 0xFC00},
        {0x7FFF0000, 4, 3, 0x7C00},
        {0x80FF8000, 4, 10, 0x80804000},
        {0x80804000, 10, 4, 0x80FF7F00},
        {0x7FFF, 3, 4, 0x00FFFFFF},
        {0x7FFF, 3, 10, 0},
        {0xFFFF, 3, 4, 0xFFFFFFFF},
        {0xFFFF, 3, 10, 0xFFFFFFFF},
        {0x07E0F81F, 5, 4, 0xFFF8FCF8},
        {0x07E0F81F, 5, 10, 0xFFF8FCF8},
        {0x07E0F81F, 5, 2, 0x00FFFFFF},
        // The opaque rule wins over the listed 0xFFDF (which is the alpha-0 value).
        {0x07E0F81F, 5, 9, 0xFFFF},
        {0x00123456, 10, 4, 0x00FFFFFF},
        {0x00000000, 10, 3, 0x7FFF},
        {0x00000000, 10, 6, 0x03E07C1F},
        {0x00000000, 10, 9, 0xFFDF},
        {0xFF123456, 10, 4, 0xFF123456},
        {0x07E0, 1, 8, 0x07C0},
        {0x07C0, 8, 9, 0x07E0},
        {0x07E0, 9, 8, 0x07C0},
        {0xFFFFFFFF, 2, 2, 0xFFFFFFFF},
        {0xFFFF, 8, 8, 0xFFFF},
        {0xFF123456, 2, 8, 0x118A},
        {0x12345678, 4, 2, 0x00345678},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tscConvertPixel(c.value, c.from, c.to), c.expected)
            << std::hex << c.value << " " << std::dec << c.from << "->" << c.to;
        EXPECT_EQ(tscGetPixelConverter(c.from, c.to)(c.value), c.expected);
    }
}

TEST(TScPixelFormat, NoConverterForPaletteOrUnknownFormats) {
    // The unset format, the palette and the first numbers outside either end of the table, each
    // tried as source and as target.
    const int bad[] = {0, 7, 11, -1};
    for (int b : bad)
        for (int f : kFormats) {
            EXPECT_EQ(tscGetPixelConverter(b, f), nullptr);
            EXPECT_EQ(tscGetPixelConverter(f, b), nullptr);
            EXPECT_EQ(tscGetSpanConverter(b, f), nullptr);
            EXPECT_EQ(tscGetSpanConverter(f, b), nullptr);
        }
    for (int f : kFormats)
        for (int t : kFormats) EXPECT_NE(tscGetPixelConverter(f, t), nullptr);
}

TEST(TScPixelFormat, EveryPairMatchesReferenceAndSpans) {
    std::mt19937 rng(1234);
    for (int from : kFormats)
        for (int to : kFormats) {
            // One more than is converted: the last element keeps its fill pattern and shows a span
            // that runs too far.
            const int n = 257;
            std::vector<uint32_t> src32(n), dst32(n, 0xDEADBEEF);
            std::vector<uint16_t> src16(n), dst16(n, 0xBEEF);
            for (int i = 0; i < n; ++i) {
                src32[i] = randomPixel(rng, from);
                // Formats of 2 bytes use only the low 16 bits, so the cut loses nothing, and the
                // reference can work on src32 for both widths.
                src16[i] = static_cast<uint16_t>(src32[i]);
            }
            const bool wide = kLayouts[from].bytes == 4, wideOut = kLayouts[to].bytes == 4;
            TScSpanConverter span = tscGetSpanConverter(from, to);
            // The count is in pixels, not bytes. The buffers are chosen by pixel size, since the
            // span converter takes untyped pointers.
            span(wide ? static_cast<const void*>(src32.data()) : src16.data(),
                 wideOut ? static_cast<void*>(dst32.data()) : dst16.data(), n - 1);
            for (int i = 0; i < n - 1; ++i) {
                const uint32_t expected = referenceConvert(src32[i], from, to);
                ASSERT_EQ(tscConvertPixel(src32[i], from, to), expected)
                    << from << "->" << to << " 0x" << std::hex << src32[i];
                ASSERT_EQ(wideOut ? dst32[i] : dst16[i], expected) << "span " << from << "->" << to;
            }
            // The count bounds the run.
            EXPECT_EQ(wideOut ? dst32[n - 1] : dst16[n - 1], wideOut ? 0xDEADBEEFu : 0xBEEFu);
            span(src32.data(), dst32.data(), 0);
            // No result is compared here; the calls just have to return. Taken as unsigned, -5
            // would be a run of over four billion pixels.
            span(src32.data(), dst32.data(), -5);
        }
}

TEST(TScPixelFormat, RoundTripsThroughArgb8888) {
    // Every 16-bit layout survives a trip through 8-8-8-8 and back.
    const int formats16[] = {1, 3, 8, 9};
    for (int f : formats16)
        for (uint32_t v = 0; v < 0x10000; ++v) {
            // Bit 5 belongs to no channel in format 8 and cannot come back from 8-bit channels.
            if (f == 8 && (v & 0x20))
                continue;
            ASSERT_EQ(tscConvertPixel(tscConvertPixel(v, f, 4), 4, f), v) << f << " " << v;
        }
    std::mt19937 rng(99);
    for (int i = 0; i < 10000; ++i) {
        const uint32_t v = rng() | 0xFF000000u;  // opaque: premultiplying changes nothing
        ASSERT_EQ(tscConvertPixel(tscConvertPixel(v, 4, 10), 10, 4), v);
        const uint32_t x = rng() & 0x00FFFFFF;
        ASSERT_EQ(tscConvertPixel(tscConvertPixel(x, 2, 4), 4, 2), x);
        const uint32_t s = randomPixel(rng, 6);
        // Formats 6 and 3 have the same channel widths in other positions, so nothing is lost
        // either way.
        ASSERT_EQ(tscConvertPixel(tscConvertPixel(s, 6, 3), 3, 6), s);
    }
    // Premultiplying then un-premultiplying loses at most what alpha's precision allows.
    for (uint32_t a = 1; a < 256; ++a)
        for (uint32_t c = 0; c < 256; c += 5) {
            const uint32_t v = a << 24 | c << 16 | c << 8 | c;
            const uint32_t back = tscConvertPixel(tscConvertPixel(v, 4, 10), 10, 4);
            const int diff = int(back >> 16 & 255) - int(c);
            // The allowance shrinks as alpha grows: 257 for a = 1, which accepts any result, 3 for
            // a = 128 and 2 for a = 255. The three colours are equal, so red stands for all of
            // them.
            ASSERT_LE(std::abs(diff), int(256 / a) + 1) << a << " " << c;
        }
}
