/*
 * Checks locking, blits, fills and lines of the memory surface, partly against fixed pixel values
 * and partly against slow models worked out here pixel by pixel. The helpers read and write pixels
 * straight in the block, so expected images do not depend on the drawing code under test. In the
 * random blit test a destination and a byte copy of it start equal; the surface draws on one,
 * referenceBlit on the other, and both must end up the same. The models still use the engine's
 * pixel conversion, format selection and opacity scaling, so mistakes in those need tests of their
 * own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/graphics/pixels/TScMemorySurface.h"
#include "tests/engine/graphics/BlendReference.h"

namespace {

typedef std::unique_ptr<TScMemorySurface> Surface;

Surface make(int w, int h, int format) {
    return Surface(TScMemorySurface::create(w, h, format));
}

// Counts only the one-byte index of a palette pixel; the 512 bytes of palette in front of the
// indices are not included, so block sizes for that format need them added.
uint32_t bytesOf(int format) {
    return format == PF_PALETTE8 ? 1 : tscBytesPerPixel(format);
}

// Rows follow each other without padding, so (x, y) is element y * width + x. A palette surface
// begins with 256 two-byte colours, hence the step of 512 bytes, and the value returned for it is
// an index, not a colour. Coordinates are not range-checked.
uint32_t getPixel(const TScMemorySurface& s, int x, int y) {
    const uint8_t* base = s.getPixels() + (s.getPixelFormat() == PF_PALETTE8 ? 512 : 0);
    const size_t i = size_t(y) * s.getWidth() + x;
    switch (bytesOf(s.getPixelFormat())) {
        case 1:
            return base[i];
        case 2:
            return reinterpret_cast<const uint16_t*>(base)[i];
        default:
            return reinterpret_cast<const uint32_t*>(base)[i];
    }
}
// Uses the same addressing as getPixel. The value is stored raw and cut to the pixel size, so
// callers must already have it in the surface's own format.
void setPixel(TScMemorySurface& s, int x, int y, uint32_t v) {
    uint8_t* base = s.getPixels() + (s.getPixelFormat() == PF_PALETTE8 ? 512 : 0);
    const size_t i = size_t(y) * s.getWidth() + x;
    switch (bytesOf(s.getPixelFormat())) {
        case 1:
            base[i] = uint8_t(v);
            break;
        case 2:
            reinterpret_cast<uint16_t*>(base)[i] = uint16_t(v);
            break;
        default:
            reinterpret_cast<uint32_t*>(base)[i] = v;
            break;
    }
}
// Collects the whole surface row by row, so comparing two results also covers the pixels that a
// draw should have left alone.
std::vector<uint32_t> pixelsOf(const TScMemorySurface& s) {
    std::vector<uint32_t> v;
    for (int y = 0; y < s.getHeight(); ++y)
        for (int x = 0; x < s.getWidth(); ++x) v.push_back(getPixel(s, x, y));
    return v;
}

uint32_t randomValid(std::mt19937& rng, int format) {
    switch (format) {
        case PF_RGB555_16:
            // Bit 5 lies between green and blue in this layout and belongs to no channel, so the
            // mask keeps it 0.
            return rng() & 0xFFDF;
        case PF_RGB565:
            return rng() & 0xFFFF;
        case PF_ARGB1555:
            return rng() & 0xFFFF;
        case PF_PALETTE8:
            return rng() & 0xFF;
        case PF_XRGB8888:
            return rng() & 0x00FFFFFF;
        case PF_ARGB8888_PREMULTIPLIED: {
            const uint32_t a = rng() & 255;
            // The modulo by a + 1 keeps each colour at or below alpha, which premultiplied pixels
            // require; with a = 0 the only possible colour is 0.
            return a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | (rng() % (a + 1));
        }
        default:
            return rng();
    }
}

void fillRandom(std::mt19937& rng, TScMemorySurface& s) {
    if (s.getPixelFormat() == PF_PALETTE8) {
        // Palette entries are 16-bit colours in the format 8 layout, so they get the same mask
        // with bit 5 clear. All 256 are filled because the random indices below can name any of
        // them.
        uint16_t* pal = reinterpret_cast<uint16_t*>(s.getPixels());
        for (int i = 0; i < 256; ++i) pal[i] = uint16_t(rng() & 0xFFDF);
    }
    for (int y = 0; y < s.getHeight(); ++y)
        for (int x = 0; x < s.getWidth(); ++x) setPixel(s, x, y, randomValid(rng, s.getPixelFormat()));
}

// Straightforward model of a blit: each destination pixel of the blit area maps back to an
// output pixel of the clipped, rotated and mirrored source rectangle.
void referenceBlit(const TScMemorySurface& src, TScMemorySurface& dst, int x, int y, const TScRectangle& rect,
                   int w, int h, int mode, int opacity, uint32_t flags) {
    // Clips the rectangle to the source. For (-1, -1, 3, 2) on a 3 x 2 source, r0 and c0 become 0,
    // rows is 1 and cols is 2. The destination position is not moved to make up for the part cut
    // off.
    const int r0 = std::max(rect.y, 0), c0 = std::max(rect.x, 0);
    const int rows = std::min(rect.y + rect.height, src.getHeight()) - r0;
    const int cols = std::min(rect.x + rect.width, src.getWidth()) - c0;
    if (rect.width <= 0 || rect.height <= 0 || rows <= 0 || cols <= 0 || w <= 0 || h <= 0)
        return;
    // Bits 2 and 3 of the flags hold the number of quarter turns, bits 0 and 1 the horizontal and
    // vertical mirror.
    const uint32_t rot = flags >> 2 & 3;
    uint32_t mirror = flags & 3;
    // A half turn equals mirroring both axes, so it is folded into the mirror bits. Only the odd
    // quarter turn is left to handle; three turns become one turn plus both mirrors.
    if (rot & 2)
        mirror ^= 3;
    const bool turned = rot & 1;
    const int outCols = turned ? rows : cols, outRows = turned ? cols : rows;
    const bool native = src.getPixelFormat() == 8 && dst.getPixelFormat() == 8;
    // The native unscaled path draws the clipped rectangle at its natural size.
    if (native && w == rect.width && h == rect.height) {
        w = outCols;
        h = outRows;
    }
    // Source steps in 16.16 fixed point: 2 pixels drawn 4 wide give 32768, so i = 0 to 3 read
    // pixels 0, 0, 1, 1. Rounding the step down keeps the index below outCols, and 64 bits keep
    // the products from overflowing.
    const int64_t sx = int64_t(outCols) * 65536 / w, sy = int64_t(outRows) * 65536 / h;
    // A palette source is blended by its looked-up colours, so from here on it counts as format 8.
    const int readFormat = src.getPixelFormat() == PF_PALETTE8 ? 8 : src.getPixelFormat();
    int32_t sw = 0, dw = 0;
    tscSelectBlendFormats(readFormat, dst.getPixelFormat(), sw, dw);
    // The surface keeps its colour key in format 2. Converting it once to the format being read
    // allows an exact comparison per pixel.
    const uint32_t key = tscConvertPixel(src.getColourKey(), 2, readFormat);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int dx = x + i, dy = y + j;
            // Clipping at the destination skips pixels but does not change the steps, so the
            // visible part looks the same as in a larger destination.
            if (dx < 0 || dy < 0 || dx >= dst.getWidth() || dy >= dst.getHeight())
                continue;
            // Mirroring is applied to output coordinates, before the turn is undone below.
            // Swapping the two would mirror the wrong axis for quarter turns.
            int oi = int((i * sx) >> 16), oj = int((j * sy) >> 16);
            if (mirror & 1)
                oi = outCols - 1 - oi;
            if (mirror & 2)
                oj = outRows - 1 - oj;
            // Undoes the quarter turn: output rows run through source columns from right to left,
            // and output columns through source rows from the top. For a whole 3 x 2 source,
            // output (1, 0) reads column 2 of row 1.
            const int scol = turned ? c0 + cols - 1 - oj : c0 + oi;
            const int srow = turned ? r0 + oi : r0 + oj;
            uint32_t p = getPixel(src, scol, srow);
            if (src.getPixelFormat() == PF_PALETTE8)
                p = reinterpret_cast<const uint16_t*>(src.getPixels())[p];
            // For palettes p is already the colour, so different indices with the same colour are
            // all skipped by the key.
            if (src.isColourKeyEnabled() && p == key)
                continue;
            const uint32_t d = getPixel(dst, dx, dy);
            uint32_t out;
            // If both surfaces are format 8, or the selected source blend format is 8, the blend
            // is done on 16-bit values with the opacity reduced by tscScaleOpacity32.
            if (native || sw == 8) {
                out =
                    ref::blend16(mode < 0 || mode > 8 ? 0 : mode, tscConvertPixel(d, dst.getPixelFormat(), 8),
                                 tscConvertPixel(p, readFormat, 8), uint32_t(tscScaleOpacity32(opacity)));
                if (!native)
                    out = tscConvertPixel(out, 8, dst.getPixelFormat());
                // In the native case a mode outside 1 to 8 is a plain copy, so the source value is
                // taken as it is and the blend result is dropped.
                if (native && (mode < 1 || mode > 8))
                    out = p;
            } else {
                // Here the opacity scale depends on both blend formats and the mode, so it can
                // only be worked out after tscSelectBlendFormats has set sw and dw.
                const uint32_t c = uint32_t(tscScaleBlendOpacity(sw, dw, mode, opacity));
                out = ref::blend32(mode, dw == 2, tscConvertPixel(p, readFormat, sw),
                                   tscConvertPixel(d, dst.getPixelFormat(), dw), c);
                out = tscConvertPixel(out, dw, dst.getPixelFormat());
            }
            setPixel(dst, dx, dy, out);
        }
}

// Line coordinates are written as raw 16.16 values: 1 << 16 is one pixel and 0x8000 half a pixel.
TScFixed fx(int32_t raw) {
    return TScFixed::fromRaw(raw);
}

}  // namespace

TEST(TScMemorySurface, CreationAndLockProtocol) {
    // Refused requests: a negative width, a format number past the last one, and a size of
    // 40,000,000,000 bytes, which does not fit in 32 bits.
    EXPECT_EQ(TScMemorySurface::create(-1, 4, 8), nullptr);
    EXPECT_EQ(TScMemorySurface::create(4, 4, 11), nullptr);
    EXPECT_EQ(TScMemorySurface::create(100000, 100000, 4), nullptr);
    // Format 0 asks for the default, which is PF_RGB555_16.
    std::unique_ptr<TScSurface> deflt(TScSurface::create(3, 2, 0));
    ASSERT_TRUE(deflt);
    EXPECT_EQ(deflt->getPixelFormat(), PF_RGB555_16);
    EXPECT_EQ(deflt->getColourKey(), 0u);

    Surface s = make(5, 3, PF_RGB555_16);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) setPixel(*s, x, y, 0x07C0);  // green 31
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(s->unlock(), -1);
    // The return value is the pitch in the requested format, 5 pixels of 4 bytes, and not that of
    // the surface itself. Zero means failure.
    EXPECT_EQ(s->lock(&p, PF_ARGB8888, 0), 20);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s->getLockedFormat(), PF_ARGB8888);
    // Green 31 widens to 255 and alpha is filled in as opaque. The red written to the next pixel
    // must then come back through unlock as 0xF800.
    EXPECT_EQ(static_cast<uint32_t*>(p)[0], 0xFF00FF00u);
    static_cast<uint32_t*>(p)[1] = 0xFFFF0000;
    void* q = nullptr;
    EXPECT_EQ(s->lock(&q, 0, 0), 0);  // locks do not nest
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(s->unlock(), 0);
    EXPECT_EQ(getPixel(*s, 1, 0), 0xF800u);
    EXPECT_EQ(s->getLockedFormat(), -1);

    // A read-only lock in another format discards writes.
    EXPECT_EQ(s->lock(&p, PF_XRGB8888, TSC_LOCK_READ_ONLY), 20);
    EXPECT_TRUE(s->getFlags() & TSC_SURFACE_LOCKED_READ_ONLY);
    static_cast<uint32_t*>(p)[2] = 0x00FF0000;
    s->unlock();
    EXPECT_FALSE(s->getFlags() & TSC_SURFACE_LOCKED_READ_ONLY);
    EXPECT_EQ(getPixel(*s, 2, 0), 0x07C0u);

    // Own format: the pixel block itself, pitch in own bytes.
    EXPECT_EQ(s->lock(&p, 0, TSC_LOCK_DISCARD), 10);
    EXPECT_EQ(p, s->getPixels());
    EXPECT_EQ(s->getLockedFormat(), 0);
    s->unlock();

    // Failing locks leave the surface unlocked.
    EXPECT_EQ(s->lock(&p, PF_PALETTE8, 0), 0);
    EXPECT_EQ(s->getLockedFormat(), -1);
    Surface pal = make(4, 4, PF_PALETTE8);
    // A palette surface refuses a lock in another format but accepts its own, with a pitch of 4
    // one-byte indices.
    EXPECT_EQ(pal->lock(&p, PF_RGB555_16, 0), 0);
    EXPECT_EQ(pal->lock(&p, 0, 0), 4);
    pal->unlock();
    s->setFlags(TSC_SURFACE_NO_LOCK);
    EXPECT_EQ(s->lock(&p, 0, 0), 0);
    // Equality, not a bit test, shows that the refused lock left no lock bits behind.
    EXPECT_EQ(s->getFlags(), TSC_SURFACE_NO_LOCK);
}

TEST(TScMemorySurface, BlitsMatchReference) {
    std::mt19937 rng(124);
    // Format numbers of source and destination. The 8 to 8 pair is listed three times to give the
    // native path more random draws, and 7 is the palette format.
    struct Pair {
        int src, dst;
    } pairs[] = {{8, 8}, {8, 8}, {8, 8}, {2, 2}, {10, 2},  {4, 10}, {8, 4},
                 {1, 1}, {7, 8}, {7, 2}, {2, 3}, {10, 10}, {8, 1}};
    for (const Pair& pr : pairs) {
        int changed = 0;
        for (int iter = 0; iter < 300; ++iter) {
            const int sw = 1 + int(rng() % 9), sh = 1 + int(rng() % 9);
            const int dw = 1 + int(rng() % 12), dh = 1 + int(rng() % 12);
            Surface src = make(sw, sh, pr.src), dst = make(dw, dh, pr.dst), expected = make(dw, dh, pr.dst);
            fillRandom(rng, *src);
            fillRandom(rng, *dst);
            // Both destinations must start with the same pixels, since blends read them. No
            // destination here is a palette surface, so width x height x pixel size is the whole
            // block.
            std::memcpy(expected->getPixels(), dst->getPixels(), size_t(dw) * dh * bytesOf(pr.dst));
            // Key one source colour that occurs.
            const bool keyed = rng() & 1;
            if (pr.src != PF_PALETTE8) {
                src->setColourKey(tscConvertPixel(getPixel(*src, 0, 0), pr.src, 2));
                // Only keys that survive the round trip can match.
                if (tscConvertPixel(src->getColourKey(), 2, pr.src) != getPixel(*src, 0, 0))
                    src->setColourKey(0x123456);
            } else {
                // The key of a palette source is a colour, so it is taken from the entry that the
                // first index points to, not from the index.
                const uint16_t entry = reinterpret_cast<uint16_t*>(src->getPixels())[getPixel(*src, 0, 0)];
                src->setColourKey(tscConvertPixel(entry, 8, 2));
            }
            src->enableColourKey(keyed);
            TScRectangle rect;
            // Mostly overlapping rectangles and positions, with some empty and far-off ones.
            rect.set(int(rng() % (sw + 1)) - 1, int(rng() % (sh + 1)) - 1,
                     rng() % 10 ? 1 + int(rng() % (sw + 2)) : -int(rng() % 2),
                     rng() % 10 ? 1 + int(rng() % (sh + 2)) : -int(rng() % 2));
            const bool scaled = rng() % 3 == 0;
            // Scaled sizes run from -1 to 18, so empty and negative targets are included. Unscaled
            // draws pass the rectangle's own size, which selects the native unscaled path for 8 to
            // 8.
            const int w = scaled ? int(rng() % 20) - 1 : rect.width,
                      h = scaled ? int(rng() % 20) - 1 : rect.height;
            // Positions run from -2 to the destination's width or height, the last being just
            // outside.
            const int x = int(rng() % (dw + 3)) - 2, y = int(rng() % (dh + 3)) - 2;
            // Mode 9 lies past the last blend mode and tests the fallback for unknown modes.
            const int mode = int(rng() % 10), opacity = int(rng() % 256);
            const uint32_t flags = rng() & 15;
            dst->blit(src.get(), x, y, rect, w, h, TScBlendMode(mode), opacity, flags);
            const auto before = pixelsOf(*expected);
            referenceBlit(*src, *expected, x, y, rect, w, h, mode, opacity, flags);
            // Counts draws that altered the expected image. Without the minimum below, the test
            // could pass on blits that were nearly all clipped or keyed away.
            changed += pixelsOf(*expected) != before;
            ASSERT_EQ(pixelsOf(*dst), pixelsOf(*expected))
                << pr.src << "->" << pr.dst << " iter " << iter << " rect " << rect.x << "," << rect.y << " "
                << rect.width << "x" << rect.height << " at " << x << "," << y << " size " << w << "x" << h
                << " mode " << mode << " flags " << flags << " keyed " << keyed;
        }
        EXPECT_GT(changed, 100) << "too few draws exercised for " << pr.src << "->" << pr.dst;
    }
}

TEST(TScMemorySurface, BlitEdgeCases) {
    // Rotation 90 of a 3 x 2 source: 2 wide, 3 high, top-left = source top-right.
    Surface src = make(3, 2, 8), dst = make(4, 4, 8);
    const uint16_t a = 0x0001, b = 0x0002, c = 0x0003, d = 0x0004, e = 0x0005, f = 0x0006;
    const uint16_t vals[6] = {a, b, c, d, e, f};
    std::memcpy(src->getPixels(), vals, sizeof vals);
    dst->clear(0xFF000000);
    dst->blitAt(src.get(), 0, 0, TSC_BLIT_ROTATE_90);
    // Indexed as row, then column. The source rows are a b c and d e f, so its right column c f
    // becomes the top row.
    const uint32_t expected[3][2] = {{c, f}, {b, e}, {a, d}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(getPixel(*dst, x, y), expected[y][x]) << x << "," << y;
    EXPECT_EQ(getPixel(*dst, 2, 0), 0u);

    // Self-blit and blits while locked draw nothing.
    Surface s = make(4, 4, 8);
    s->clear(0xFFFFFFFF);
    s->blitAt(s.get(), 1, 1, BLEND_INVMULTIPLY, 0);
    EXPECT_EQ(getPixel(*s, 2, 2), 0xFFDFu);
    void* p;
    // While the source is locked the blit has to leave the destination at 0, although the first
    // source pixel is 1.
    src->lock(&p, 0, 0);
    dst->clear(0xFF000000);
    dst->blitAll(src.get());
    EXPECT_EQ(getPixel(*dst, 0, 0), 0u);
    src->unlock();

    // A rectangle partly left of and above the source is cut and drawn at (x, y).
    TScRectangle r;
    // Only columns 0 and 1 of row 0 remain after the cut, so a and b land at x = 0 and 1 instead
    // of being shifted by the missing part.
    r.set(-1, -1, 3, 2);
    dst->clear(0xFF000000);
    dst->blitRect(src.get(), 0, 0, r);
    EXPECT_EQ(getPixel(*dst, 0, 0), a);
    EXPECT_EQ(getPixel(*dst, 1, 0), b);
    EXPECT_EQ(getPixel(*dst, 2, 0), 0u);

    // 2x enlargement: p0 p0 p1 p1.
    dst->clear(0xFF000000);
    r.set(0, 0, 2, 1);
    dst->blitRectScaled(src.get(), 0, 0, r, 4, 1);
    EXPECT_EQ(pixelsOf(*dst)[0], a);
    EXPECT_EQ(pixelsOf(*dst)[1], a);
    EXPECT_EQ(pixelsOf(*dst)[2], b);
    EXPECT_EQ(pixelsOf(*dst)[3], b);

    // Scaled to width: 10 x 4 at width 5 is 5 x 2, whatever the rectangle.
    Surface wide = make(10, 4, 8), big = make(12, 12, 8);
    wide->clear(0xFFFFFFFF);
    big->clear(0xFF000000);
    r.set(0, 0, 3, 3);
    big->blitRectScaledToWidth(wide.get(), 0, 0, r, 5);
    int drawn = 0;
    for (uint32_t v : pixelsOf(*big)) drawn += v != 0;
    EXPECT_EQ(drawn, 10);
    // The last pixel of the 5 x 2 area is set and the first one below it is not, which fixes the
    // place as well as the count.
    EXPECT_EQ(getPixel(*big, 4, 1), 0xFFDFu);
    EXPECT_EQ(getPixel(*big, 0, 2), 0u);

    // The generic path draws nothing for a clipped-away source rectangle.
    Surface s32 = make(4, 4, PF_XRGB8888), d32 = make(6, 6, PF_XRGB8888);
    s32->clear(0xFFFFFFFF);
    d32->clear(0xFF000000);
    // No turn, one quarter turn, and all mirror and turn bits together, because a turn swaps which
    // side of the clipped rectangle is empty.
    for (uint32_t flags : {0u, 4u, 15u}) {
        // The rectangle ends at column 0, since -5 + 5 = 0, so no columns are left. The second one
        // does the same with rows.
        r.set(-5, 0, 5, 2);
        d32->blit(s32.get(), 0, 0, r, 3, 3, BLEND_COPY, 0, flags);
        r.set(0, -3, 2, 3);
        d32->blit(s32.get(), 0, 0, r, 3, 3, BLEND_COPY, 0, flags);
    }
    for (uint32_t v : pixelsOf(*d32)) EXPECT_EQ(v, 0u);
}

TEST(TScMemorySurface, FillsAndClears) {
    // The 32-level weight by multiply equals floor(A x 32 / 255) for every alpha.
    Surface s = make(1, 1, 8);
    for (uint32_t A = 0; A < 256; ++A) {
        // Starting from black leaves only the weighted fill colour in the result.
        setPixel(*s, 0, 0, 0);
        s->fillRect(0, 0, 1, 1, A << 24 | 0xF8F8F8);  // colour 31 per 5-bit channel
        const uint32_t w = A * 32 / 255;
        // Green is weighted as a 6-bit value, and dividing by 64 instead of 32 brings it back to 5
        // bits. For A = 128 the weight is 16 and all channels become 15.
        const uint32_t rb = (31 * w) / 32, g = (63 * w) / 64;
        ASSERT_EQ(getPixel(*s, 0, 0), (A == 255 ? 0xFFDFu : (rb << 11 | g << 6 | rb))) << A;
    }

    std::mt19937 rng(5);
    for (int format : {8, 2, 10, 4, 1, 3}) {
        Surface t = make(7, 5, format), e = make(7, 5, format);
        fillRandom(rng, *t);
        std::memcpy(e->getPixels(), t->getPixels(), 35 * bytesOf(format));
        const uint32_t colour = rng();
        // Clipped to columns 0 to 2 and rows 3 to 4, the area the loops below repeat on the
        // expected surface. Comparing whole surfaces also shows writes outside it.
        t->fillRect(-2, 3, 5, 9, colour);
        for (int y = 3; y < 5; ++y)
            for (int x = 0; x < 3; ++x) {
                const uint32_t d = getPixel(*e, x, y), A = colour >> 24;
                uint32_t v;
                if (A == 255) {
                    v = tscConvertPixel(colour, 4, format);
                } else if (bytesOf(format) == 2) {
                    // The destination's 5-bit green is widened to 6 bits by repeating its top bit,
                    // so 31 becomes 63 and 16 becomes 33. Formats 1, 3 and 8 all go through this
                    // branch with fields at bits 11, 6 and 0.
                    const uint32_t w = A * 32 / 255, dg = d >> 6 & 31;
                    v = (((d >> 11 & 31) * (32 - w) + (colour >> 19 & 31) * w) / 32) << 11 |
                        ((((dg << 1) | (dg >> 4)) * (32 - w) + (colour >> 10 & 63) * w) / 64) << 6 |
                        ((d & 31) * (32 - w) + (colour >> 3 & 31) * w) / 32;
                } else if (format == 4) {
                    // Format 4 has its own alpha, so the result alpha is worked out first and the
                    // colours are scaled by it. A result alpha of 0 sets both factors to 0 and
                    // avoids a division by zero.
                    const uint32_t Da = d >> 24, outA = 255 - ref::r(255 - Da, 255 - A);
                    const uint32_t k = outA ? 65025 / outA : 0,
                                   wt = outA ? ref::r(k, ref::r(Da, 255 - A)) : 0;
                    v = outA << 24;
                    for (int sh = 0; sh < 24; sh += 8)
                        v |= std::min<uint32_t>(
                                 255, ref::r(d >> sh & 255, wt) + ref::r(ref::r(colour >> sh & 255, A), k))
                             << sh;
                } else {
                    // Formats 2 and 10 keep the destination's top byte; only the three colour
                    // bytes are blended.
                    v = d & 0xFF000000;
                    for (int sh = 0; sh < 24; sh += 8)
                        v |= (ref::r(colour >> sh & 255, A) + ref::r(d >> sh & 255, 255 - A)) << sh;
                }
                setPixel(*e, x, y, v);
            }
        EXPECT_EQ(pixelsOf(*t), pixelsOf(*e)) << format;
        t->clear(0xFF336699);
        for (uint32_t v : pixelsOf(*t)) EXPECT_EQ(v, tscConvertPixel(0xFF336699, 4, format));
    }
    // Alpha 0 leaves 16-bit pixels unchanged; palettes are never filled.
    Surface u = make(3, 3, 8);
    u->clear(0xFF123456);
    const auto before = pixelsOf(*u);
    u->fillRect(0, 0, 3, 3, 0x00FFFFFF);
    EXPECT_EQ(pixelsOf(*u), before);
    Surface pal = make(2, 2, PF_PALETTE8);
    // 512 bytes of palette plus 4 indices. Zeroed first, so any index changed by the fill or the
    // clear would show.
    std::memset(pal->getPixels(), 0, 512 + 4);
    pal->fillRect(0, 0, 2, 2, 0xFFFFFFFF);
    pal->clear(0xFFFFFFFF);
    for (uint32_t v : pixelsOf(*pal)) EXPECT_EQ(v, 0u);
}

TEST(TScMemorySurface, Lines) {
    Surface s = make(8, 8, 8), e = make(8, 8, 8);
    s->clear(0xFF000000);
    e->clear(0xFF000000);
    // Drawn upwards from row 7 to row 2. Both ends belong to the line, so it equals a fill of 6
    // rows.
    s->drawLine(fx(3 << 16), fx(7 << 16), fx(3 << 16), fx(2 << 16), 0xFFFFFFFF);
    e->fillRect(3, 2, 1, 6, 0xFFFFFFFF);
    EXPECT_EQ(pixelsOf(*s), pixelsOf(*e));

    // Classic Bresenham from (0,0) to (4,2), then clipped lines stay inside.
    s->clear(0xFF000000);
    s->drawLine(fx(0), fx(0), fx(4 << 16), fx(2 << 16), 0xFFFFFFFF);
    const int on[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}};
    int count = 0;
    for (uint32_t v : pixelsOf(*s)) count += v != 0;
    // Five lit pixels in total and the five listed ones lit means that no others are.
    EXPECT_EQ(count, 5);
    for (auto& xy : on) EXPECT_EQ(getPixel(*s, xy[0], xy[1]), 0xFFDFu);
    s->clear(0xFF000000);
    // The line passes through (0, 0) with slope one half and so crosses all 8 columns. Negative
    // values are multiplied because shifting them left is undefined before C++20.
    s->drawLine(fx(-20 * 65536), fx(-10 * 65536), fx(30 << 16), fx(15 << 16),
                0xFFFFFFFF);                                                        // through the surface
    s->drawLine(fx(20 << 16), fx(1 << 16), fx(30 << 16), fx(5 << 16), 0xFFFFFFFF);  // wholly right of it
    count = 0;
    for (uint32_t v : pixelsOf(*s)) count += v != 0;
    EXPECT_GE(count, 7);

    // On format 4 a blended vertical line composites (alpha grows); a diagonal keeps alpha.
    Surface f4 = make(4, 4, 4);
    f4->clear(0x40000000);
    f4->drawLine(fx(1 << 16), fx(0), fx(1 << 16), fx(3 << 16), 0x80FFFFFF);
    EXPECT_GT(getPixel(*f4, 1, 1) >> 24, 0x40u);
    // The vertical line stayed in column 1, so pixel (0, 0) still has its cleared alpha of 0x40
    // when the diagonal starts there.
    f4->drawLine(fx(0), fx(0), fx(3 << 16), fx(2 << 16), 0x80FFFFFF);
    EXPECT_EQ(getPixel(*f4, 0, 0) >> 24, 0x40u);
}

TEST(TScMemorySurface, AntialiasedLinesStayInside) {
    // Lines along and beyond the right and bottom edges; the pixel block is exact, so the
    // sanitizer build sees any write past it, and the wrap-around column must stay untouched.
    const int W = 9, H = 7;
    // Start x, y and end x, y as raw 16.16 values. The fractions matter: 0x8000 starts between two
    // rows, and 0x100 is 1/256 pixel left of the last column, so a pair of pixels would straddle
    // the edge.
    const int32_t lines[][4] = {
        {0, (H - 1) << 16, (W - 1) << 16, (H - 1) << 16},
        {(W - 1) << 16, 0, (W - 1) << 16, (H - 1) << 16},
        {0, 0, (W + 3) << 16, (H + 5) << 16},
        {(W - 1) << 16, 0x8000, (W - 3) << 16, (H - 1) << 16},
        {0x18000, (H - 1) * 65536 + 0x7000, (W - 1) << 16, (H - 2) << 16},
        {(W - 1) * 65536 - 0x100, 0x10000, (W - 1) * 65536 - 0x100, 0x58000},
        {-3 * 65536, 2 << 16, (W + 2) << 16, (H - 1) << 16},
    };
    for (auto& l : lines) {
        Surface s = make(W, H, 8);
        s->clear(0xFF000000);
        s->drawLineAntialiased(fx(l[0]), fx(l[1]), fx(l[2]), fx(l[3]), 0xFFFFFFFF);
        int lit = 0;
        for (uint32_t v : pixelsOf(*s)) lit += v != 0;
        EXPECT_GT(lit, 1) << l[0] << "," << l[1];
        // Only for lines that stay near the right edge. One pixel past the end of a row is the
        // first pixel of the next, so an overrun there stays inside the block and shows up only in
        // column 0.
        if (l[0] >= (W - 2) << 16 && l[2] >= (W - 3) << 16) {
            for (int y = 0; y < H; ++y) EXPECT_EQ(getPixel(*s, 0, y), 0u) << "wrapped into column 0";
        }
    }
    // A horizontal line on a row boundary puts full weight on that row only.
    Surface s = make(W, H, 8);
    s->clear(0xFF000000);
    s->drawLineAntialiased(fx(1 << 16), fx(3 << 16), fx(6 << 16), fx(3 << 16), 0xFFFFFFFF);
    EXPECT_EQ(getPixel(*s, 3, 3), 0xFFDFu);
    EXPECT_EQ(getPixel(*s, 3, 4), 0u);
    EXPECT_EQ(getPixel(*s, 3, 2), 0u);
    // Half alpha: pair weights never exceed 16 of 32.
    s->clear(0xFF000000);
    s->drawLineAntialiased(fx(1 << 16), fx(0x18000), fx(6 << 16), fx(0x48000), 0x80FFFFFF);
    // The top 5 bits are red. Alpha 0x80 gives a weight of 128 x 32 / 255 = 16, so white on black
    // cannot get brighter than this.
    for (uint32_t v : pixelsOf(*s)) EXPECT_LE(v >> 11, 16u);
    // Other formats are not drawn on.
    Surface t = make(W, H, 2);
    t->clear(0xFF000000);
    t->drawLineAntialiased(fx(0), fx(0), fx(5 << 16), fx(5 << 16), 0xFFFFFFFF);
    for (uint32_t v : pixelsOf(*t)) EXPECT_EQ(v, 0u);
}

// Coordinates and sizes at the ends of the integer range neither overflow (the sanitizer build
// checks) nor write outside: the destinations' pixel blocks carry a guard zone behind them.
TEST(TScMemorySurface, ExtremeArgumentsStayInside) {
    const int32_t big = INT32_MAX, small = INT32_MIN;
    // The integer limits and their neighbours, where adding a size to a position would overflow,
    // mixed with small values that do draw. The count of 10 is repeated in pick below.
    const int32_t values[] = {small, small + 1, -70000, -1, 0, 1, 3, 70000, big - 1, big};
    const size_t guard = 64;
    uint8_t* block8 = new uint8_t[6 * 5 * 2 + guard];
    uint8_t* block32 = new uint8_t[6 * 5 * 4 + guard];
    // The pixels take 60 and 120 bytes; the 64 bytes after them hold a pattern that is compared at
    // the end.
    std::memset(block8 + 60, 0xA5, guard);
    std::memset(block32 + 120, 0xA5, guard);
    Surface d8(TScMemorySurface::create(6, 5, 8, block8)), d32(TScMemorySurface::create(6, 5, 4, block32));
    Surface s8 = make(5, 4, 8), s32 = make(5, 4, 2);
    std::mt19937 rng(8);
    fillRandom(rng, *s8);
    fillRandom(rng, *s32);
    s8->enableColourKey(true);
    for (int i = 0; i < 4000; ++i) {
        auto pick = [&] { return values[rng() % 10]; };
        TScRectangle r;
        r.set(pick(), pick(), pick(), pick());
        const int32_t x = pick(), y = pick(), w = pick(), h = pick();
        const uint32_t flags = rng() & 15;
        d8->blit(s8.get(), x, y, r, w, h, BLEND_ALPHA, 200, flags);
        // Passing the rectangle's own size takes the native unscaled path, which the random w and
        // h above would seldom reach.
        d8->blit(s8.get(), x, y, r, r.width, r.height, BLEND_ADD, 0, flags);
        d32->blit(s32.get(), x, y, r, w, h, BLEND_ALPHA, 200, flags);
        d8->fillRect(x, y, w, h, 0x80FFFFFF);
        d32->fillRect(x, y, w, h, 0xFFFFFFFF);
        // The sizes serve as end coordinates here, taken raw, so the limits reach the line
        // clipping directly.
        d8->drawLine(fx(x), fx(y), fx(w), fx(h), 0x80FFFFFF);
        d32->drawLine(fx(x), fx(y), fx(w), fx(h), 0xFFFFFFFF);
        d8->drawLineAntialiased(fx(x), fx(y), fx(w), fx(h), 0xC0FFFFFF);
    }
    for (size_t i = 0; i < guard; ++i) {
        ASSERT_EQ(block8[60 + i], 0xA5) << i;
        ASSERT_EQ(block32[120 + i], 0xA5) << i;
    }
}
