// Fills, clears and lines of memory surfaces.

#include <algorithm>
#include <cstdlib>

#include "engine/graphics/pixels/TScBlendKernels.h"
#include "engine/graphics/pixels/TScBlit16.h"
#include "engine/graphics/pixels/TScMemorySurface.h"

namespace {

using TScBlend32::r255;

// floor(A x 32 / 255) by a multiply, as the 16-bit paths compute it.
inline uint32_t alphaTo32(uint32_t a) {
    // Alpha 255 gives the full 32 and 128 gives 16, but 254 gives only 31 and alphas below 8 give
    // 0.
    return static_cast<uint32_t>((uint64_t(a) * 0x1010101020ull) >> 39);
}

// Colour of alpha below 255 over a format-8 pixel: 5-bit red and blue, green at 6 bits
// against the destination's green widened by repetition.
inline uint16_t blend16(uint32_t d, uint32_t colour) {
    const uint32_t w = alphaTo32(colour >> 24);
    const uint32_t r = ((d >> 11 & 31) * (32 - w) + (colour >> 19 & 31) * w) >> 5;
    const uint32_t dg = d >> 6 & 31;
    // The weights add up to 32, so the mix of 6-bit greens carries five extra bits; the shift by
    // six also drops green's lowest bit and yields the 5-bit field. With both greens at 63 and w
    // at 16, 2016 >> 6 is 31.
    const uint32_t g = (((dg << 1) | (dg >> 4)) * (32 - w) + (colour >> 10 & 63) * w) >> 6;
    const uint32_t b = ((d & 31) * (32 - w) + (colour >> 3 & 31) * w) >> 5;
    return static_cast<uint16_t>(r << 11 | g << 6 | b);
}

// Channel-wise mix; the destination's top byte stays.
inline uint32_t blendChannels(uint32_t d, uint32_t colour) {
    const uint32_t a = colour >> 24;
    uint32_t out = d & 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8)
        out |= (r255(colour >> sh & 255, a) + r255(d >> sh & 255, 255 - a)) << sh;
    return out;
}

// Straight-alpha colour composited over a straight-alpha destination.
inline uint32_t blendOver(uint32_t d, uint32_t colour) {
    const uint32_t a = colour >> 24, da = d >> 24;
    const uint32_t outA = 255 - r255(255 - da, 255 - a);
    uint32_t k = 0, w = 0;
    // A fully transparent result keeps k and w at 0 and skips the division by zero. Otherwise k is
    // 255 * 255 / outA, the factor that takes alpha back out of the mixed colour: outA 128 gives k
    // 508.
    if (outA != 0) {
        k = 65025 / outA;
        w = r255(k, r255(da, 255 - a));
    }
    uint32_t out = outA << 24;
    for (int sh = 0; sh < 24; sh += 8) {
        // Without the clamp a sum above 255 would spill into the next channel.
        const uint32_t v = r255(d >> sh & 255, w) + r255(r255(colour >> sh & 255, a), k);
        out |= std::min<uint32_t>(v, 255) << sh;
    }
    return out;
}

// Integer part of a 16.16 value, rounding down like an arithmetic shift.
int64_t floorFix(int64_t v) {
    // Negative values are negated, rounded up and negated back, so no negative number is shifted:
    // -1 gives -1, and so does -65536.
    return v >= 0 ? v >> 16 : -((-v + 0xFFFF) >> 16);
}
// 16.16 product: the 64-bit product shifted right by 16.
int64_t mulFix(int64_t a, int64_t b) {
    return floorFix(a * b);
}
// 16.16 quotient: the dividend shifted left by 16, divided with truncation.
int64_t divFix(int64_t a, int64_t b) {
    // A zero divisor yields 0. Multiplying by 65536 instead of shifting keeps a negative dividend
    // well defined.
    return b == 0 ? 0 : a * 65536 / b;
}
// The result lies in 0 to 0xFFFF even for negative input, because floorFix rounds down: -1 gives
// 0xFFFF.
int64_t fracFix(int64_t v) {
    return v - floorFix(v) * 65536;
}

// Clips a against [0, hi], moving the other coordinate b along the line by
// (distance 16.16-multiplied by b's extent) 16.16-divided by a's extent. The product can pass
// 64 bits for end points far apart, so it is formed in 128.
bool clipAxis(int64_t& a1, int64_t& b1, int64_t& a2, int64_t& b2, int64_t hi) {
    // Once this test has passed, an end that lies outside has its partner at a different a, so the
    // division by da in move never meets zero.
    if ((a1 < 0 && a2 < 0) || (a1 > hi && a2 > hi))
        return false;
    // The extents are taken before either end moves, so both ends are clipped along the original
    // slope.
    const int64_t da = a2 - a1, db = b2 - b1;
    auto move = [&](int64_t& a, int64_t& b, int64_t edge) {
        const __int128 product = static_cast<__int128>(edge - a) * db;
        const __int128 shifted = product >= 0 ? product >> 16 : -((-product + 0xFFFF) >> 16);
        // For a line from (-2.0, 0) to (2.0, 4.0) and edge 0, the shifted product is 524288; times
        // 65536 and divided by da 262144 it adds 131072, which moves b to 2.0.
        b += static_cast<int64_t>(shifted * 65536 / da);
        a = edge;
    };
    if (a1 < 0) {
        move(a1, b1, 0);
    } else if (a1 > hi) {
        move(a1, b1, hi);
    }
    if (a2 < 0) {
        move(a2, b2, 0);
    } else if (a2 > hi) {
        move(a2, b2, hi);
    }
    return true;
}

// Rounding while clipping one axis can leave the other a unit outside its range: pull it in.
bool clipLine(int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2, int32_t w, int32_t h) {
    // The upper limit is the whole coordinate of the last pixel: a width of 10 gives 9.0, or
    // 589824.
    const int64_t maxX = int64_t(w - 1) * 65536, maxY = int64_t(h - 1) * 65536;
    if (!clipAxis(x1, y1, x2, y2, maxX) || !clipAxis(y1, x1, y2, x2, maxY))
        return false;
    // Only x needs this, since the second clipAxis call moved x while it put y on its edges.
    x1 = std::clamp<int64_t>(x1, 0, maxX);
    x2 = std::clamp<int64_t>(x2, 0, maxX);
    return true;
}

}  // namespace

// Mixes a translucent colour into one pixel of a surface the caller has already locked. fillRect
// asks for compositeAlpha, which makes the destination alpha of PF_ARGB8888 grow with the colour
// laid over it; the sloped lines of drawLine do not, so there the destination's top byte stays.
void TScMemorySurface::blendPixel(uint8_t* p, uint32_t colour, bool compositeAlpha) const {
    if (tscBytesPerPixel(format) == 2) {
        uint16_t* q = reinterpret_cast<uint16_t*>(p);
        *q = blend16(*q, colour);
    } else {
        uint32_t* q = reinterpret_cast<uint32_t*>(p);
        *q = (compositeAlpha && format == PF_ARGB8888) ? blendOver(*q, colour) : blendChannels(*q, colour);
    }
}

void TScMemorySurface::fillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    if (format == PF_PALETTE8)
        return;
    // The far edges are summed in 64 bits, so a large x plus w cannot wrap. With x -3 and w 5 the
    // columns drawn are 0 and 1; a negative or zero size ends up empty and returns before the
    // lock.
    const int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + w, width);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + h, height);
    if (x1 <= x0 || y1 <= y0)
        return;
    if (!lockForDrawing())
        return;
    const int32_t cw = static_cast<int32_t>(x1 - x0), ch = static_cast<int32_t>(y1 - y0);
    const uint32_t bpp = tscBytesPerPixel(format);
    // An opaque colour is converted once and written without reading the surface. Other colours
    // depend on what lies beneath and go through blendPixel for each pixel. Rows are width pixels
    // apart in both cases.
    if ((colour >> 24) == 255) {
        const uint32_t value = tscConvertPixel(colour, PF_ARGB8888, format);
        if (bpp == 2) {
            tscFill16(reinterpret_cast<uint16_t*>(pixels) + y0 * width + x0, width, cw, ch, value);
        } else {
            tscFill32(reinterpret_cast<uint32_t*>(pixels) + y0 * width + x0, width, cw, ch, value);
        }
    } else {
        for (int64_t r = y0; r < y1; ++r)
            for (int64_t c = x0; c < x1; ++c) blendPixel(pixels + (r * width + c) * bpp, colour, true);
    }
    unlockAfterDrawing();
}

void TScMemorySurface::clear(uint32_t colour) {
    // The format test comes first so that a palette surface returns without being locked.
    if (format == PF_PALETTE8 || !lockForDrawing())
        return;
    // The colour replaces the old pixels, alpha included, and is not blended even when it is
    // translucent.
    const uint32_t value = tscConvertPixel(colour, PF_ARGB8888, format);
    if (tscBytesPerPixel(format) == 2)
        tscFill16(reinterpret_cast<uint16_t*>(pixels), width, width, height, value);
    else
        tscFill32(reinterpret_cast<uint32_t*>(pixels), width, width, height, value);
    unlockAfterDrawing();
}

void TScMemorySurface::drawLine(TScFixed fx1, TScFixed fy1, TScFixed fx2, TScFixed fy2, uint32_t colour) {
    if (format == PF_PALETTE8)
        return;
    const int32_t ix1 = fx1.toInt(), iy1 = fy1.toInt(), ix2 = fx2.toInt(), iy2 = fy2.toInt();
    if (ix1 == ix2) {
        // Both ends belong to the line, hence the + 1: rows 2 to 5 give a height of 4. fillRect
        // clips and locks for itself, so this must run before the lock below.
        fillRect(ix1, std::min(iy1, iy2), 1, static_cast<int32_t>(std::abs(int64_t(iy2) - iy1) + 1), colour);
        return;
    }
    if (iy1 == iy2) {
        fillRect(std::min(ix1, ix2), iy1, static_cast<int32_t>(std::abs(int64_t(ix2) - ix1) + 1), 1, colour);
        return;
    }
    int64_t x1 = fx1.raw(), y1 = fy1.raw(), x2 = fx2.raw(), y2 = fy2.raw();
    // Clipping comes before the lock, so a line wholly outside returns with nothing to unlock. It
    // also keeps both ends on the surface, which is why plot below has no bounds test.
    if (!clipLine(x1, y1, x2, y2, width, height) || !lockForDrawing())
        return;
    int32_t px = static_cast<int32_t>(x1 >> 16), py = static_cast<int32_t>(y1 >> 16);
    const int32_t ex = static_cast<int32_t>(x2 >> 16), ey = static_cast<int32_t>(y2 >> 16);
    const int32_t dx = std::abs(ex - px), dy = std::abs(ey - py);
    // An extent of zero picks -1, which does no harm: no pixel is plotted after a step along that
    // axis.
    const int32_t sx = ex > px ? 1 : -1, sy = ey > py ? 1 : -1;
    const uint32_t bpp = tscBytesPerPixel(format);
    const bool opaque = (colour >> 24) == 255;
    const uint32_t value = bpp == 2 ? tscConvertPixel(colour, PF_ARGB8888, format) : colour;
    auto plot = [&](int32_t cx, int32_t cy) {
        uint8_t* p = pixels + (int64_t(cy) * width + cx) * bpp;
        if (!opaque)
            blendPixel(p, colour, false);
        else if (bpp == 2)
            *reinterpret_cast<uint16_t*>(p) = static_cast<uint16_t>(value);
        else
            *reinterpret_cast<uint32_t*>(p) = value;
    };
    if (dx >= dy) {
        // Bresenham's error term, in whole numbers. With dx 4 and dy 2 it starts at 0 and
        // alternates between 4 and 0, so rows run 0, 0, 1, 1, 2. An error of exactly 0 stays on
        // the row.
        int32_t err = 2 * dy - dx;
        for (int32_t i = 0; i <= dx; ++i, px += sx) {
            plot(px, py);
            if (err > 0) {
                py += sy;
                err += 2 * (dy - dx);
            } else {
                err += 2 * dy;
            }
        }
    } else {
        // The same walk with the axes exchanged, for lines steeper than 45 degrees; each row gets
        // one pixel.
        int32_t err = 2 * dx - dy;
        for (int32_t i = 0; i <= dy; ++i, py += sy) {
            plot(px, py);
            if (err > 0) {
                px += sx;
                err += 2 * (dx - dy);
            } else {
                err += 2 * dx;
            }
        }
    }
    unlockAfterDrawing();
}

void TScMemorySurface::drawLineAntialiased(TScFixed fx1, TScFixed fy1, TScFixed fx2, TScFixed fy2,
                                           uint32_t colour) {
    if (format != PF_RGB555_16)
        return;
    int64_t x1 = fx1.raw(), y1 = fy1.raw(), x2 = fx2.raw(), y2 = fy2.raw();
    if (!clipLine(x1, y1, x2, y2, width, height) || !lockForDrawing())
        return;
    // The spread layout moves green up to bits 21-26, leaving gaps between the channels. Alpha is
    // removed here and travels separately as w32, from 0 to 32.
    const uint32_t c5 = tscConvertPixel(colour & 0x00FFFFFFu, PF_XRGB8888, PF_RGB565_SPREAD);
    const uint32_t w32 = alphaTo32(colour >> 24);
    uint16_t* img = reinterpret_cast<uint16_t*>(pixels);
    // The longer axis becomes major, so the minor coordinate changes by at most one pixel per
    // step. Exact diagonals count as y-major.
    const bool xMajor = std::abs(y2 - y1) < std::abs(x2 - x1);
    // Works on (major, minor) coordinates; plot maps them back and skips pixels off the surface.
    if (!xMajor) {
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    const int64_t majorSize = xMajor ? width : height, minorSize = xMajor ? height : width;
    auto plot = [&](int64_t major, int64_t minor, uint32_t weight) {
        if (major < 0 || minor < 0 || major >= majorSize || minor >= minorSize)
            return;
        uint16_t* p = xMajor ? img + minor * width + major : img + major * width + minor;
        *p = tscWuMix16(*p, c5, weight);
    };
    // The end points and the spans both run towards larger major coordinates, so the ends are put
    // in that order.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int64_t extent = x2 - x1;
    const int64_t g = divFix(y2 - y1, extent == 0 ? 1 : extent);
    auto endPoint = [&](int64_t x, int64_t y, bool first) {
        // The end is rounded to the nearest pixel, and the minor coordinate is carried along the
        // slope to that pixel. This may take it slightly off the surface, which plot tolerates.
        const int64_t xe = floorFix(x + 0x8000) * 65536;
        const int64_t ye = y + mulFix(g, xe - x);
        // The gap is the share of the end pixel the line covers along the major axis. A line
        // starting at 2.25 covers a quarter of pixel 2; one ending there covers three quarters.
        const int64_t gap = first ? 0x10000 - fracFix(x + 0x8000) : fracFix(x + 0x8000);
        const int64_t f = fracFix(ye);
        // The fraction f divides the weight between two neighbouring pixels. With w32 32, f 0 and
        // a gap of 0.25, the first gets 8 and the second 0.
        plot(xe >> 16, floorFix(ye), static_cast<uint32_t>((w32 * (((0x10000 - f) * gap) >> 16)) >> 16));
        plot(xe >> 16, floorFix(ye) + 1, static_cast<uint32_t>((w32 * ((f * gap) >> 16)) >> 16));
        return std::pair<int64_t, int64_t>(xe >> 16, ye);
    };
    const auto [firstMajor, firstMinor] = endPoint(x1, y1, true);
    const auto [lastMajor, lastMinor] = endPoint(x2, y2, false);
    (void)lastMinor;
    // Only the pixels strictly between the two end pixels remain; lines within one or two pixels
    // give no positive count.
    const int64_t count = lastMajor - firstMajor - 1;
    if (count > 0) {
        const int64_t start = firstMinor + g;
        const int64_t end = start + g * (count - 1);
        const int64_t lo = floorFix(std::min(start, end)), hi = floorFix(std::max(start, end));
        // Each position writes a pair, hi and hi + 1, so both must fit. A line along row 99 of a
        // 100-row surface fails here and takes the slower loop, where plot drops row 100.
        if (lo >= 0 && hi + 1 < minorSize && hi < 32767) {  // spans take 16.16 in 32 bits
            if (xMajor)
                tscWuSpanX16(img + firstMajor + 1, static_cast<int32_t>(count), width,
                             static_cast<int32_t>(start), static_cast<int32_t>(g), c5,
                             static_cast<int32_t>(w32 << 16));
            else
                tscWuSpanY16(img + (firstMajor + 1) * width, static_cast<int32_t>(count), width,
                             static_cast<int32_t>(start), static_cast<int32_t>(g), c5,
                             static_cast<int32_t>(w32 << 16));
        } else {
            // A pair reaches past the edge: draw the pixels that lie inside, one by one.
            int64_t v = start;
            // Positions advance exactly as in the spans, starting at the first inner pixel; the
            // two weights again add up to at most w32.
            for (int64_t i = 0; i < count; ++i, v += g) {
                const int64_t f = fracFix(v);
                plot(firstMajor + 1 + i, floorFix(v), static_cast<uint32_t>((w32 * (0x10000 - f)) >> 16));
                plot(firstMajor + 1 + i, floorFix(v) + 1, static_cast<uint32_t>((w32 * f) >> 16));
            }
        }
    }
    unlockAfterDrawing();
}
