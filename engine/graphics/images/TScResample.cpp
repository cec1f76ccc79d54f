/*
 * Resizes surfaces in software and builds mip levels from the results. The entry function locks
 * source and target in one common working format, and resampleIn then picks a routine by whether
 * each axis shrinks. Every routine first builds a table per axis (LinearTap where it does not
 * shrink, BoxSpan where it does), then walks the result lines, reading the source only through
 * these tables. A routine reports failure solely for lack of memory, and the half-made result is
 * then deleted.
 */
#include "engine/graphics/images/TScResample.h"

#include <cstring>
#include <new>

#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/images/TScResampleKernels.h"
#include "engine/graphics/pixels/TScBlendKernels.h"
#include "engine/graphics/pixels/TScMemorySurface.h"

// Callers also use the answer to choose the pixel type: PF_RGB555_16 selects Pixel16, and both
// other answers are handled as four equal bytes by Pixel32.
int32_t tscTransformWorkingFormat(int32_t format) {
    switch (format) {
        case PF_RGB565:
        case PF_RGB565_SPREAD:
        case PF_PALETTE8:
        case PF_RGB555_16:
            return PF_RGB555_16;
        case PF_XRGB8888:
            return PF_XRGB8888;
        default:
            return PF_ARGB8888_PREMULTIPLIED;
    }
}

namespace {

using TScResampleKernels::Pixel16;
using TScResampleKernels::Pixel32;

// One result position along a bilinear axis: source index, its right neighbour (the same index
// when the position is whole, so the last source pixel is never passed) and the neighbour's weight.
struct LinearTap {
    int32_t i0;
    int32_t i1;
    uint32_t weight;
};

// Fills one tap per result position; the caller frees the table. Positions do not decrease with k,
// which the two-line caches of the callers depend on.
template <class P>
bool linearTaps(int32_t n, int32_t m, LinearTap*& taps) {
    taps = new (std::nothrow) LinearTap[static_cast<size_t>(m)];
    if (!taps)
        return false;
    // First maps to first and last to last, in 16.16. For n = 3 and m = 5 the step is 0x8000, so k
    // = 1 falls halfway between pixels 0 and 1, with a byte weight of 128, and k = 4 falls on
    // pixel 2. Rounding the step down keeps positions at or below n - 1. A single result pixel
    // samples pixel 0, which also avoids dividing by zero.
    const int64_t step = m > 1 ? (static_cast<int64_t>(n - 1) << 16) / (m - 1) : 0;
    for (int32_t k = 0; k < m; ++k) {
        const int64_t p = k * step;
        const uint32_t f = static_cast<uint32_t>(p & 0xFFFF);
        taps[k].i0 = static_cast<int32_t>(p >> 16);
        taps[k].i1 = f ? taps[k].i0 + 1 : taps[k].i0;
        taps[k].weight = P::weight(f);
    }
    return true;
}

// One result pixel along a box axis: source pixels f0 to c1 - 1, the first covering 256 - r0 and
// the last r1 (1/256 pixel); the whole box covers area.
struct BoxSpan {
    int32_t f0;
    int32_t c1;
    uint32_t r0;
    uint32_t r1;
    uint64_t area;
};

// Splits n source pixels into m equal boxes; the caller frees the table. It is used only where m <
// n, so a box is at least one pixel wide and its area is never 0, which boxScale needs for its
// division.
bool boxSpans(int32_t n, int32_t m, BoxSpan*& spans) {
    spans = new (std::nothrow) BoxSpan[static_cast<size_t>(m)];
    if (!spans)
        return false;
    // For n = 5 and m = 2 the step is 2.5 pixels. Box 0 gets f0 = 0, c1 = 3, r0 = 0, r1 = 128; box
    // 1 gets f0 = 2, c1 = 5, r0 = 128, r1 = 256. Both areas are 640, which is 2.5 x 256, and pixel
    // 2 is shared half and half.
    const int64_t step = (static_cast<int64_t>(n) << 16) / m;
    for (int32_t k = 0; k < m; ++k) {
        const int64_t x0 = k * step, x1 = (k + 1) * step;
        BoxSpan& s = spans[k];
        s.f0 = static_cast<int32_t>(x0 >> 16);
        s.c1 = static_cast<int32_t>((x1 + 0xFFFF) >> 16);
        s.r0 = static_cast<uint32_t>(x0 & 0xFFFF) >> 8;
        // An end on a pixel boundary means the last pixel is covered whole, so a zero fraction
        // must become 256 here.
        s.r1 = (x1 & 0xFFFF) ? static_cast<uint32_t>(x1 & 0xFFFF) >> 8 : 256;
        s.area = 256 * static_cast<uint64_t>(s.c1 - s.f0 - 1) - s.r0 + s.r1;
    }
    return true;
}

// floor(257 x 2^32 / divisor): the slightly brightening reciprocal of a box area.
inline uint64_t boxScale(uint64_t divisor) {
    // The factor 257 instead of 256 makes up for rounding down twice. A uniform box of 255 comes
    // out as 255 x 257 / 256 = 255.99, cut to 255, where an exact 256 could slip to 254.
    return (uint64_t{257} << 32) / divisor;
}

// Running sums of one source line, per channel: sums[(i + 1) C + c] = sum of channel c of
// pixels 0 to i. A box sum then costs the same for every box size.
template <class P>
void prefixSums(const typename P::Pixel* line, int32_t n, uint64_t* sums) {
    // The leading zero entry lets a box that starts at pixel 0 subtract like any other, so sums
    // must hold n + 1 pixels' worth of channels.
    for (int c = 0; c < P::kChannels; ++c) sums[c] = 0;
    uint32_t ch[4];
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        P::split(line[i], ch);
        for (int c = 0; c < P::kChannels; ++c)
            sums[(i + 1) * P::kChannels + c] = sums[i * P::kChannels + c] + ch[c];
    }
}

// Sums of value x coverage over one box of a line, every channel, from its running sums.
template <class P>
inline void boxSums(const typename P::Pixel* line, const uint64_t* sums, const BoxSpan& s, uint64_t* out) {
    // Counts every touched pixel as whole, then takes back the uncovered parts of the first and
    // last. Pixels 10, 20, 30 with r0 = 0 and r1 = 128 give 256 x 60 - 128 x 30 = 11520, and
    // divided by the area 640 that is 18. If the box lies in a single pixel, both corrections
    // apply to that pixel.
    uint32_t first[4], last[4];
    P::split(line[s.f0], first);
    P::split(line[s.c1 - 1], last);
    const uint64_t* a = sums + static_cast<size_t>(s.f0) * P::kChannels;
    const uint64_t* b = sums + static_cast<size_t>(s.c1) * P::kChannels;
    for (int c = 0; c < P::kChannels; ++c)
        out[c] = 256 * (b[c] - a[c]) - uint64_t{s.r0} * first[c] - uint64_t{256 - s.r1} * last[c];
}

// The pitch counts bytes, so the offset is added before the cast to the pixel type; the product is
// formed in size_t so that large images do not overflow 32 bits.
template <class P>
inline const typename P::Pixel* rowAt(const uint8_t* base, int32_t pitch, int32_t y) {
    return reinterpret_cast<const typename P::Pixel*>(base + static_cast<size_t>(y) * pitch);
}
template <class P>
inline typename P::Pixel* rowAt(uint8_t* base, int32_t pitch, int32_t y) {
    return reinterpret_cast<typename P::Pixel*>(base + static_cast<size_t>(y) * pitch);
}

// A view of locked source memory that owns nothing: it is valid only until tscResampleSurface
// unlocks the surface. The pitch is in bytes.
struct Image {
    const uint8_t* pixels;
    int32_t pitch;
    int32_t width;
    int32_t height;
};
// The writable counterpart of Image, under the same lifetime rule.
struct Target {
    uint8_t* pixels;
    int32_t pitch;
    int32_t width;
    int32_t height;
};

// Source lines are blended along x once each into a two-line cache (an enlargement revisits
// them for several result lines), then the two lines are blended along y.
template <class P>
bool resampleBilinear(const Image& s, const Target& t) {
    typedef typename P::Pixel Pixel;
    LinearTap *tx = nullptr, *ty = nullptr;
    Pixel* lines = new (std::nothrow) Pixel[static_cast<size_t>(t.width) * 2];
    // The chain stops at the first failed allocation and leaves the later tables null, which the
    // delete[] calls at the end accept.
    const bool ok = lines && linearTaps<P>(s.width, t.width, tx) && linearTaps<P>(s.height, t.height, ty);
    if (ok) {
        // Source line held by each slot; -1 matches no line, so both slots start out empty.
        int32_t lineOf[2] = {-1, -1};
        auto blended = [&](int32_t sy) -> const Pixel* {
            for (int i = 0; i < 2; ++i)
                if (lineOf[i] == sy)
                    return lines + static_cast<size_t>(i) * t.width;
            // Lines are visited in increasing order, so the older slot is the lower line.
            const int slot = lineOf[0] < lineOf[1] ? 0 : 1;
            lineOf[slot] = sy;
            Pixel* dst = lines + static_cast<size_t>(slot) * t.width;
            const Pixel* src = rowAt<P>(s.pixels, s.pitch, sy);
            for (int32_t x = 0; x < t.width; ++x) {
                const LinearTap& k = tx[x];
                dst[x] = static_cast<Pixel>(P::lerp(src[k.i0], src[k.i1], k.weight));
            }
            return dst;
        };
        for (int32_t y = 0; y < t.height; ++y) {
            // The upper line must be fetched first. It is then the higher-numbered of the two
            // cached lines, so fetching i1 replaces the other slot and the pointer a stays valid.
            // At a whole position i1 equals i0 and both pointers name the same slot.
            const Pixel* a = blended(ty[y].i0);
            const Pixel* b = blended(ty[y].i1);
            Pixel* out = rowAt<P>(t.pixels, t.pitch, y);
            const uint32_t wy = ty[y].weight;
            for (int32_t x = 0; x < t.width; ++x) out[x] = static_cast<Pixel>(P::lerp(a[x], b[x], wy));
        }
    }
    delete[] lines;
    delete[] tx;
    delete[] ty;
    return ok;
}

// Box filter across x, bilinear along y over the filtered lines.
template <class P>
bool resampleBoxX(const Image& s, const Target& t) {
    constexpr int C = P::kChannels;
    BoxSpan* bx = nullptr;
    LinearTap* ty = nullptr;
    // One spare pixel for the leading zero of the running sums.
    uint64_t* sums = new (std::nothrow) uint64_t[static_cast<size_t>(s.width + 1) * C];
    // Two filtered lines, each t.width x C channel values; slot i holds source line lineOf[i].
    uint32_t* lines = new (std::nothrow) uint32_t[static_cast<size_t>(t.width) * C * 2];
    bool ok = sums && lines && boxSpans(s.width, t.width, bx) && linearTaps<P>(s.height, t.height, ty);
    if (ok) {
        int32_t lineOf[2] = {-1, -1};
        auto filtered = [&](int32_t sy) -> const uint32_t* {
            for (int i = 0; i < 2; ++i)
                if (lineOf[i] == sy)
                    return lines + static_cast<size_t>(i) * t.width * C;
            // Lines are visited in increasing order, so the older slot is the lower line.
            const int slot = lineOf[0] < lineOf[1] ? 0 : 1;
            lineOf[slot] = sy;
            uint32_t* dst = lines + static_cast<size_t>(slot) * t.width * C;
            const typename P::Pixel* src = rowAt<P>(s.pixels, s.pitch, sy);
            // The running sums serve only the line being filtered and are overwritten by the next
            // one; what is kept between result lines is the filtered output.
            prefixSums<P>(src, s.width, sums);
            uint64_t sum[4];
            for (int32_t x = 0; x < t.width; ++x) {
                // sum is value x 1/256 pixel, so dividing by the area restores the channel range;
                // the extra 256 in the divisor cancels the 257 in boxScale down to 257/256.
                const uint64_t scale = boxScale(bx[x].area * 256);
                boxSums<P>(src, sums, bx[x], sum);
                for (int c = 0; c < C; ++c) dst[x * C + c] = static_cast<uint32_t>((scale * sum[c]) >> 32);
            }
            return dst;
        };
        for (int32_t y = 0; y < t.height; ++y) {
            const uint32_t* a = filtered(ty[y].i0);
            const uint32_t* b = filtered(ty[y].i1);
            typename P::Pixel* out = rowAt<P>(t.pixels, t.pitch, y);
            const uint32_t w = ty[y].weight;
            uint32_t ch[4];
            for (int32_t x = 0; x < t.width; ++x) {
                // The cached lines hold separate channels instead of packed pixels, hence the
                // per-channel blend followed by join.
                for (int c = 0; c < C; ++c) ch[c] = P::lerpChannel(a[x * C + c], b[x * C + c], w);
                out[x] = static_cast<typename P::Pixel>(P::join(ch));
            }
        }
    }
    delete[] sums;
    delete[] lines;
    delete[] bx;
    delete[] ty;
    return ok;
}

// Per source column and channel, the sum of value x coverage over the lines of one box.
template <class P, class Sum>
void accumulateLines(const Image& s, const BoxSpan& k, Sum* columns) {
    constexpr int C = P::kChannels;
    std::memset(columns, 0, sizeof(Sum) * static_cast<size_t>(s.width) * C);
    uint32_t ch[4];
    for (int32_t sy = k.f0; sy < k.c1; ++sy) {
        // The order of the two tests matters when the box lies within one line: it is both last
        // and first and gets r1 - r0. For f0 = 2, c1 = 5, r0 = 128, r1 = 256 the lines get 128,
        // 256 and 256, which add up to the box area of 640.
        uint32_t cover = 256;
        if (sy == k.c1 - 1)
            cover = k.r1;
        if (sy == k.f0)
            cover -= k.r0;
        const typename P::Pixel* src = rowAt<P>(s.pixels, s.pitch, sy);
        for (int32_t x = 0; x < s.width; ++x) {
            P::split(src[x], ch);
            for (int c = 0; c < C; ++c) columns[x * C + c] += static_cast<Sum>(cover * ch[c]);
        }
    }
}

// Box filter down y, bilinear along x over the filtered columns.
template <class P>
bool resampleBoxY(const Image& s, const Target& t) {
    constexpr int C = P::kChannels;
    BoxSpan* by = nullptr;
    LinearTap* tx = nullptr;
    uint64_t* acc = new (std::nothrow) uint64_t[static_cast<size_t>(s.width) * C];
    uint32_t* line = new (std::nothrow) uint32_t[static_cast<size_t>(s.width) * C];
    const bool ok = acc && line && boxSpans(s.height, t.height, by) && linearTaps<P>(s.width, t.width, tx);
    if (ok) {
        uint32_t ch[4];
        for (int32_t y = 0; y < t.height; ++y) {
            const BoxSpan& k = by[y];
            // The vertical average is finished for the whole source width before anything is
            // blended across, so each tap below just picks two entries of line.
            accumulateLines<P, uint64_t>(s, k, acc);
            const uint64_t scale = boxScale(k.area * 256);
            for (size_t i = 0; i < static_cast<size_t>(s.width) * C; ++i)
                line[i] = static_cast<uint32_t>((scale * acc[i]) >> 32);
            typename P::Pixel* out = rowAt<P>(t.pixels, t.pitch, y);
            for (int32_t x = 0; x < t.width; ++x) {
                const LinearTap& q = tx[x];
                for (int c = 0; c < C; ++c)
                    ch[c] = P::lerpChannel(line[q.i0 * C + c], line[q.i1 * C + c], q.weight);
                out[x] = static_cast<typename P::Pixel>(P::join(ch));
            }
        }
    }
    delete[] acc;
    delete[] line;
    delete[] by;
    delete[] tx;
    return ok;
}

// Box filter on both axes: the covered lines are weighted and summed per source column, then
// each result pixel's box across x is read from running sums of those column sums.
// Column sums stay below 256 x 255 x source height, so 32 bits serve all but very tall images.
template <class P, class Sum>
bool resampleBoxXY(const Image& s, const Target& t) {
    constexpr int C = P::kChannels;
    BoxSpan *bx = nullptr, *by = nullptr;
    const size_t n = static_cast<size_t>(s.width) * C;
    Sum* columns = new (std::nothrow) Sum[n];
    // n + C entries: one leading zero pixel followed by the running sum after each source column.
    uint64_t* sums = new (std::nothrow) uint64_t[n + C];
    const bool ok = columns && sums && boxSpans(s.width, t.width, bx) && boxSpans(s.height, t.height, by);
    if (ok) {
        // Needed only once, because the loop below writes from index C onwards and leaves these
        // zeros alone.
        for (int c = 0; c < C; ++c) sums[c] = 0;
        for (int32_t y = 0; y < t.height; ++y) {
            const BoxSpan& k = by[y];
            accumulateLines<P, Sum>(s, k, columns);
            // Stepping by C keeps the channels apart: each entry adds to the one of the same
            // channel in the previous column. The sums are 64 bits wide even where the columns are
            // 32.
            for (size_t i = 0; i < n; ++i) sums[i + C] = sums[i] + columns[i];
            typename P::Pixel* out = rowAt<P>(t.pixels, t.pitch, y);
            uint32_t ch[4];
            for (int32_t x = 0; x < t.width; ++x) {
                const BoxSpan& q = bx[x];
                // The weights of both axes are multiplied into the sums, so the divisor is the
                // product of both areas.
                const uint64_t e = boxScale(q.area * k.area);
                const Sum* first = columns + static_cast<size_t>(q.f0) * C;
                const Sum* last = columns + static_cast<size_t>(q.c1 - 1) * C;
                for (int c = 0; c < C; ++c) {
                    const uint64_t T = 256 * (sums[static_cast<size_t>(q.c1) * C + c] -
                                              sums[static_cast<size_t>(q.f0) * C + c]) -
                                       uint64_t{q.r0} * first[c] - uint64_t{256 - q.r1} * last[c];
                    // The shift removes the 32 bits of the reciprocal and 8 more for the 257/256
                    // factor: a uniform 200 gives 200 x 257 / 256 = 200.78, cut to 200.
                    const uint64_t v = (e * T) >> 40;
                    ch[c] = v > 255 ? 255 : static_cast<uint32_t>(v);
                }
                out[x] = static_cast<typename P::Pixel>(P::join(ch));
            }
        }
    }
    delete[] columns;
    delete[] sums;
    delete[] bx;
    delete[] by;
    return ok;
}

// An axis of unchanged size goes the bilinear way; its step is exactly one pixel and its weights
// are 0, so the pixels pass through unaltered.
template <class P>
bool resampleIn(const Image& s, const Target& t) {
    const bool boxX = t.width < s.width, boxY = t.height < s.height;
    if (boxX && boxY) {
        // One result line may cover the full height, and 256 x 255 x 65000 = 4243200000 still fits
        // in 32 bits. Raising the limit much further would let the column sums wrap.
        if (s.height < 65000)
            return resampleBoxXY<P, uint32_t>(s, t);
        return resampleBoxXY<P, uint64_t>(s, t);
    }
    if (boxX)
        return resampleBoxX<P>(s, t);
    if (boxY)
        return resampleBoxY<P>(s, t);
    return resampleBilinear<P>(s, t);
}

}  // namespace

TScSurface* tscResampleSurface(TScSurface* surface, int32_t width, int32_t height) {
    if (!surface || width < 1 || height < 1)
        return nullptr;
    TScSurface* result = TScSurface::create(width, height, surface->getPixelFormat());
    if (!result)
        return nullptr;
    const int32_t working = tscTransformWorkingFormat(surface->getPixelFormat());
    void* target = nullptr;
    const int32_t targetPitch = result->lock(&target, working, TSC_LOCK_DISCARD);
    // The result is still returned when it cannot be locked in the working format; it is cleared
    // through its own format instead.
    if (!targetPitch) {
        TScResampleKernels::clearBlock(result);
        return result;
    }
    void* source = nullptr;
    const int32_t sourcePitch = surface->lock(&source, working, TSC_LOCK_READ_ONLY);
    bool ok = true;
    if (sourcePitch) {
        const Image s = {static_cast<const uint8_t*>(source), sourcePitch, surface->getWidth(),
                         surface->getHeight()};
        const Target t = {static_cast<uint8_t*>(target), targetPitch, width, height};
        ok = working == PF_RGB555_16 ? resampleIn<Pixel16>(s, t) : resampleIn<Pixel32>(s, t);
        surface->unlock();
    } else {
        std::memset(target, 0, static_cast<size_t>(targetPitch) * height);
    }
    // The result is unlocked before the failure test, so it is no longer locked when it is
    // deleted.
    result->unlock();
    if (!ok) {
        delete result;
        return nullptr;
    }
    return result;
}

TScSurface* tscResizeSurface(TScSurface* surface, int32_t width, int32_t height) {
    return tscResampleSurface(surface, width, height);
}

TScSurface* tscScaleSurface(TScSurface* surface, TScFixed scaleX, TScFixed scaleY) {
    if (!surface)
        return nullptr;
    // A scale of 0.5 (raw 0x8000) on a width of 100 gives 3276800 >> 16 = 50. A product that wraps
    // negative or comes to less than one pixel is turned away by the size check of
    // tscResampleSurface.
    return tscResampleSurface(surface, tscMulInt32(surface->getWidth(), scaleX.raw()) >> 16,
                              tscMulInt32(surface->getHeight(), scaleY.raw()) >> 16);
}

TScTexture* tscCreateMipmappedTexture(TScGraphicsDevice* device, TScSurface* surface, uint32_t flags) {
    if (!device || !surface)
        return nullptr;
    if (!(flags & (TSC_TEXTURE_SINGLE_LEVEL | TSC_TEXTURE_MIPMAP_CALLER)))
        flags |= TSC_TEXTURE_MIPMAP_FILLED;
    TScTexture* texture = device->createTexture(surface, flags);
    // The caller gets the texture as created, or null if creation failed; only the remaining case
    // goes on to fill levels.
    if (!texture || (flags & (TSC_TEXTURE_SINGLE_LEVEL | TSC_TEXTURE_MIPMAP_CALLER)))
        return texture;
    int32_t levels = 0, width = 0, height = 0;
    texture->getInfo(&levels, nullptr, &width, &height);

    // Keyed pixels become transparent, so the reductions do not bleed the key colour.
    TScSurface* base = surface;
    TScSurface* copy = nullptr;
    // Only memory surfaces are asked for a colour key; for other kinds the cast gives null and the
    // surface is used as it is.
    TScMemorySurface* memory = dynamic_cast<TScMemorySurface*>(surface);
    if (memory && memory->isColourKeyEnabled()) {
        const int32_t format = surface->getPixelFormat();
        copy = TScSurface::create(surface->getWidth(), surface->getHeight(),
                                  tscPixelFormatHasAlpha(format) ? format : PF_RGBA5551_16);
        // Without memory for the copy the levels are still built, from the original surface with
        // its key colour. Clearing comes before the blit so that pixels the key leaves out stay at
        // 0.
        if (copy) {
            copy->clear(0);
            copy->blitAll(surface);
            base = copy;
        }
    }
    for (int32_t i = 1; i < levels; ++i) {
        width >>= 1;
        height >>= 1;
        // A null reduction skips this level only; the halved sizes carry on to the next.
        TScSurface* reduced = tscResampleSurface(base, width, height);
        if (!reduced)
            continue;
        TScSurface* level = texture->lockLevel(i, TSC_LOCK_DISCARD);
        if (level) {
            level->clear(0);
            level->blitAll(reduced);
        }
        delete reduced;
        if (level)
            texture->unlockLevel(i);
    }
    // Freed only after the loop, because base may point to it for every level.
    delete copy;
    return texture;
}
