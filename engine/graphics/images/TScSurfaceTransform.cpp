#include "engine/graphics/images/TScSurfaceTransform.h"

#include <cstddef>
#include <cstring>

#include "engine/core/math/TScMath.h"
#include "engine/graphics/images/TScResample.h"
#include "engine/graphics/images/TScResampleKernels.h"
#include "engine/graphics/pixels/TScSurface.h"

namespace {

using TScResampleKernels::Pixel16;
using TScResampleKernels::Pixel32;

constexpr int64_t kMaxSide = INT32_MAX;
// Scale factors as products: shifting negative values left is undefined.
constexpr int64_t kTwo32 = int64_t{1} << 32;
constexpr int64_t kTwo48 = int64_t{1} << 48;

inline int64_t ceilFixed(int64_t v) {
    return (v + 0xFFFF) >> 16;
}

// A surface locked for the length of a scope; pixels is null when the lock failed.
class Locked {
public:
    Locked(TScSurface* s, int32_t format, uint32_t flags) : surface(s) {
        pitch = s->lock(&pixels, format, flags);
        if (!pitch)
            pixels = nullptr;
    }
    ~Locked() {
        if (pixels)
            surface->unlock();
    }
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
        const int64_t q = (static_cast<int64_t>(x) << 16) - d;
        const int64_t i = q >> 16;
        const uint32_t f = static_cast<uint32_t>(q & 0xFFFF);
        const uint32_t a = (i >= 0 && i < n) ? src[i * srcStride] : 0;
        uint32_t v = a;
        if (f) {
            const uint32_t b = (i + 1 >= 0 && i + 1 < n) ? src[(i + 1) * srcStride] : 0;
            v = P::lerp(a, b, P::shearWeight(f));
        }
        dst[x * dstStride] = static_cast<typename P::Pixel>(v);
    }
}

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
    const ptrdiff_t sStride = s.pitch / static_cast<int32_t>(sizeof(typename P::Pixel));
    const ptrdiff_t tStride = t.pitch / static_cast<int32_t>(sizeof(typename P::Pixel));
    const auto* src = static_cast<const typename P::Pixel*>(s.pixels);
    auto* dst = static_cast<typename P::Pixel*>(t.pixels);
    for (int32_t x = 0; x < w; ++x)
        shiftLine<P>(src + x, sStride, h, dst + x, tStride, height,
                     tscAdd32(offset, tscMulInt32(x, shear.raw())));
}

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

TScSurface* createSized(int64_t width, int64_t height, int32_t format) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    return TScSurface::create(static_cast<int32_t>(width), static_cast<int32_t>(height), format);
}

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
            return result;
        }
    }
    TScResampleKernels::clearBlock(result);
    return result;
}

// floor(a / b) for b != 0.
inline __int128 floorDiv(__int128 a, __int128 b) {
    __int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

template <class P>
inline uint32_t pixelOrZero(const Locked& s, int32_t w, int32_t h, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= w || y >= h)
        return 0;
    return reinterpret_cast<const typename P::Pixel*>(static_cast<const uint8_t*>(s.pixels) +
                                                      static_cast<size_t>(y) * s.pitch)[x];
}

// Inverse mapping with positions carried at 32 fraction bits; sampled positions are rounded
// down to 16.16.
template <class P>
void transformPixels(const Locked& s, int32_t w, int32_t h, const Locked& t, int32_t width, int32_t height,
                     const TScMatrix3& m, int64_t minX, int64_t minY) {
    const int64_t a = m[0].raw(), b = m[1].raw(), c = m[3].raw(), d = m[4].raw();
    const __int128 det = static_cast<__int128>(a) * d - static_cast<__int128>(b) * c;
    // Per-column steps of (u, v), 32 fraction bits.
    const __int128 uStepX = floorDiv(static_cast<__int128>(d) * kTwo48, det);
    const __int128 vStepX = floorDiv(static_cast<__int128>(-b) * kTwo48, det);
    const int64_t uLimit = static_cast<int64_t>(w) << 16, vLimit = static_cast<int64_t>(h) << 16;
    for (int32_t y = 0; y < height; ++y) {
        // Each row starts from the exact inverse image, so rounding does not drift down the image.
        const __int128 dx = static_cast<__int128>(minX) * 65536 - m[6].raw();
        const __int128 dy = static_cast<__int128>(minY + y) * 65536 - m[7].raw();
        __int128 u = floorDiv((dx * d - dy * c) * kTwo32, det);
        __int128 v = floorDiv((dy * a - dx * b) * kTwo32, det);
        auto* out = reinterpret_cast<typename P::Pixel*>(static_cast<uint8_t*>(t.pixels) +
                                                         static_cast<size_t>(y) * t.pitch);
        for (int32_t x = 0; x < width; ++x, u += uStepX, v += vStepX) {
            const __int128 uWide = u >> 16, vWide = v >> 16;
            uint32_t value = 0;
            if (uWide >= -0x10000 && uWide < uLimit && vWide >= -0x10000 && vWide < vLimit) {
                const int64_t uf = static_cast<int64_t>(uWide), vf = static_cast<int64_t>(vWide);
                const int64_t i = uf >> 16, j = vf >> 16;
                const uint32_t wx = P::weight(static_cast<uint32_t>(uf & 0xFFFF));
                const uint32_t wy = P::weight(static_cast<uint32_t>(vf & 0xFFFF));
                uint32_t p00, p10, p01, p11;
                if (i >= 0 && j >= 0 && i + 1 < w && j + 1 < h) {
                    // Inside: all four neighbours exist.
                    const auto* row = reinterpret_cast<const typename P::Pixel*>(
                        static_cast<const uint8_t*>(s.pixels) + static_cast<size_t>(j) * s.pitch);
                    const auto* next = reinterpret_cast<const typename P::Pixel*>(
                        reinterpret_cast<const uint8_t*>(row) + s.pitch);
                    p00 = row[i];
                    p10 = row[i + 1];
                    p01 = next[i];
                    p11 = next[i + 1];
                } else {
                    p00 = pixelOrZero<P>(s, w, h, i, j);
                    p10 = pixelOrZero<P>(s, w, h, i + 1, j);
                    p01 = pixelOrZero<P>(s, w, h, i, j + 1);
                    p11 = pixelOrZero<P>(s, w, h, i + 1, j + 1);
                }
                value = P::lerp(P::lerp(p00, p10, wx), P::lerp(p01, p11, wx), wy);
            }
            out[x] = static_cast<typename P::Pixel>(value);
        }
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

    if (sx == zero && sy == zero) {
        TScSurface* copy = TScSurface::create(w, h, format);
        if (copy)
            copySurface(surface, copy);
        return copy;
    }

    // Corners after the horizontal pass, before its offset.
    TScFixed shearedX[4];
    int64_t minX = W.raw(), maxX = 0;
    for (int i = 0; i < 4; ++i) {
        shearedX[i] = cornerX[i] + sx * cornerY[i];
        minX = shearedX[i].raw() < minX ? shearedX[i].raw() : minX;
        maxX = shearedX[i].raw() > maxX ? shearedX[i].raw() : maxX;
    }
    const int64_t width = ceilFixed(maxX - minX);
    const TScFixed offset1 = sx.raw() > 0 ? zero : TScFixed::fromRaw(tscMulInt32(tscNeg32(sx.raw()), h));

    TScSurface* horizontal = nullptr;
    if (sx != zero) {
        // The last pass writes the source's format; an intermediate stays in the working format
        // so that no conversion round trip loses precision.
        const int32_t passFormat = sy != zero ? tscTransformWorkingFormat(format) : format;
        horizontal = shearPass(surface, true, width, h, passFormat, offset1.raw(), sx);
        if (!horizontal || sy == zero)
            return horizontal;
    }

    int64_t minY = H.raw(), maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const int64_t y = (cornerY[i] + sy * shearedX[i]).raw();
        minY = y < minY ? y : minY;
        maxY = y > maxY ? y : maxY;
    }
    const int32_t offset2 = tscSub32(static_cast<int32_t>(-minY), (sy * offset1).raw());
    TScSurface* vertical = shearPass(horizontal ? horizontal : surface, false, horizontal ? width : w,
                                     ceilFixed(maxY - minY), format, offset2, sy);
    delete horizontal;
    return vertical;
}

TScSurface* tscRotateSurface(TScSurface* surface, TScFixed angle) {
    TScMatrix3 m;
    m.setRotation2D(angle);
    TScVector2 offset;
    return tscTransformSurface(surface, m, offset);
}

TScSurface* tscTransformSurface(TScSurface* surface, const TScMatrix3& m, TScVector2& offset) {
    if (!surface)
        return nullptr;
    const int64_t det =
        static_cast<int64_t>(m[0].raw()) * m[4].raw() - static_cast<int64_t>(m[1].raw()) * m[3].raw();
    if (det == 0)
        return nullptr;
    const int32_t w = surface->getWidth(), h = surface->getHeight();
    const TScFixed zero = TScFixed::fromRaw(0);
    const TScVector2 corners[4] = {TScVector2(zero, zero), TScVector2(TScFixed::fromInt(w), zero),
                                   TScVector2(zero, TScFixed::fromInt(h)),
                                   TScVector2(TScFixed::fromInt(w), TScFixed::fromInt(h))};
    int64_t loX = INT64_MAX, loY = INT64_MAX, hiX = INT64_MIN, hiY = INT64_MIN;
    for (const TScVector2& c : corners) {
        const TScVector2 p = m.transformPoint2D(c);
        loX = p.x.raw() < loX ? p.x.raw() : loX;
        loY = p.y.raw() < loY ? p.y.raw() : loY;
        hiX = p.x.raw() > hiX ? p.x.raw() : hiX;
        hiY = p.y.raw() > hiY ? p.y.raw() : hiY;
    }
    const int64_t minX = loX >> 16, minY = loY >> 16;
    const int64_t width = ceilFixed(hiX) - minX + 1, height = ceilFixed(hiY) - minY + 1;
    TScSurface* result = createSized(width, height, surface->getPixelFormat());
    if (!result)
        return nullptr;
    offset.set(TScFixed::fromInt(static_cast<int32_t>(minX)), TScFixed::fromInt(static_cast<int32_t>(minY)));

    const int32_t working = tscTransformWorkingFormat(surface->getPixelFormat());
    {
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
    if (lx.raw() == 0 || ly.raw() == 0)
        return nullptr;
    // A square that wrapped negative is far above 1.0: that axis needs no reduction.
    const bool shrinkX = lx.raw() > 0 && lx.raw() < TSC_FIXED_ONE;
    const bool shrinkY = ly.raw() > 0 && ly.raw() < TSC_FIXED_ONE;
    if (!shrinkX && !shrinkY)
        return tscTransformSurface(surface, m, offset);
    const TScFixed one = TScFixed::fromInt(1);
    const TScFixed sx = shrinkX ? TScMath::sqrt(lx) : one;
    const TScFixed sy = shrinkY ? TScMath::sqrt(ly) : one;
    TScSurface* reduced = sx.raw() > 0 && sy.raw() > 0 ? tscScaleSurface(surface, sx, sy) : nullptr;
    if (!reduced)
        return tscTransformSurface(surface, m, offset);
    TScMatrix3 unscale;
    unscale.setIdentity();
    unscale[0] = TScFixed::fromRaw(static_cast<int32_t>((int64_t{1} << 32) / sx.raw()));
    unscale[4] = TScFixed::fromRaw(static_cast<int32_t>((int64_t{1} << 32) / sy.raw()));
    // The reduced image is first scaled back up to the source's size, then mapped by M.
    TScSurface* result = tscTransformSurface(reduced, unscale * m, offset);
    delete reduced;
    return result;
}
