// Drawing of run-length sprites: a copy path and a blend path for PF_RGB555_16 destinations,
// and a general path through the working formats for every other format.

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/graphics/pixels/TScBlendKernels.h"
#include "engine/graphics/pixels/TScRleSprite.h"

namespace {

// The visible part of the sprite in its own columns and rows, plus the destination position of its
// top left corner. boxX and boxY may be negative; boxX + column is still a valid destination
// column for each column in [x0, x1).
struct Visible {
    int32_t x0, x1;  // sprite columns [x0, x1)
    int32_t y0, y1;  // sprite rows [y0, y1)
    int32_t boxX, boxY;
};

// Walks the visible runs of every visible row and hands the visible parts to the painter.
// Repeat runs get the remembered pixel: the last one of the literal run before, seen or not.
template <typename Painter>
void walk(const Visible& v, const uint32_t* rowTable, const uint16_t* runData, int32_t runLength,
          uint8_t* dest, int32_t pitch, Painter& paint) {
    const uint16_t* end = runData + runLength;
    for (int32_t r = v.y0; r < v.y1; ++r) {
        // Table entries are word indexes into runData, so one at or past runLength has no row to
        // read.
        if (rowTable[r] >= static_cast<uint32_t>(runLength))
            continue;  // damaged table
        const uint16_t* run = runData + rowTable[r];
        uint8_t* row = dest + static_cast<ptrdiff_t>(v.boxY + r) * pitch;
        // The remembered pixel starts afresh in each row, so a row can be decoded without the rows
        // above it. A repeat run before the first literal run would paint pixel 0 as opaque.
        uint16_t pixel = 0;
        uint32_t alpha = 32;
        int32_t col = 0;
        // Decoding may stop at the right edge with runs left over, because the next row starts
        // from its own table entry. A zero word ends the row.
        while (col < v.x1 && run < end && *run != 0) {
            const uint32_t type = *run >> 14;
            // Example: header 0x8005 is type 2 with count 5 and 5 words behind it; 0xC002 is type
            // 3 with count 2 and 4 words; 0x4003 is a repeat of 3 with none.
            const int32_t n = *run++ & 0x3FFF;
            const int32_t words = type == 2 ? n : type == 3 ? 2 * n : 0;
            // A literal run that claims more words than the stream still holds ends this row
            // before the painter reads them; later rows are still drawn.
            if (end - run < words)
                break;
            // Example: a run of 6 at column 4 with visible columns [6, 8) gives lo 6 and hi 8, so
            // 2 pixels are painted, starting at stored pixel 2. A run wholly left of x0 gives hi
            // <= lo and paints nothing.
            const int32_t lo = std::max(col, v.x0), hi = std::min(col + n, v.x1);
            const int32_t x = v.boxX + lo;
            if (type == 1) {
                if (hi > lo)
                    paint.repeat(pixel, alpha, row, x, hi - lo);
            } else if (type == 2) {
                if (hi > lo)
                    paint.opaque(run + (lo - col), row, x, hi - lo);
                // Taken from the end of the whole run, not of its visible part, since a repeat
                // that follows may be visible when this pixel is not.
                pixel = run[n - 1];
                alpha = 32;
            } else if (type == 3) {
                if (hi > lo)
                    paint.translucent(run + 2 * (lo - col), row, x, hi - lo);
                alpha = run[2 * n - 2];
                pixel = run[2 * n - 1];
            }
            run += words;
            col += n;
        }
    }
}

inline uint16_t* at16(uint8_t* row, int32_t x) {
    return reinterpret_cast<uint16_t*>(row) + x;
}

// A painter supplies opaque, translucent and repeat; walk calls them with the start of the
// destination row in bytes, a destination column and a count above 0. This one can copy stored
// pixels directly because they already have the destination's format.
struct CopyPainter {
    void opaque(const uint16_t* s, uint8_t* row, int32_t x, int32_t n) {
        std::memcpy(at16(row, x), s, static_cast<size_t>(n) * 2);
    }
    void translucent(const uint16_t* pairs, uint8_t* row, int32_t x, int32_t n) {
        uint16_t* d = at16(row, x);
        for (int32_t i = 0; i < n; ++i)
            d[i] = static_cast<uint16_t>(TScBlend16::alpha(d[i], pairs[2 * i + 1], pairs[2 * i]));
    }
    void repeat(uint16_t p, uint32_t a, uint8_t* row, int32_t x, int32_t n) {
        uint16_t* d = at16(row, x);
        // 32 marks a pixel remembered from an opaque run; stored alphas end at 31.
        if (a >= 32) {
            std::fill_n(d, n, p);
        } else {
            for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint16_t>(TScBlend16::alpha(d[i], p, a));
        }
    }
};

// Painter for the other modes on PF_RGB555_16. c is the overall opacity, with 32 as full strength;
// span takes opaque runs, pairs translucent runs and colour repeats.
struct Blend16Painter {
    TScBlendSpanFunction span;
    TScBlendPairSpanFunction pairs;
    TScBlendColourSpanFunction colour;
    int32_t c;
    void opaque(const uint16_t* s, uint8_t* row, int32_t x, int32_t n) { span(s, at16(row, x), c, n); }
    void translucent(const uint16_t* p, uint8_t* row, int32_t x, int32_t n) { pairs(p, at16(row, x), c, n); }
    void repeat(uint16_t p, uint32_t a, uint8_t* row, int32_t x, int32_t n) {
        // Pixel alpha and overall opacity merge into one factor: alpha 16 with c 16 gives 8, while
        // an opaque pixel (32) leaves c unchanged.
        colour(p, at16(row, x), static_cast<int32_t>((a * static_cast<uint32_t>(c)) >> 5), n);
    }
};

// Blends through working formats, with D as the destination's pixel word. Opaque pixels use f1
// with formats W1 and W2; translucent ones use f2 with a premultiplied source and W4. Each result
// is converted back before it is stored.
template <typename D>
struct GeneralPainter {
    TScBlendFunction f1, f2;
    int32_t c1, c2;
    TScPixelConverter toW1, toW2, fromW2, toW4, fromW4;

    static D* at(uint8_t* row, int32_t x) { return reinterpret_cast<D*>(row) + x; }
    D blendOpaque(uint16_t s, D d) const { return static_cast<D>(fromW2(f1(toW1(s), toW2(d), c1))); }
    D blendTranslucent(uint16_t s, uint32_t a, D d) const {
        // Alpha goes from 0-31 to 8 bits: 16 becomes 127 and 31 becomes 247.
        const uint32_t A = a * 255 >> 5;
        const uint32_t r = s >> 11 & 31, g = s >> 6 & 31, b = s & 31;
        // Repeating the top bits widens 5 bits to the full 8-bit range: 31 gives 255 and 16 gives
        // 132. Each colour is then scaled by A, as a premultiplied source requires.
        const uint32_t src = A << 24 | TScBlend32::r255((r << 3) | (r >> 2), A) << 16 |
                             TScBlend32::r255((g << 3) | (g >> 2), A) << 8 |
                             TScBlend32::r255((b << 3) | (b >> 2), A);
        return static_cast<D>(fromW4(f2(src, toW4(d), c2)));
    }
    void opaque(const uint16_t* s, uint8_t* row, int32_t x, int32_t n) {
        D* d = at(row, x);
        for (int32_t i = 0; i < n; ++i) d[i] = blendOpaque(s[i], d[i]);
    }
    void translucent(const uint16_t* p, uint8_t* row, int32_t x, int32_t n) {
        D* d = at(row, x);
        for (int32_t i = 0; i < n; ++i) d[i] = blendTranslucent(p[2 * i + 1], p[2 * i], d[i]);
    }
    void repeat(uint16_t p, uint32_t a, uint8_t* row, int32_t x, int32_t n) {
        D* d = at(row, x);
        for (int32_t i = 0; i < n; ++i) d[i] = a >= 32 ? blendOpaque(p, d[i]) : blendTranslucent(p, a, d[i]);
    }
};

}  // namespace

void TScRleSprite::draw(TScSurface* destination, const TScRectangle& clip, int32_t x, int32_t y,
                        TScBlendMode mode, int32_t opacity) const {
    if (!destination || width < 1 || height < 1 || !rowTable || !runData)
        return;
    const int32_t format = destination->getPixelFormat();
    if (format == PF_PALETTE8)
        return;
    // Box and clip intersected in 64 bits; the clip is also kept inside the destination so that
    // a careless caller cannot write outside it.
    const int64_t bx = int64_t(x) + xOffset, by = int64_t(y) + yOffset;
    const int64_t cx0 = std::max<int64_t>({clip.x, bx, 0});
    const int64_t cy0 = std::max<int64_t>({clip.y, by, 0});
    const int64_t cx1 =
        std::min<int64_t>({int64_t(clip.x) + clip.width, bx + width, destination->getWidth()});
    const int64_t cy1 =
        std::min<int64_t>({int64_t(clip.y) + clip.height, by + height, destination->getHeight()});
    // Leaving before the lock keeps lock and unlock paired. It also ensures that bx and by fit in
    // 32 bits below, as the box now overlaps the destination.
    if (cx1 <= cx0 || cy1 <= cy0)
        return;
    void* p = nullptr;
    const int32_t pitch = destination->lock(&p, 0, TSC_LOCK_DISCARD);
    if (!pitch)
        return;
    // Example: a sprite 10 wide at bx -3 on a wide destination has cx0 0 and cx1 7, so its columns
    // [3, 10) are drawn.
    const Visible v = {int32_t(cx0 - bx), int32_t(cx1 - bx), int32_t(cy0 - by),
                       int32_t(cy1 - by), int32_t(bx),       int32_t(by)};
    uint8_t* dest = static_cast<uint8_t*>(p);

    // BLEND_COPY ignores opacity, and its translucent runs still blend by their own alpha.
    if (format == PF_RGB555_16 && (mode == BLEND_COPY || (mode == BLEND_ALPHA && opacity == 255))) {
        CopyPainter painter;
        walk(v, rowTable, runData, runLength, dest, pitch, painter);
    } else if (format == PF_RGB555_16) {
        int32_t c = tscScaleOpacity32(opacity);
        const bool outside = mode < 0 || mode > 8;
        if (mode == BLEND_HALF)
            c = 16;
        // These modes have no strength of their own to scale, so the caller's opacity is replaced
        // by full strength.
        if (mode == BLEND_MULTIPLY || mode == BLEND_ADD || mode == BLEND_INVMULTIPLY || outside)
            c = 32;
        Blend16Painter painter;
        painter.span = tscGetBlendSpanFunction(PF_RGB555_16, PF_RGB555_16, mode);
        painter.c = c;
        // pairs and colour must come from the same family as the mode, or translucent and repeated
        // pixels would blend unlike opaque ones. The default also serves BLEND_ALPHA below 255,
        // BLEND_HALF and modes out of range.
        switch (mode) {
            case BLEND_MULTIPLY_ALPHA:
            case BLEND_MULTIPLY:
                painter.pairs = &tscBlendPairs16Multiply;
                painter.colour = &tscBlendColour16Multiply;
                break;
            case BLEND_ADD_ALPHA:
            case BLEND_ADD:
                painter.pairs = &tscBlendPairs16Add;
                painter.colour = &tscBlendColour16Add;
                break;
            case BLEND_INVMULTIPLY_ALPHA:
            case BLEND_INVMULTIPLY:
                painter.pairs = &tscBlendPairs16InvMultiply;
                painter.colour = &tscBlendColour16InvMultiply;
                break;
            default:
                painter.pairs = &tscBlendPairs16Alpha;
                painter.colour = &tscBlendColour16Alpha;
                break;
        }
        walk(v, rowTable, runData, runLength, dest, pitch, painter);
    } else {
        // w1 and w2 serve opaque pixels, w3 and w4 the premultiplied translucent ones; the two
        // pairs may differ, so opacity is scaled for each.
        int32_t w1, w2, w3, w4;
        tscSelectBlendFormats(PF_RGB555_16, format, w1, w2);
        tscSelectBlendFormats(PF_ARGB8888_PREMULTIPLIED, format, w3, w4);
        auto run = [&](auto painter) {
            painter.f1 = tscGetBlendFunction(w1, w2, mode);
            painter.f2 = tscGetBlendFunction(w3, w4, mode);
            painter.c1 = tscScaleBlendOpacity(w1, w2, mode, opacity);
            painter.c2 = tscScaleBlendOpacity(w3, w4, mode, opacity);
            painter.toW1 = tscGetPixelConverter(PF_RGB555_16, w1);
            painter.toW2 = tscGetPixelConverter(format, w2);
            painter.fromW2 = tscGetPixelConverter(w2, format);
            painter.toW4 = tscGetPixelConverter(format, w4);
            painter.fromW4 = tscGetPixelConverter(w4, format);
            // If a blend function or converter is missing nothing is painted, but control still
            // reaches unlock.
            if (painter.f1 && painter.f2 && painter.toW1 && painter.toW2 && painter.fromW2 && painter.toW4 &&
                painter.fromW4)
                walk(v, rowTable, runData, runLength, dest, pitch, painter);
        };
        if (tscBytesPerPixel(format) == 2)
            run(GeneralPainter<uint16_t>{});
        else
            run(GeneralPainter<uint32_t>{});
    }
    destination->unlock();
}

void TScRleSprite::drawAdditive(TScSurface* destination, const TScRectangle& clip, int32_t x, int32_t y,
                                int32_t level) const {
    // Level 32 becomes opacity 255, 16 becomes 127 and 1 becomes 7; levels outside 0-32 are
    // clamped first.
    const int32_t l = std::clamp(level, 0, 32);
    draw(destination, clip, x, y, BLEND_ADD_ALPHA, l * 255 >> 5);
}

void TScRleSprite::drawMultiplied(TScSurface* destination, const TScRectangle& clip, int32_t x, int32_t y,
                                  int32_t level) const {
    // Clamped before scaling, so level 40 draws like 32 (opacity 255) and a negative level like 0.
    const int32_t l = std::clamp(level, 0, 32);
    draw(destination, clip, x, y, BLEND_MULTIPLY_ALPHA, l * 255 >> 5);
}
