/*
 * Shears, rotates and maps surfaces by a matrix, each time into a new surface. A shear runs as up
 * to two one-axis passes that shift whole rows, then whole columns. A matrix is applied backwards:
 * the mapped corners give the output size, and every output pixel is traced back to a source
 * position and blended from its four neighbours, with everything beyond the image counting as 0.
 * Matrices without rotation or shear take a route that caches blended lines. The filtered variant
 * first shrinks the source by averaging, then maps the smaller image with a compensated matrix.
 */
#include "engine/graphics/images/TScSurfaceTransform.h"

#include <cstddef>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/math/TScMath.h"
#include "engine/graphics/images/TScResample.h"
#include "engine/graphics/images/TScResampleKernels.h"
#include "engine/graphics/pixels/TScSurface.h"

namespace {

using TScResampleKernels::Pixel16;
using TScResampleKernels::Pixel32;

// Sizes are worked out in 64 bits and compared with this before they are narrowed to int32_t.
constexpr int64_t kMaxSide = INT32_MAX;
// Scale factors as products: shifting negative values left is undefined.
constexpr int64_t kTwo32 = int64_t{1} << 32;
constexpr int64_t kTwo48 = int64_t{1} << 48;

// Rounds 16.16 up to whole pixels: 1.5 (0x18000) becomes 2 and -0.5 becomes 0. The shift rounds
// towards minus infinity, so negative values come out right as well.
inline int64_t ceilFixed(int64_t v) {
    return (v + 0xFFFF) >> 16;
}

// A surface locked for the length of a scope; pixels is null when the lock failed.
class Locked {
public:
    // The surface must not be null, and it must outlive this object, which keeps only a plain
    // pointer to it.
    Locked(TScSurface* s, int32_t format, uint32_t flags) : surface(s) {
        pitch = s->lock(&pixels, format, flags);
        if (!pitch)
            pixels = nullptr;
    }
    ~Locked() {
        // A failed lock must not be paired with an unlock, and the null pixels pointer is what
        // records the failure.
        if (pixels)
            surface->unlock();
    }
    // A copy would unlock the same surface a second time.
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    TScSurface* surface;
    void* pixels = nullptr;
    int32_t pitch = 0;
};

// Writes count pixels of one output line (every stride-th element from dst) as the source line
// shifted by d (16.16): pixel X blends the source pixels around X - d, pixels outside being 0.
template <class P>
void shiftLine(const typename P::Pixel* src, ptrdiff_t srcStride, int32_t n, typename P::Pixel* dst,
               ptrdiff_t dstStride, int32_t count, int32_t d) {
    for (int32_t x = 0; x < count; ++x) {
        // With d = 1.5, pixel 2 reads position 0.5 and mixes source pixels 0 and 1 equally. Pixel
        // 1 reads -0.5: the shift gives i = -1 with a fraction of one half, so it mixes 0 with
        // pixel 0, and the edge fades out.
        const int64_t q = (static_cast<int64_t>(x) << 16) - d;
        const int64_t i = q >> 16;
        const uint32_t f = static_cast<uint32_t>(q & 0xFFFF);
        const uint32_t a = (i >= 0 && i < n) ? src[i * srcStride] : 0;
        uint32_t v = a;
        // At a whole position the right neighbour has no weight, so it is not fetched.
        if (f) {
            const uint32_t b = (i + 1 >= 0 && i + 1 < n) ? src[(i + 1) * srcStride] : 0;
            v = P::lerp(a, b, P::shearWeight(f));
        }
        dst[x * dstStride] = static_cast<typename P::Pixel>(v);
    }
}

// Row y moves right by offset + y x shear. The offset is chosen by tscShearSurface so that the
// leftmost row starts at column 0.
template <class P>
void shearRows(const Locked& s, int32_t w, int32_t h, const Locked& t, int32_t width, int32_t offset,
               TScFixed shear) {
    for (int32_t y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const typename P::Pixel*>(static_cast<const uint8_t*>(s.pixels) +
                                                                     static_cast<size_t>(y) * s.pitch);
        auto* dst = reinterpret_cast<typename P::Pixel*>(static_cast<uint8_t*>(t.pixels) +
                                                         static_cast<size_t>(y) * t.pitch);
        shiftLine<P>(src, 1, w, dst, 1, width, tscAdd32(offset, tscMulInt32(y, shear.raw())));
    }
}

template <class P>
void shearColumns(const Locked& s, int32_t w, int32_t h, const Locked& t, int32_t height, int32_t offset,
                  TScFixed shear) {
    // shiftLine steps in pixels, so the byte pitch is divided by the pixel size; this relies on
    // the pitch being a multiple of it. A column is then just a line whose stride is one row.
    const ptrdiff_t sStride = s.pitch / static_cast<int32_t>(sizeof(typename P::Pixel));
    const ptrdiff_t tStride = t.pitch / static_cast<int32_t>(sizeof(typename P::Pixel));
    const auto* src = static_cast<const typename P::Pixel*>(s.pixels);
    auto* dst = static_cast<typename P::Pixel*>(t.pixels);
    for (int32_t x = 0; x < w; ++x)
        shiftLine<P>(src + x, sStride, h, dst + x, tStride, height,
                     tscAdd32(offset, tscMulInt32(x, shear.raw())));
}

// Both surfaces must have the same size and format, since each row is copied raw with the target's
// pitch. A source that cannot be locked leaves the target zeroed.
void copySurface(TScSurface* from, TScSurface* to) {
    Locked s(from, PF_NONE, TSC_LOCK_READ_ONLY);
    Locked t(to, PF_NONE, TSC_LOCK_DISCARD);
    if (!t.pixels)
        return;
    for (int32_t y = 0; y < to->getHeight(); ++y) {
        uint8_t* d = static_cast<uint8_t*>(t.pixels) + static_cast<size_t>(y) * t.pitch;
        if (s.pixels)
            std::memcpy(d, static_cast<const uint8_t*>(s.pixels) + static_cast<size_t>(y) * s.pitch,
                        static_cast<size_t>(t.pitch));
        else
            std::memset(d, 0, static_cast<size_t>(t.pitch));
    }
}

// Takes 64-bit sizes so that an oversized result is refused with null instead of being cut down by
// the cast.
TScSurface* createSized(int64_t width, int64_t height, int32_t format) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    return TScSurface::create(static_cast<int32_t>(width), static_cast<int32_t>(height), format);
}

// A pass changes one dimension only: the output width for rows, the output height for columns. The
// other one is taken from the source.
void shearLines(const Locked& s, int32_t w, int32_t h, const Locked& t, TScSurface* result, bool rows,
                int32_t working, int32_t offset, TScFixed shear) {
    if (rows) {
        if (working == PF_RGB555_16)
            shearRows<Pixel16>(s, w, h, t, result->getWidth(), offset, shear);
        else
            shearRows<Pixel32>(s, w, h, t, result->getWidth(), offset, shear);
    } else {
        if (working == PF_RGB555_16)
            shearColumns<Pixel16>(s, w, h, t, result->getHeight(), offset, shear);
        else
            shearColumns<Pixel32>(s, w, h, t, result->getHeight(), offset, shear);
    }
}

// One shear pass from source (read in the working format) into a new surface of format.
TScSurface* shearPass(TScSurface* source, bool rows, int64_t width, int64_t height, int32_t format,
                      int32_t offset, TScFixed shear) {
    TScSurface* result = createSized(width, height, format);
    if (!result)
        return nullptr;
    // The source's format decides the working format, and both surfaces are locked in it even if
    // the result itself was created in another format.
    const int32_t working = tscTransformWorkingFormat(source->getPixelFormat());
    {
        Locked t(result, working, TSC_LOCK_DISCARD);
        if (t.pixels) {
            Locked s(source, working, TSC_LOCK_READ_ONLY);
            if (s.pixels)
                shearLines(s, source->getWidth(), source->getHeight(), t, result, rows, working, offset,
                           shear);
            else
                std::memset(t.pixels, 0, static_cast<size_t>(t.pitch) * result->getHeight());
            // Leaving the block destroys the Locked objects, source first, so both surfaces are
            // unlocked by the time the caller gets the result.
            return result;
        }
    }
    // Reached only if the result could not be locked in the working format; it is handed back
    // cleared instead of null.
    TScResampleKernels::clearBlock(result);
    return result;
}

// floor(a / b) for b != 0.
inline __int128 floorDiv(__int128 a, __int128 b) {
    // Division in C++ rounds towards zero, so a negative quotient with a remainder has to go one
    // lower: -7 / 2 gives -3 and is corrected to -4. Without this, positions left of or above the
    // image would be rounded the opposite way from those inside.
    __int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// One sampled position along an axis: positions carried at 32 fraction bits are rounded down to
// 16.16; a position below -1 or at or past the last pixel samples nothing.
struct Tap {
    // When false, index and weight are just zeros and must not be used for sampling.
    bool inside;
    int64_t index;    // the left (or upper) neighbour
    uint32_t weight;  // of the right (or lower) neighbour
};

template <class P, class Position>
inline Tap tapAt(Position position, int64_t limit) {
    // limit is the image size in 16.16. For a width of 4, position 3.5 still counts: index 3 with
    // half weight, mixing the last pixel with 0. Position -0.5 gives index -1 and mixes 0 with
    // pixel 0. The range is tested before the narrowing below, so a huge 128-bit position cannot
    // wrap into the image.
    const Position wide = position >> 16;
    if (wide < -0x10000 || wide >= limit)
        return {false, 0, 0};
    const int64_t fixed = static_cast<int64_t>(wide);
    return {true, fixed >> 16, P::weight(static_cast<uint32_t>(fixed & 0xFFFF))};
}

// Null stands for a line outside the image; pixelOrZero reads it as zeros and scaleRows replaces
// it with its blank line.
template <class P>
inline const typename P::Pixel* sourceRow(const Locked& s, int32_t h, int64_t j) {
    if (j < 0 || j >= h)
        return nullptr;
    return reinterpret_cast<const typename P::Pixel*>(static_cast<const uint8_t*>(s.pixels) +
                                                      static_cast<size_t>(j) * s.pitch);
}

// Row or column entries beyond the image read as 0.
template <class P>
inline uint32_t pixelOrZero(const typename P::Pixel* row, int32_t w, int64_t i) {
    return row && i >= 0 && i < w ? row[i] : 0;
}

// One output row of the general mapping, with (u, v) stepped in Position (64 bits where the row's
// positions fit, else 128).
template <class P, class Position>
void mapRow(const Locked& s, int32_t w, int32_t h, typename P::Pixel* out, int32_t width, Position u,
            Position v, Position uStep, Position vStep) {
    const int64_t uLimit = static_cast<int64_t>(w) << 16, vLimit = static_cast<int64_t>(h) << 16;
    for (int32_t x = 0; x < width; ++x, u += uStep, v += vStep) {
        const Tap tx = tapAt<P>(u, uLimit), ty = tapAt<P>(v, vLimit);
        uint32_t value = 0;
        if (tx.inside && ty.inside) {
            const int64_t i = tx.index;
            const auto* row = sourceRow<P>(s, h, ty.index);
            const auto* next = sourceRow<P>(s, h, ty.index + 1);
            uint32_t p00, p10, p01, p11;
            // Most of the bounds tests are avoided here, because these conditions already cover
            // all four reads.
            if (row && next && i >= 0 && i + 1 < w) {
                // Inside: all four neighbours exist.
                p00 = row[i];
                p10 = row[i + 1];
                p01 = next[i];
                p11 = next[i + 1];
            } else {
                p00 = pixelOrZero<P>(row, w, i);
                p10 = pixelOrZero<P>(row, w, i + 1);
                p01 = pixelOrZero<P>(next, w, i);
                p11 = pixelOrZero<P>(next, w, i + 1);
            }
            // Across first, then down. scaleRows blends in the same order, and since each lerp
            // rounds down, swapping the order in one of them would make their results differ.
            value = P::lerp(P::lerp(p00, p10, tx.weight), P::lerp(p01, p11, tx.weight), ty.weight);
        }
        out[x] = static_cast<typename P::Pixel>(value);
    }
}

// Testing a row's start and end is enough, because positions change linearly between them. The
// limit of 2^62 leaves headroom below the 64-bit range.
inline bool fits64(__int128 a, __int128 b) {
    constexpr __int128 kLimit = static_cast<__int128>(1) << 62;
    return a > -kLimit && a < kLimit && b > -kLimit && b < kLimit;
}

// floor((a (256 - w) + b w) / 256) per byte of whole rows: each 16-bit lane sum stays below 2^16.
inline void lerpRows(const uint32_t* a, const uint32_t* b, uint32_t* out, int32_t n, uint32_t w) {
    // Counts the pixels done, so the plain loop at the end finishes the remainder, or the whole
    // row when SSE2 is not available.
    int32_t x = 0;
#if defined(__SSE2__)
    // Weights go up to 256 and still fit a 16-bit lane. The two products add up to at most 255 x
    // 256 = 65280, so the low halves kept by mullo are exact, provided the shift afterwards is the
    // logical one.
    const __m128i wb = _mm_set1_epi16(static_cast<int16_t>(w)),
                  wa = _mm_set1_epi16(static_cast<int16_t>(256 - w));
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= n; x += 4) {
        const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(av, zero), wa),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(bv, zero), wb)),
                                          8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(av, zero), wa),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(bv, zero), wb)),
                                          8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    // The scalar blend uses the same formula, so a pixel's value does not depend on whether it
    // fell into a group of four.
    for (; x < n; ++x) out[x] = TScResampleKernels::Pixel32::lerp(a[x], b[x], w);
}
// Serves the 16-bit pixels; for uint32_t rows overload resolution prefers the plain function
// above.
template <class Pixel>
inline void lerpRows(const Pixel* a, const Pixel* b, Pixel* out, int32_t n, uint32_t w) {
    for (int32_t x = 0; x < n; ++x) out[x] = static_cast<Pixel>(TScBlend16::alpha(a[x], b[x], w));
}

// A column of a mapping without rotation or shear: its left source pixel and the right one's weight.
struct Column {
    enum Kind : uint8_t { OUTSIDE, EDGE, INTERIOR };  // EDGE: a neighbour lies beyond the image
    // Can be -1 for an EDGE column, whose right neighbour is then pixel 0.
    int32_t index;
    uint16_t weight;
    Kind kind;
};

// Only INTERIOR columns are read without a bounds test, so a wrong kind in the table would read
// past the line. src must be a real line; lines outside the image are dealt with before this.
template <class P>
inline typename P::Pixel blendColumn(const typename P::Pixel* src, int32_t w, const Column& c) {
    if (c.kind == Column::INTERIOR)
        return static_cast<typename P::Pixel>(P::lerp(src[c.index], src[c.index + 1], c.weight));
    if (c.kind == Column::EDGE)
        return static_cast<typename P::Pixel>(
            P::lerp(pixelOrZero<P>(src, w, c.index), pixelOrZero<P>(src, w, c.index + 1), c.weight));
    // Columns outside sample nothing: 0 here, and 0 blended with 0 down the rows.
    return 0;
}

// One source line blended across into the output's columns.
template <class P>
void blendLine(const typename P::Pixel* src, int32_t w, const Column* columns, typename P::Pixel* dst,
               int32_t width) {
    for (int32_t x = 0; x < width; ++x) dst[x] = blendColumn<P>(src, w, columns[x]);
}

#if defined(__SSE2__)
// Four interior columns at a time: each column's two neighbours are interleaved channel by channel
// and one multiply-add per column forms a (256 - w) + b w for its four channels at once.
template <>
void blendLine<TScResampleKernels::Pixel32>(const uint32_t* src, int32_t w, const Column* columns,
                                            uint32_t* dst, int32_t width) {
    const __m128i zero = _mm_setzero_si128();
    auto column = [&](const Column& c) {
        const __m128i left = _mm_cvtsi32_si128(static_cast<int>(src[c.index]));
        const __m128i right = _mm_cvtsi32_si128(static_cast<int>(src[c.index + 1]));
        // Interleaving gives left and right bytes in pairs, widened to 16 bits, to match weights
        // that hold 256 - w in the low half and w in the high half. For left 100, right 200 and w
        // = 64 the multiply-add yields 100 x 192 + 200 x 64 = 32000, and the shift makes it 125.
        const __m128i pairs = _mm_unpacklo_epi8(_mm_unpacklo_epi8(left, right), zero);
        const __m128i weights =
            _mm_set1_epi32(static_cast<int>((256u - c.weight) | uint32_t{c.weight} << 16));
        return _mm_srli_epi32(_mm_madd_epi16(pairs, weights), 8);
    };
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const Column* c = columns + x;
        // The vector path reads index + 1 unchecked, so one column at the edge or outside sends
        // the group of four through blendColumn.
        if (c[0].kind != Column::INTERIOR || c[1].kind != Column::INTERIOR || c[2].kind != Column::INTERIOR ||
            c[3].kind != Column::INTERIOR) {
            for (int k = 0; k < 4; ++k) dst[x + k] = blendColumn<TScResampleKernels::Pixel32>(src, w, c[k]);
            continue;
        }
        // The values are at most 255 by now, so the saturating packs only narrow them.
        const __m128i low = _mm_packs_epi32(column(c[0]), column(c[1]));
        const __m128i high = _mm_packs_epi32(column(c[2]), column(c[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(low, high));
    }
    for (; x < width; ++x) dst[x] = blendColumn<TScResampleKernels::Pixel32>(src, w, columns[x]);
}
#endif

// A matrix without rotation or shear: every row samples the same columns and every column the
// same rows. Source lines are blended across once into a two-line cache and the output rows
// blend two cached lines, which gives the per-pixel mapping's values exactly (the same taps and
// the same products, in the same order).
template <class P, class RowV>
bool scaleRows(const Locked& s, int32_t w, int32_t h, const Locked& t, int32_t width, int32_t height,
               __int128 u0, __int128 uStep, RowV rowV) {
    typedef typename P::Pixel Pixel;
    const int64_t uLimit = static_cast<int64_t>(w) << 16, vLimit = static_cast<int64_t>(h) << 16;
    Column* columns = new (std::nothrow) Column[static_cast<size_t>(width)];
    // Two cached lines and, as the third, the blank line used for source lines outside the image.
    Pixel* lines = new (std::nothrow) Pixel[static_cast<size_t>(width) * 3];
    if (!columns || !lines) {
        delete[] columns;
        delete[] lines;
        // Nothing has been written yet; the caller then maps the image pixel by pixel, which needs
        // no memory.
        return false;
    }
    __int128 u = u0;
    for (int32_t x = 0; x < width; ++x, u += uStep) {
        const Tap tap = tapAt<P>(u, uLimit);
        // Both neighbours must exist. An outside tap may also pass this test with its index of 0,
        // which is why inside is checked first below.
        const bool interior = tap.index >= 0 && tap.index + 1 < w;
        columns[x] = {static_cast<int32_t>(tap.index), static_cast<uint16_t>(tap.weight),
                      !tap.inside ? Column::OUTSIDE
                      : interior  ? Column::INTERIOR
                                  : Column::EDGE};
    }
    Pixel* const zero = lines + static_cast<size_t>(width) * 2;
    std::memset(zero, 0, sizeof(Pixel) * static_cast<size_t>(width));
    // INT64_MIN equals no line number that can be asked for, so both slots start out empty.
    int64_t lineOf[2] = {INT64_MIN, INT64_MIN};
    auto blended = [&](int64_t j, int64_t keep) -> const Pixel* {
        // Tested before the cache, so lines outside the image take up no slot.
        const Pixel* src = sourceRow<P>(s, h, j);
        if (!src)
            return zero;
        for (int k = 0; k < 2; ++k)
            if (lineOf[k] == j)
                return lines + static_cast<size_t>(k) * width;
        const int slot = lineOf[0] == keep ? 1 : 0;
        lineOf[slot] = j;
        Pixel* dst = lines + static_cast<size_t>(slot) * width;
        blendLine<P>(src, w, columns, dst, width);
        return dst;
    };
    for (int32_t y = 0; y < height; ++y) {
        const __int128 v = rowV(y);
        Pixel* out =
            reinterpret_cast<Pixel*>(static_cast<uint8_t*>(t.pixels) + static_cast<size_t>(y) * t.pitch);
        const Tap ty = tapAt<P>(v, vLimit);
        if (!ty.inside) {
            std::memset(out, 0, sizeof(Pixel) * static_cast<size_t>(width));
            continue;
        }
        // Each call protects the line of the other, so a is still valid after b has been fetched.
        const Pixel* a = blended(ty.index, ty.index + 1);
        const Pixel* b = blended(ty.index + 1, ty.index);
        lerpRows(a, b, out, width, ty.weight);
    }
    delete[] columns;
    delete[] lines;
    return true;
}

// Inverse mapping with positions carried at 32 fraction bits; sampled positions are rounded
// down to 16.16.
template <class P>
void transformPixels(const Locked& s, int32_t w, int32_t h, const Locked& t, int32_t width, int32_t height,
                     const TScMatrix3& m, int64_t minX, int64_t minY) {
    // Points are row vectors: x' = a u + c v + m[6] and y' = b u + d v + m[7]. The code solves
    // this for u and v, so the determinant must not be 0; tscTransformSurface checks that first.
    const int64_t a = m[0].raw(), b = m[1].raw(), c = m[3].raw(), d = m[4].raw();
    const __int128 det = static_cast<__int128>(a) * d - static_cast<__int128>(b) * c;
    // Per-column steps of (u, v), 32 fraction bits.
    const __int128 uStepX = floorDiv(static_cast<__int128>(d) * kTwo48, det);
    // The factor 2^48 sets the scale: an entry with 16 fraction bits over a determinant with 32
    // leaves 32. For a matrix that doubles both axes, d = 2^17 and det = 2^34, so uStepX is 2^31,
    // half a source pixel per output pixel.
    const __int128 vStepX = floorDiv(static_cast<__int128>(-b) * kTwo48, det);
    // Each row starts from the exact inverse image, so rounding does not drift down the image.
    auto rowStart = [&](int32_t y, __int128* u, __int128* v) {
        // minX and minY are whole pixels of the mapped plane, so they are brought to 16.16 before
        // the translation is taken off.
        const __int128 dx = static_cast<__int128>(minX) * 65536 - m[6].raw();
        const __int128 dy = static_cast<__int128>(minY + y) * 65536 - m[7].raw();
        *u = floorDiv((dx * d - dy * c) * kTwo32, det);
        *v = floorDiv((dy * a - dx * b) * kTwo32, det);
    };
    if (b == 0 && c == 0) {
        // Without rotation or shear every row starts at the same u.
        __int128 u0, v0;
        rowStart(0, &u0, &v0);
        auto rowV = [&](int32_t y) {
            __int128 u, v;
            rowStart(y, &u, &v);
            return v;
        };
        // A false return means the tables could not be allocated, and the general loop below does
        // the whole image instead.
        if (scaleRows<P>(s, w, h, t, width, height, u0, uStepX, rowV))
            return;
    }
    for (int32_t y = 0; y < height; ++y) {
        __int128 u, v;
        rowStart(y, &u, &v);
        auto* out = reinterpret_cast<typename P::Pixel*>(static_cast<uint8_t*>(t.pixels) +
                                                         static_cast<size_t>(y) * t.pitch);
        // The position after the last pixel is included, because mapRow still adds the step once
        // more at the end of the row.
        const __int128 uEnd = u + uStepX * width, vEnd = v + vStepX * width;
        // Decided for each row: 64-bit stepping when positions and steps fit, 128-bit otherwise.
        // Both give the same samples.
        if (fits64(u, uEnd) && fits64(v, vEnd) && fits64(uStepX, vStepX))
            mapRow<P, int64_t>(s, w, h, out, width, static_cast<int64_t>(u), static_cast<int64_t>(v),
                               static_cast<int64_t>(uStepX), static_cast<int64_t>(vStepX));
        else
            mapRow<P, __int128>(s, w, h, out, width, u, v, uStepX, vStepX);
    }
}

}  // namespace

TScSurface* tscShearSurface(TScSurface* surface, TScFixed sx, TScFixed sy) {
    if (!surface)
        return nullptr;
    const int32_t w = surface->getWidth(), h = surface->getHeight();
    const int32_t format = surface->getPixelFormat();
    const TScFixed zero = TScFixed::fromRaw(0);
    const TScFixed W = TScFixed::fromInt(w), H = TScFixed::fromInt(h);
    const TScFixed cornerX[4] = {zero, W, zero, W}, cornerY[4] = {zero, zero, H, H};

    // No shear on either axis gives a plain copy, without a trip through the working format.
    if (sx == zero && sy == zero) {
        TScSurface* copy = TScSurface::create(w, h, format);
        if (copy)
            copySurface(surface, copy);
        return copy;
    }

    // Corners after the horizontal pass, before its offset.
    TScFixed shearedX[4];
    // The corners include 0 and W unmoved, so minX ends at 0 or below and maxX at W or above. For
    // a 100 x 50 image and sx = -0.5 the corners land at 0, 100, -25 and 75, which makes the width
    // 125.
    int64_t minX = W.raw(), maxX = 0;
    for (int i = 0; i < 4; ++i) {
        shearedX[i] = cornerX[i] + sx * cornerY[i];
        minX = shearedX[i].raw() < minX ? shearedX[i].raw() : minX;
        maxX = shearedX[i].raw() > maxX ? shearedX[i].raw() : maxX;
    }
    const int64_t width = ceilFixed(maxX - minX);
    // A negative shear pushes the lower rows left of 0, so everything moves right by -sx x h: 25
    // pixels in the example of 100 x 50 with sx = -0.5. A positive shear needs no shift.
    const TScFixed offset1 = sx.raw() > 0 ? zero : TScFixed::fromRaw(tscMulInt32(tscNeg32(sx.raw()), h));

    TScSurface* horizontal = nullptr;
    if (sx != zero) {
        // The last pass writes the source's format; an intermediate stays in the working format
        // so that no conversion round trip loses precision.
        const int32_t passFormat = sy != zero ? tscTransformWorkingFormat(format) : format;
        horizontal = shearPass(surface, true, width, h, passFormat, offset1.raw(), sx);
        // Covers both a failed pass, which returns null, and a finished one when there is no
        // vertical shear.
        if (!horizontal || sy == zero)
            return horizontal;
    }

    int64_t minY = H.raw(), maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const int64_t y = (cornerY[i] + sy * shearedX[i]).raw();
        minY = y < minY ? y : minY;
        maxY = y > maxY ? y : maxY;
    }
    // Column X of the intermediate image stands for x = X - offset1, so its shift is sy x (X -
    // offset1) - minY. The part that does not depend on X is collected here: with minY = 0,
    // offset1 = 25 and sy = 1 it is -25, and column 25 stays in place.
    const int32_t offset2 = tscSub32(static_cast<int32_t>(-minY), (sy * offset1).raw());
    TScSurface* vertical = shearPass(horizontal ? horizontal : surface, false, horizontal ? width : w,
                                     ceilFixed(maxY - minY), format, offset2, sy);
    // The intermediate image belongs to this function; it is null when there was no horizontal
    // pass.
    delete horizontal;
    return vertical;
}

TScSurface* tscRotateSurface(TScSurface* surface, TScFixed angle) {
    TScMatrix3 m;
    m.setRotation2D(angle);
    // The position of the rotated image is computed but dropped, so a caller who needs it has to
    // use tscTransformSurface directly.
    TScVector2 offset;
    return tscTransformSurface(surface, m, offset);
}

// On success offset receives the place of the result's top left pixel in the mapped plane. It is
// left untouched when null is returned.
TScSurface* tscTransformSurface(TScSurface* surface, const TScMatrix3& m, TScVector2& offset) {
    if (!surface)
        return nullptr;
    const int64_t det =
        static_cast<int64_t>(m[0].raw()) * m[4].raw() - static_cast<int64_t>(m[1].raw()) * m[3].raw();
    // Such a matrix flattens the image to a line or a point and has no inverse to trace pixels
    // back with.
    if (det == 0)
        return nullptr;
    const int32_t w = surface->getWidth(), h = surface->getHeight();
    const TScFixed zero = TScFixed::fromRaw(0);
    const TScVector2 corners[4] = {TScVector2(zero, zero), TScVector2(TScFixed::fromInt(w), zero),
                                   TScVector2(zero, TScFixed::fromInt(h)),
                                   TScVector2(TScFixed::fromInt(w), TScFixed::fromInt(h))};
    // Starting from the opposite extremes lets the first corner set all four bounds.
    int64_t loX = INT64_MAX, loY = INT64_MAX, hiX = INT64_MIN, hiY = INT64_MIN;
    for (const TScVector2& c : corners) {
        const TScVector2 p = m.transformPoint2D(c);
        loX = p.x.raw() < loX ? p.x.raw() : loX;
        loY = p.y.raw() < loY ? p.y.raw() : loY;
        hiX = p.x.raw() > hiX ? p.x.raw() : hiX;
        hiY = p.y.raw() > hiY ? p.y.raw() : hiY;
    }
    // The shift rounds down for negative values too, so the output starts on a whole pixel at or
    // before the leftmost and topmost corner.
    const int64_t minX = loX >> 16, minY = loY >> 16;
    // One pixel more than the rounded bounds: a width of 10 under the identity matrix gives 10 - 0
    // + 1 = 11.
    const int64_t width = ceilFixed(hiX) - minX + 1, height = ceilFixed(hiY) - minY + 1;
    TScSurface* result = createSized(width, height, surface->getPixelFormat());
    if (!result)
        return nullptr;
    offset.set(TScFixed::fromInt(static_cast<int32_t>(minX)), TScFixed::fromInt(static_cast<int32_t>(minY)));

    const int32_t working = tscTransformWorkingFormat(surface->getPixelFormat());
    {
        // The inner block ends the locks: the return inside it unlocks both surfaces, and
        // clearBlock below runs only when this lock has failed.
        Locked t(result, working, TSC_LOCK_DISCARD);
        if (t.pixels) {
            Locked s(surface, working, TSC_LOCK_READ_ONLY);
            if (!s.pixels)
                std::memset(t.pixels, 0, static_cast<size_t>(t.pitch) * result->getHeight());
            else if (working == PF_RGB555_16)
                transformPixels<Pixel16>(s, w, h, t, result->getWidth(), result->getHeight(), m, minX, minY);
            else
                transformPixels<Pixel32>(s, w, h, t, result->getWidth(), result->getHeight(), m, minX, minY);
            return result;
        }
    }
    TScResampleKernels::clearBlock(result);
    return result;
}

TScSurface* tscTransformSurfaceFiltered(TScSurface* surface, const TScMatrix3& m, TScVector2& offset) {
    if (!surface)
        return nullptr;
    // Points are row vectors (p' = p M): the source x axis maps to row 0, the y axis to row 1.
    const TScFixed lx = TScVector2(m[0], m[1]).lengthSquared();
    const TScFixed ly = TScVector2(m[3], m[4]).lengthSquared();
    // A row of squared length 0 would also make the scale 0, and the reciprocal taken further down
    // would divide by it.
    if (lx.raw() == 0 || ly.raw() == 0)
        return nullptr;
    // A square that wrapped negative is far above 1.0: that axis needs no reduction.
    const bool shrinkX = lx.raw() > 0 && lx.raw() < TSC_FIXED_ONE;
    const bool shrinkY = ly.raw() > 0 && ly.raw() < TSC_FIXED_ONE;
    // Nothing shrinks, so blending four neighbours per pixel misses no source pixels through
    // reduction and the plain mapping is enough.
    if (!shrinkX && !shrinkY)
        return tscTransformSurface(surface, m, offset);
    const TScFixed one = TScFixed::fromInt(1);
    // The length of a matrix row is the scale along that source axis. Axes that do not shrink keep
    // 1.0, so the averaging never enlarges the image.
    const TScFixed sx = shrinkX ? TScMath::sqrt(lx) : one;
    const TScFixed sy = shrinkY ? TScMath::sqrt(ly) : one;
    TScSurface* reduced = sx.raw() > 0 && sy.raw() > 0 ? tscScaleSurface(surface, sx, sy) : nullptr;
    // If the reduced size falls below one pixel or memory runs out, the image is mapped unfiltered
    // instead of failing.
    if (!reduced)
        return tscTransformSurface(surface, m, offset);
    TScMatrix3 unscale;
    unscale.setIdentity();
    // The reciprocal in 16.16: for sx = 0.25 (raw 16384) it is 2^32 / 16384 = 262144, which is
    // 4.0. A matrix scaling by 0.25 thus shrinks 400 pixels to 100, and the combined matrix maps
    // those one to one. The offset stays in the plane of m, as this factor is applied before m.
    unscale[0] = TScFixed::fromRaw(static_cast<int32_t>((int64_t{1} << 32) / sx.raw()));
    unscale[4] = TScFixed::fromRaw(static_cast<int32_t>((int64_t{1} << 32) / sy.raw()));
    // The reduced image is first scaled back up to the source's size, then mapped by M.
    TScSurface* result = tscTransformSurface(reduced, unscale * m, offset);
    // The reduced image is only a step on the way; the mapped result does not refer to it.
    delete reduced;
    return result;
}
