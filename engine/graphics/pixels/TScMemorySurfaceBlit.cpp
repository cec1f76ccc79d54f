// Blits of memory surfaces: the native 16-bit paths over the block routines, and the generic
// path through the working formats of the blend tables.

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "engine/graphics/pixels/TScBlit16.h"
#include "engine/graphics/pixels/TScMemorySurface.h"

namespace {

// Source walk of a clipped rectangle: start index, steps and output size, all in source pixels.
struct Walk {
    int64_t start;
    // Distance in the source index between neighbouring output columns and rows. Either may be
    // negative, or a whole source row long.
    int64_t columnStep, rowStep;
    int64_t columns, rows;  // after the rotation exchange
};

// Clips the rectangle to the source and sets up start, steps, rotation and mirror toggles;
// false when the clipped rectangle is empty. mirror receives the effective mirror bits.
bool setUpWalk(const TScRectangle& rect, int32_t sourceWidth, int32_t sourceHeight, uint32_t flags, Walk& w,
               uint32_t& mirror) {
    // Sums are made in 64 bits so that a large offset plus size cannot overflow. A rectangle with
    // x = -3 and width 10 on a source 8 wide gives c0 = 0 and 7 columns. The destination position
    // is not moved to make up for the 3 columns cut off.
    const int64_t r0 = std::max<int64_t>(rect.y, 0);
    const int64_t rows = std::min<int64_t>(int64_t(rect.y) + rect.height, sourceHeight) - r0;
    const int64_t c0 = std::max<int64_t>(rect.x, 0);
    const int64_t columns = std::min<int64_t>(int64_t(rect.x) + rect.width, sourceWidth) - c0;
    if (rows <= 0 || columns <= 0)
        return false;
    w.start = c0 + r0 * sourceWidth;
    // Bits 0 and 1 of the flags hold the mirrors, bits 2 and 3 the number of quarter turns.
    const uint32_t rotation = flags >> 2 & 3;
    mirror = flags & 3;
    // A quarter turn starts at the top right pixel, walks down the source for each output row and
    // moves one column left for the next. A full source 3 wide and 2 high gives start 2,
    // columnStep 3 and rowStep -1, so the output rows read indices 2, 5, then 1, 4, then 0, 3.
    if (rotation & 1) {
        w.start += columns - 1;
        w.columnStep = sourceWidth;
        w.rowStep = -1;
        w.columns = rows;
        w.rows = columns;
    } else {
        w.columnStep = 1;
        w.rowStep = sourceWidth;
        w.columns = columns;
        w.rows = rows;
    }
    // A half turn equals mirroring both ways, so it flips both bits. A mirror that was also
    // requested cancels out: mirror 1 becomes 2. Three quarter turns are the walk above plus this.
    if (rotation & 2)
        mirror ^= 3;
    return true;
}

void applyMirror(Walk& w, uint32_t mirror) {
    // Starts at the far end and steps backwards: start 10, step 1 and 4 columns become start 13
    // and step -1. The counts must still be those of the whole rectangle, so this has to run
    // before clipping to the destination.
    if (mirror & TSC_BLIT_MIRROR_X) {
        w.start += w.columnStep * (w.columns - 1);
        w.columnStep = -w.columnStep;
    }
    if (mirror & TSC_BLIT_MIRROR_Y) {
        w.start += w.rowStep * (w.rows - 1);
        w.rowStep = -w.rowStep;
    }
}

// The early-outs shared by all paths.
bool rectangleMisses(const TScRectangle& rect, int32_t sw, int32_t sh, int32_t x, int32_t y, int32_t dw,
                     int32_t dh) {
    // A cheap first test, not a complete one: a rectangle that ends exactly at 0 passes here and
    // is refused by the empty check in setUpWalk.
    return rect.width <= 0 || rect.height <= 0 || rect.x >= sw || rect.y >= sh ||
           int64_t(rect.x) + rect.width < 0 || int64_t(rect.y) + rect.height < 0 || x >= dw || y >= dh;
}

// Scaled walk in 16.16 accumulators: nearest neighbour, no half-pixel offset.
struct ScaledWalk {
    // 65536 means one whole source pixel per destination pixel.
    int64_t sx, sy;             // source steps per destination pixel
    int64_t columnAcc, rowAcc;  // accumulators of the first drawn pixel
    int64_t dx, dy;             // first destination pixel
    int64_t columns, rows;      // drawn
};

// Needs width and height above zero, because both are divisors; the callers return before this
// otherwise.
bool setUpScaled(const Walk& w, int32_t x, int32_t y, int32_t width, int32_t height, int32_t dw, int32_t dh,
                 ScaledWalk& s) {
    // Four source columns drawn 8 wide give a step of 32768, reading columns 0, 0, 1, 1, 2, 2, 3,
    // 3. Division rounds down, so even the last destination pixel stays inside the source. The
    // clipped rectangle is what gets stretched over the full requested size.
    s.sx = w.columns * 65536 / width;
    s.sy = w.rows * 65536 / height;
    // Pixels cut off above or to the left still advance the source: x = -2 with a step of 32768
    // starts the accumulator at 65536, which is source column 1.
    s.rowAcc = y < 0 ? -int64_t(y) * s.sy : 0;
    s.columnAcc = x < 0 ? -int64_t(x) * s.sx : 0;
    s.dx = std::max(x, 0);
    s.dy = std::max(y, 0);
    // The end is clipped to the destination and the clipped start subtracted: y = -2 and height 8
    // leave 6 rows. Zero or less means nothing is visible.
    s.rows = std::min<int64_t>(int64_t(y) + height, dh) - s.dy;
    s.columns = std::min<int64_t>(int64_t(x) + width, dw) - s.dx;
    return s.rows > 0 && s.columns > 0;
}

template <typename K, bool Keyed>
void scaled16(const uint16_t* src, uint16_t* dst, int32_t pitch, const Walk& w, const ScaledWalk& s,
              uint32_t c, uint16_t key) {
    int64_t rowAcc = s.rowAcc;
    for (int64_t j = 0; j < s.rows; ++j, rowAcc += s.sy) {
        // The accumulator counts rows of the walk, not of the source, so the same line serves
        // mirrored and turned blits through rowStep.
        const uint16_t* row = src + w.start + w.rowStep * (rowAcc >> 16);
        uint16_t* d = dst + (s.dy + j) * pitch + s.dx;
        int64_t acc = s.columnAcc;
        for (int64_t i = 0; i < s.columns; ++i, acc += s.sx) {
            const uint16_t p = row[w.columnStep * (acc >> 16)];
            // A key match leaves the destination pixel as it is; the source position still
            // advances in the loop header.
            if (Keyed && p == key)
                continue;
            d[i] = static_cast<uint16_t>(K::apply(d[i], p, c));
        }
    }
}

// Reads a pixel of element type E; palette sources look their index up.
template <typename E>
struct Reader {
    const E* base;
    uint32_t operator()(int64_t i) const { return base[i]; }
};
struct PaletteReader {
    const uint16_t* palette;
    const uint8_t* indices;
    // The value returned is the 16-bit palette colour, so the colour key is compared with colours.
    // Different indices holding the same colour are all skipped.
    uint32_t operator()(int64_t i) const { return palette[indices[i]]; }
};

template <typename R, typename D, bool Convert>
void genericLoop(R read, D* dst, int32_t pitch, const Walk& w, const ScaledWalk& s, bool keyed, uint32_t key,
                 TScBlendFunction blend, int32_t c, TScPixelConverter toSource,
                 TScPixelConverter toDestination, TScPixelConverter back) {
    int64_t rowAcc = s.rowAcc;
    for (int64_t j = 0; j < s.rows; ++j, rowAcc += s.sy) {
        const int64_t rowStart = w.start + w.rowStep * (rowAcc >> 16);
        D* d = dst + (s.dy + j) * pitch + s.dx;
        int64_t acc = s.columnAcc;
        for (int64_t i = 0; i < s.columns; ++i, acc += s.sx) {
            const uint32_t p = read(rowStart + w.columnStep * (acc >> 16));
            // The key is compared before any conversion, so it must be given in the format the
            // reader returns.
            if (keyed && p == key)
                continue;
            // Convert is fixed per instantiation. Without it the converters are not called and may
            // be null.
            if (Convert)
                d[i] = static_cast<D>(back(blend(toSource(p), toDestination(d[i]), c)));
            else
                d[i] = static_cast<D>(blend(p, d[i], c));
        }
    }
}

// Turns the run-time convert flag into a template argument, which keeps the decision out of the
// pixel loop.
template <typename R, typename D>
void generic(R read, D* dst, int32_t pitch, const Walk& w, const ScaledWalk& s, bool keyed, uint32_t key,
             TScBlendFunction blend, int32_t c, TScPixelConverter toSource, TScPixelConverter toDestination,
             TScPixelConverter back, bool convert) {
    if (convert)
        genericLoop<R, D, true>(read, dst, pitch, w, s, keyed, key, blend, c, toSource, toDestination, back);
    else
        genericLoop<R, D, false>(read, dst, pitch, w, s, keyed, key, blend, c, toSource, toDestination, back);
}

}  // namespace

// Locks both surfaces, chooses a path by format and size, and unlocks them. A null source, another
// kind of surface or a failed lock draws nothing. The paths may return early at any point because
// the unlock happens here, after them.
void TScMemorySurface::blit(TScSurface* source, int32_t x, int32_t y, const TScRectangle& rect, int32_t w,
                            int32_t h, TScBlendMode mode, int32_t opacity, uint32_t blitFlags) {
    TScMemorySurface* src = dynamic_cast<TScMemorySurface*>(source);
    if (!src || !lockForBlit(this, src))
        return;
    if (format == PF_RGB555_16 && src->format == PF_RGB555_16) {
        // blitNative takes no w and h; the size it draws comes from the clipped rectangle after
        // rotation.
        if (w == rect.width && h == rect.height)
            blitNative(src, x, y, rect, mode, opacity, blitFlags);
        else
            blitNativeScaled(src, x, y, rect, w, h, mode, opacity, blitFlags);
    } else {
        blitGeneric(src, x, y, rect, w, h, mode, opacity, blitFlags);
    }
    unlockAfterBlit(this, src);
}

void TScMemorySurface::blitNative(TScMemorySurface* source, int32_t x, int32_t y, const TScRectangle& rect,
                                  TScBlendMode mode, int32_t opacity, uint32_t blitFlags) {
    if (rectangleMisses(rect, source->width, source->height, x, y, width, height))
        return;
    source->flushIfNeeded();
    Walk w;
    uint32_t mirror;
    if (!setUpWalk(rect, source->width, source->height, blitFlags, w, mirror))
        return;
    if (int64_t(x) + w.columns < 0 || int64_t(y) + w.rows < 0)
        return;
    // Mirroring comes before the destination clipping below, which needs the final start and
    // direction of the walk.
    applyMirror(w, mirror);
    if (y < 0)
        w.start += -int64_t(y) * w.rowStep;
    // Skips the source columns that fall left of the destination: with start 13, step -1 and x =
    // -3 the walk begins at 10. The negative step needs no special case.
    if (x < 0)
        w.start += -int64_t(x) * w.columnStep;
    // Counts what is left inside the destination: y = -2 with 5 rows leaves 3, matching the two
    // rows skipped above.
    const int64_t rows = std::min<int64_t>(int64_t(y) + w.rows, height) - std::max(y, 0);
    const int64_t columns = std::min<int64_t>(int64_t(x) + w.columns, width) - std::max(x, 0);
    if (rows <= 0 || columns <= 0)
        return;

    const uint16_t* s = reinterpret_cast<const uint16_t*>(source->pixels) + w.start;
    // Rows are stored without padding, so the width also serves as the pitch.
    uint16_t* d = reinterpret_cast<uint16_t*>(pixels) + int64_t(std::max(y, 0)) * width + std::max(x, 0);
    const int32_t cs = static_cast<int32_t>(w.columnStep), rs = static_cast<int32_t>(w.rowStep);
    const int32_t cols = static_cast<int32_t>(columns), rws = static_cast<int32_t>(rows);
    const uint32_t c = static_cast<uint32_t>(tscScaleOpacity32(opacity));
    // The source keeps its key as PF_XRGB8888; converted once here, it can be compared with stored
    // 16-bit pixels.
    const uint32_t key = tscConvertPixel(source->colourKey, PF_XRGB8888, PF_RGB555_16);
    const bool keyed = source->colourKeyEnabled != 0;
    // dispatch passes a kernel object whose type carries the blend mode, so the loop is
    // instantiated per kernel and no mode test is made per pixel.
    TScBlend16::dispatch(mode, [&](auto kernel) {
        using K = decltype(kernel);
        // The key is tested first because a straight copy could not leave out single pixels.
        if (keyed)
            tscBlit16Loop<K, true>(s, d, width, cols, rws, cs, rs, c, key);
        else if (std::is_same<K, TScBlend16::Copy>::value)
            tscBlit16Copy(s, d, width, cols, rws, cs, rs);  // plain rows become straight copies
        else
            tscBlit16Loop<K, false>(s, d, width, cols, rws, cs, rs, c, 0);
    });
}

void TScMemorySurface::blitNativeScaled(TScMemorySurface* source, int32_t x, int32_t y,
                                        const TScRectangle& rect, int32_t w, int32_t h, TScBlendMode mode,
                                        int32_t opacity, uint32_t blitFlags) {
    // The checks of w and h also protect the divisions in setUpScaled.
    if (rectangleMisses(rect, source->width, source->height, x, y, width, height) || w <= 0 || h <= 0)
        return;
    source->flushIfNeeded();
    Walk walk;
    uint32_t mirror;
    if (!setUpWalk(rect, source->width, source->height, blitFlags, walk, mirror))
        return;
    if (int64_t(x) + w < 0 || int64_t(y) + h < 0)
        return;
    // Unlike in blitNative, the walk is not shifted for a negative x or y afterwards; setUpScaled
    // puts that offset into its accumulators.
    applyMirror(walk, mirror);
    ScaledWalk s;
    if (!setUpScaled(walk, x, y, w, h, width, height, s))
        return;
    const uint16_t* src = reinterpret_cast<const uint16_t*>(source->pixels);
    uint16_t* dst = reinterpret_cast<uint16_t*>(pixels);
    const uint32_t c = static_cast<uint32_t>(tscScaleOpacity32(opacity));
    const uint16_t key = static_cast<uint16_t>(tscConvertPixel(source->colourKey, PF_XRGB8888, PF_RGB555_16));
    const bool keyed = source->colourKeyEnabled != 0;
    TScBlend16::dispatch(mode, [&](auto kernel) {
        using K = decltype(kernel);
        if (keyed)
            scaled16<K, true>(src, dst, width, walk, s, c, key);
        else
            scaled16<K, false>(src, dst, width, walk, s, c, key);
    });
}

// Handles format pairs other than 16-bit PF_RGB555_16 on both sides, scaled or not. Each pixel is
// read, taken to the working formats of the blend function, blended and converted back. A palette
// destination is refused, as results here are written as 2-byte or 4-byte colours.
void TScMemorySurface::blitGeneric(TScMemorySurface* source, int32_t x, int32_t y, const TScRectangle& rect,
                                   int32_t w, int32_t h, TScBlendMode mode, int32_t opacity,
                                   uint32_t blitFlags) {
    if (format == PF_PALETTE8 || rect.width <= 0 || rect.height <= 0 || x >= width || y >= height || w <= 0 ||
        h <= 0)
        return;
    source->flushIfNeeded();
    Walk walk;
    uint32_t mirror;
    // An empty clipped source rectangle draws nothing (the walk would read outside the source).
    if (!setUpWalk(rect, source->width, source->height, blitFlags, walk, mirror))
        return;
    // Palette sources count as PF_RGB555_16 from here on, because the reader delivers looked-up
    // colours; the key and the converters must agree with that.
    const int32_t readFormat = source->format == PF_PALETTE8 ? PF_RGB555_16 : source->format;
    const uint32_t key = tscConvertPixel(source->colourKey, PF_XRGB8888, readFormat);
    if (int64_t(x) + w < 0 || int64_t(y) + h < 0)
        return;
    applyMirror(walk, mirror);
    ScaledWalk s;
    if (!setUpScaled(walk, x, y, w, h, width, height, s))
        return;

    int32_t sw = 0, dw = 0;
    // Sets sw and dw, the formats in which the blend function takes its source and destination
    // pixels.
    tscSelectBlendFormats(readFormat, format, sw, dw);
    const TScBlendFunction blend = tscGetBlendFunction(sw, dw, mode);
    const int32_t c = tscScaleBlendOpacity(sw, dw, mode, opacity);
    // Conversion is left out when both surfaces already store the working formats. Otherwise all
    // three converters are needed, and one missing means nothing is drawn.
    const bool convert = !(source->format == sw && format == dw);
    const TScPixelConverter toSource = tscGetPixelConverter(readFormat, sw);
    const TScPixelConverter toDestination = tscGetPixelConverter(format, dw);
    const TScPixelConverter back = tscGetPixelConverter(dw, format);
    if (!blend || (convert && (!toSource || !toDestination || !back)))
        return;
    const bool keyed = source->colourKeyEnabled != 0;

    // Picks the destination element type while the calls below pick the reader, so each
    // combination gets its own loop without a format test per pixel.
    auto run = [&](auto read) {
        if (tscBytesPerPixel(format) == 2)
            generic(read, reinterpret_cast<uint16_t*>(pixels), width, walk, s, keyed, key, blend, c, toSource,
                    toDestination, back, convert);
        else
            generic(read, reinterpret_cast<uint32_t*>(pixels), width, walk, s, keyed, key, blend, c, toSource,
                    toDestination, back, convert);
    };
    // The indices begin after the 512 palette bytes at the front of the block.
    if (source->format == PF_PALETTE8)
        run(PaletteReader{reinterpret_cast<const uint16_t*>(source->pixels), source->pixels + 512});
    else if (tscBytesPerPixel(source->format) == 2)
        run(Reader<uint16_t>{reinterpret_cast<const uint16_t*>(source->pixels)});
    else
        run(Reader<uint32_t>{reinterpret_cast<const uint32_t*>(source->pixels)});
}

// Passes the source's own size as the target size, so no scaling takes place.
void TScSurface::blitAt(TScSurface* s, int32_t x, int32_t y, TScBlendMode m, int32_t o, uint32_t f) {
    if (!s)
        return;
    TScRectangle r;
    r.set(0, 0, s->getWidth(), s->getHeight());
    blit(s, x, y, r, r.width, r.height, m, o, f);
}

void TScSurface::blitScaled(TScSurface* s, int32_t x, int32_t y, int32_t w, int32_t h, TScBlendMode m,
                            int32_t o, uint32_t f) {
    if (!s)
        return;
    TScRectangle r;
    r.set(0, 0, s->getWidth(), s->getHeight());
    blit(s, x, y, r, w, h, m, o, f);
}

namespace {
// width x source height / source width, truncated; 0 for a source without width.
int32_t proportionalHeight(const TScSurface* s, int32_t width) {
    if (s->getWidth() <= 0)
        return 0;
    // Multiplies before dividing, in 64 bits, to keep precision without overflow: a 640 x 480
    // source at width 320 gives 240. The clamp keeps extreme results inside int32.
    const int64_t h = int64_t(width) * s->getHeight() / s->getWidth();
    return static_cast<int32_t>(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
}
}  // namespace

// A very flat source can round down to height 0, for which the memory surface draws nothing.
void TScSurface::blitScaledToWidth(TScSurface* s, int32_t x, int32_t y, int32_t w, TScBlendMode m, int32_t o,
                                   uint32_t f) {
    if (!s)
        return;
    blitScaled(s, x, y, w, proportionalHeight(s, w), m, o, f);
}

// The height follows the proportions of the whole surface, not those of r: a 200 x 100 surface at
// w = 100 gives 50 whatever part is chosen.
void TScSurface::blitRectScaledToWidth(TScSurface* s, int32_t x, int32_t y, const TScRectangle& r, int32_t w,
                                       TScBlendMode m, int32_t o, uint32_t f) {
    if (!s)
        return;
    blit(s, x, y, r, w, proportionalHeight(s, w), m, o, f);
}
