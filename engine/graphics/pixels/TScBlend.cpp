/*
 * Supplies the pixel and span functions for each blend mode in three working format pairs. A
 * caller picks the working formats, scales its opacity for them, then fetches a function from a
 * table indexed by mode and runs it over many pixels. The 16-bit kernels take weights of 0-32 and
 * the 32-bit ones 0-255. With SSE2 the 32-bit spans handle four pixels at a time and finish with
 * the scalar kernel, so both must compute the same result. Separate 16-bit loops at the end blend
 * alpha and pixel pairs or one constant colour.
 */
#include "engine/graphics/pixels/TScBlend.h"

#include <cstring>
#include <type_traits>

#include "engine/graphics/pixels/TScBlendKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Formats that can be blended in the 16-bit working format without going through 32 bits.
bool isRgb16(int32_t f) {
    return f == PF_RGB565 || f == PF_RGB565_SPREAD || f == PF_RGB555_16;
}

uint32_t clampOpacity(int32_t o) {
    return o < 0 ? 0u : o > 255 ? 255u : static_cast<uint32_t>(o);
}
// Kernels assume opacities in range; out-of-range values reach them only from careless callers.
uint32_t clamp32(int32_t c) {
    // A weight above 32 would make the unsigned 32 - c in the kernels wrap round to a huge factor.
    return c < 0 ? 0u : c > 32 ? 32u : static_cast<uint32_t>(c);
}

template <typename K>
uint32_t pixel16(uint32_t s, uint32_t d, int32_t c) {
    // The kernels take the destination first, the reverse of the public function type, hence the
    // swapped arguments.
    return K::apply(d & 0xFFFF, s & 0xFFFF, clamp32(c));
}
template <typename K>
void span16(const void* source, void* destination, int32_t c, int32_t count) {
    if (count <= 0)
        return;
    const uint16_t* s = static_cast<const uint16_t*>(source);
    uint16_t* d = static_cast<uint16_t*>(destination);
    // Clamped once here, outside the loop.
    const uint32_t k = clamp32(c);
    for (int32_t i = 0; i < count; ++i) d[i] = static_cast<uint16_t>(K::apply(d[i], s[i], k));
}
// Copy ignores the opacity, so the span is a plain block move; memmove also allows source and
// destination to overlap.
template <>
void span16<TScBlend16::Copy>(const void* source, void* destination, int32_t, int32_t count) {
    if (count > 0)
        std::memmove(destination, source, static_cast<size_t>(count) * 2);
}

// Passed as a template argument, so each kernel gets its own loop instead of a call through a
// pointer per pixel.
typedef uint32_t (*Kernel32)(uint32_t, uint32_t, uint32_t);
template <Kernel32 K>
uint32_t pixel32(uint32_t s, uint32_t d, int32_t c) {
    return K(s, d, clampOpacity(c));
}
template <Kernel32 K>
void span32(const void* source, void* destination, int32_t c, int32_t count) {
    const uint32_t* s = static_cast<const uint32_t*>(source);
    uint32_t* d = static_cast<uint32_t*>(destination);
    const uint32_t k = clampOpacity(c);
    for (int32_t i = 0; i < count; ++i) d[i] = K(s[i], d[i], k);
}
// Ignores the opacity it is given, so copy mode gives the same result whatever the caller passes.
uint32_t pOverFull(uint32_t s, uint32_t d, uint32_t) {
    return TScBlend32::pOver(s, d, 255);
}

uint32_t xCopyFull(uint32_t s, uint32_t d, uint32_t) {
    return TScBlend32::xCopy(s, d, 255);
}

#if defined(__SSE2__)
// Four pixels at a time, each channel in a 16-bit lane (B, G, R, A per pixel): the rounded
// product x y / 255 stays exact because x y + 128 + ((x y + 128) >> 8) fits 16 bits.
namespace simd {

// For 200 x 128 the sum t is 25728; adding its upper byte, 100, and shifting gives 100, the
// rounded value of 100.39.
inline __m128i r255(__m128i x, __m128i y) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}
// The same for x, y <= 255: then t < 65281, where (t + (t >> 8)) >> 8 equals (t x 257) >> 16.
inline __m128i r255Bytes(__m128i x, __m128i y) {
    return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(128)), _mm_set1_epi16(257));
}
// Copies each pixel's alpha lane over its four lanes, so one multiply can weight the whole pixel.
inline __m128i alphaOf(__m128i v) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
inline __m128i full() {
    return _mm_set1_epi16(255);
}
// The alpha byte of each of the four pixels.
const __m128i kAlphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000u));

// Each op: lanes(source, destination, opacity) and finish(packed result, destination pixels).
// clearKeeps: a source of zero leaves every lane of the destination as it was.
struct Over {
    static constexpr bool clearKeeps = true;
    // Source alpha 200 at opacity 128 becomes 100, leaving the destination a weight of 155. Alpha
    // takes the same path as the colours, so an opaque destination stays opaque: 100 + 155.
    static __m128i lanes(__m128i s, __m128i d, __m128i c) {
        const __m128i sc = r255Bytes(s, c);
        return _mm_add_epi16(sc, r255Bytes(d, _mm_sub_epi16(full(), alphaOf(sc))));
    }
};
// Over at opacity 255, where scaling the source by 255 gives the source back.
struct OverFull {
    static constexpr bool clearKeeps = true;
    static __m128i lanes(__m128i s, __m128i d, __m128i) {
        return _mm_add_epi16(s, r255Bytes(d, _mm_sub_epi16(full(), alphaOf(s))));
    }
};
struct PMul {
    static constexpr bool clearKeeps = true;
    static __m128i lanes(__m128i s, __m128i d, __m128i c) {
        const __m128i sc = r255(s, c);
        const __m128i keep = r255(d, _mm_sub_epi16(full(), alphaOf(sc)));
        // Over an opaque destination g is the destination colour, which gives a true multiply;
        // over a clear one it is 255 and the source shows unchanged. In the alpha lane it is 255
        // as well, so coverage adds up as in Over.
        const __m128i g = _mm_sub_epi16(_mm_add_epi16(d, full()), alphaOf(d));
        return _mm_add_epi16(keep, r255(sc, g));
    }
};
struct XMul {
    static constexpr bool clearKeeps = true;
    static __m128i lanes(__m128i s, __m128i d, __m128i c) {
        const __m128i sc = r255(s, c);
        // An opaque source leaves just its colour as the factor, so 200 under 128 gives 100. As
        // source alpha falls the factor rises toward 255, which changes nothing.
        return r255(d, _mm_add_epi16(_mm_sub_epi16(full(), alphaOf(sc)), sc));
    }
};
struct PAdd {  // a clear source still clamps the colours to the destination alpha
    static constexpr bool clearKeeps = false;
    static __m128i lanes(__m128i s, __m128i d, __m128i c) {
        const __m128i ad = alphaOf(d);
        // The source is weighted by the destination alpha too, and the minimum keeps colours
        // premultiplied. With alpha 128 and full opacity, 200 adds 100 to 60, and the 160 is cut
        // to 128. The alpha lane is held at its old value.
        return _mm_min_epi16(_mm_add_epi16(d, r255Bytes(s, r255Bytes(c, ad))), ad);
    }
};
struct XAdd {  // packing saturates the sum at 255
    static constexpr bool clearKeeps = true;
    // A lane reaches at most 510, well inside the signed range the packing step reads.
    static __m128i lanes(__m128i s, __m128i d, __m128i c) { return _mm_add_epi16(d, r255Bytes(s, c)); }
};
struct Inv {
    static constexpr bool clearKeeps = true;
    static __m128i lanes(__m128i s, __m128i d, __m128i c) {
        // The alpha lane is darkened like a colour, so this op needs a finish that replaces alpha.
        return r255Bytes(d, _mm_sub_epi16(full(), r255Bytes(s, c)));
    }
};
struct KeepResult {
    static __m128i finish(__m128i v, __m128i) { return v; }
};
// XRGB results carry 255 in the top byte, as the scalar x kernels write it.
struct OpaqueResult {
    static __m128i finish(__m128i v, __m128i) { return _mm_or_si128(v, kAlphaBits); }
};
// Takes colours from the result and alpha from the old destination.
struct DestinationAlpha {
    static __m128i finish(__m128i v, __m128i d) {
        return _mm_or_si128(_mm_andnot_si128(kAlphaBits, v), _mm_and_si128(d, kAlphaBits));
    }
};

// One byte mask bit per byte: 0xFFFF means all four comparisons held.
inline bool allOpaque(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, kAlphaBits), kAlphaBits)) == 0xFFFF;
}
// Tests whole pixels, not just alpha, because a premultiplied pixel with zero alpha and some
// colour still adds light.
inline bool allClear(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) == 0xFFFF;
}

// Groups of four clear source pixels leave the destination as the blend would (finished), and
// under OverFull groups of four opaque ones are the result themselves, so sprite art with its
// solid interiors and empty surroundings mostly skips the arithmetic.
template <typename Op, typename Finish, Kernel32 K, uint32_t FixedOpacity = 0>
void span(const void* source, void* destination, int32_t c, int32_t count) {
    const uint32_t* s = static_cast<const uint32_t*>(source);
    uint32_t* d = static_cast<uint32_t*>(destination);
    // A FixedOpacity of 0 means that the argument is used.
    const uint32_t k = FixedOpacity ? FixedOpacity : clampOpacity(c);
    const __m128i cv = _mm_set1_epi16(static_cast<int16_t>(k));
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // The type test is a compile-time constant, so other ops do not pay for the alpha check.
        if (std::is_same<Op, OverFull>::value && allOpaque(sv)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), sv);
            continue;
        }
        if (Op::clearKeeps && allClear(sv)) {
            // Only the opaque result changes the destination here: it sets the alpha byte.
            if (std::is_same<Finish, OpaqueResult>::value) {
                const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), Finish::finish(dv, dv));
            }
            continue;
        }
        // Read before the store below, since the blend is in place and the finish may need the old
        // alpha.
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        // Bytes widen to 16-bit lanes, pixels 0-1 in the low half and 2-3 in the high half.
        // Packing restores the order and saturates each lane to 0-255.
        const __m128i lo = Op::lanes(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero), cv);
        const __m128i hi = Op::lanes(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero), cv);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), Finish::finish(_mm_packus_epi16(lo, hi), dv));
    }
    // The last one to three pixels: a count of 10 makes two groups and leaves two for the scalar
    // kernel.
    for (; i < count; ++i) d[i] = K(s[i], d[i], k);
}

// Over with an opacity: at 255 it is OverFull, with its shortcut for opaque groups.
template <typename Finish, Kernel32 K, Kernel32 KFull>
void overSpan(const void* source, void* destination, int32_t c, int32_t count) {
    // Decided once per span, so the loops themselves hold no opacity branch.
    const uint32_t k = clampOpacity(c);
    if (k == 255)
        span<OverFull, Finish, KFull, 255>(source, destination, c, count);
    else
        span<Over, Finish, K>(source, destination, c, count);
}

}  // namespace simd

// An opaque source under X-copy is the source itself, which X-over at 255 also gives.
#define SPAN(Op, Finish, F) &simd::span<simd::Op, simd::Finish, &TScBlend32::F>
// Op and F are unused here; Scalar does the leftover pixels and ignores opacity, matching the
// fixed 255.
#define SPAN_FULL(Op, Finish, F, Scalar) &simd::span<simd::OverFull, simd::Finish, &Scalar, 255>
#define SPAN_OVER(Finish, F, Scalar) &simd::overSpan<simd::Finish, &TScBlend32::F, &Scalar>
#else
// Without SSE2 the same macro names fall back to scalar loops, so the tables below are written
// once for both builds.
#define SPAN(Op, Finish, F) &span32<&TScBlend32::F>
#define SPAN_FULL(Op, Finish, F, Scalar) &span32<&Scalar>
#define SPAN_OVER(Finish, F, Scalar) &span32<&TScBlend32::F>
#endif

// Both members must give the same blend, one for a single pixel and one for a run.
struct Entry {
    TScBlendFunction pixel;
    TScBlendSpanFunction span;
};

using namespace TScBlend16;
#define K16(K) \
    { &pixel16<K>, &span16<K> }
// Indexed by TScBlendMode, so the order must follow the enum.
const Entry kTable16[9] = {K16(Copy),     K16(Alpha), K16(Half),     K16(MulAlpha), K16(Mul),
                           K16(AddAlpha), K16(Add),   K16(InvAlpha), K16(Inv)};
#undef K16
#define K32(F, Op, Finish) \
    { &pixel32<&TScBlend32::F>, SPAN(Op, Finish, F) }
#define K32_OVER(F, Finish, Scalar) \
    { &pixel32<&TScBlend32::F>, SPAN_OVER(Finish, F, Scalar) }
// Half shares the over kernel with alpha, and each plain mode shares its alpha variant's kernel.
// What sets them apart is the opacity from tscScaleBlendOpacity, so callers must pass theirs
// through it first.
const Entry kTablePremultiplied[9] = {{&pixel32<&pOverFull>, SPAN_FULL(Over, KeepResult, pOver, pOverFull)},
                                      K32_OVER(pOver, KeepResult, pOverFull),
                                      K32(pOver, Over, KeepResult),
                                      K32(pMul, PMul, KeepResult),
                                      K32(pMul, PMul, KeepResult),
                                      K32(pAdd, PAdd, KeepResult),
                                      K32(pAdd, PAdd, KeepResult),
                                      K32(pInv, Inv, DestinationAlpha),
                                      K32(pInv, Inv, DestinationAlpha)};
// Same mode order and kernel sharing as the premultiplied table, but each result is opaque.
const Entry kTableXrgb[9] = {{&pixel32<&xCopyFull>, SPAN_FULL(Over, OpaqueResult, xOver, xCopyFull)},
                             K32_OVER(xOver, OpaqueResult, xCopyFull),
                             K32(xOver, Over, OpaqueResult),
                             K32(xMul, XMul, OpaqueResult),
                             K32(xMul, XMul, OpaqueResult),
                             K32(xAdd, XAdd, OpaqueResult),
                             K32(xAdd, XAdd, OpaqueResult),
                             K32(xInv, Inv, OpaqueResult),
                             K32(xInv, Inv, OpaqueResult)};
#undef K32
#undef K32_OVER
#undef SPAN
#undef SPAN_FULL
#undef SPAN_OVER

const Entry* lookup(int32_t sw, int32_t dw, int32_t mode) {
    // An unknown mode falls back to entry 0, copy, so the index stays inside the nine entries.
    const int32_t m = (mode < 0 || mode > 8) ? 0 : mode;
    if (sw == PF_RGB555_16 && dw == PF_RGB555_16)
        return &kTable16[m];
    if (sw == PF_ARGB8888_PREMULTIPLIED && dw == PF_ARGB8888_PREMULTIPLIED)
        return &kTablePremultiplied[m];
    if (sw == PF_ARGB8888_PREMULTIPLIED && dw == PF_XRGB8888)
        return &kTableXrgb[m];
    return nullptr;
}

// Each pair holds its alpha first and its pixel second. The two weights multiply and shift by 5,
// so alpha 16 at opacity 16 blends at 8, and 32 at 32 stays 32.
template <typename K>
void pairs16(const uint16_t* pairs, uint16_t* d, int32_t c, int32_t count) {
    const uint32_t k = clamp32(c);
    for (int32_t i = 0; i < count; ++i)
        d[i] = static_cast<uint16_t>(K::apply(d[i], pairs[2 * i + 1], (clamp32(pairs[2 * i]) * k) >> 5));
}
template <typename K>
void colour16(uint32_t colour, uint16_t* d, int32_t c, int32_t count) {
    const uint32_t k = clamp32(c);
    // At weight 0 the kernels used here give the destination channels back, so the loop can be
    // skipped.
    if (k == 0)
        return;
    colour &= 0xFFFF;
    for (int32_t i = 0; i < count; ++i) d[i] = static_cast<uint16_t>(K::apply(d[i], colour, k));
}

}  // namespace

void tscSelectBlendFormats(int32_t sourceFormat, int32_t destinationFormat, int32_t& sourceWorking,
                           int32_t& destinationWorking) {
    // Tested first, because a destination with alpha needs its coverage updated even for a 16-bit
    // source. Two 16-bit formats then stay in 16 bits, while an ARGB source onto PF_RGB565 blends
    // as premultiplied over XRGB.
    if (tscPixelFormatHasAlpha(destinationFormat)) {
        sourceWorking = destinationWorking = PF_ARGB8888_PREMULTIPLIED;
    } else if (isRgb16(sourceFormat) && isRgb16(destinationFormat)) {
        sourceWorking = destinationWorking = PF_RGB555_16;
    } else {
        sourceWorking = PF_ARGB8888_PREMULTIPLIED;
        destinationWorking = PF_XRGB8888;
    }
}

// Null must be checked before calling; it comes back for an unsupported format pair, not for an
// unknown mode.
TScBlendFunction tscGetBlendFunction(int32_t sourceWorking, int32_t destinationWorking, int32_t mode) {
    const Entry* e = lookup(sourceWorking, destinationWorking, mode);
    return e ? e->pixel : nullptr;
}

TScBlendSpanFunction tscGetBlendSpanFunction(int32_t sourceWorking, int32_t destinationWorking,
                                             int32_t mode) {
    const Entry* e = lookup(sourceWorking, destinationWorking, mode);
    return e ? e->span : nullptr;
}

int32_t tscScaleOpacity32(int32_t opacity) {
    // The division by 255 rounds to nearest: opacity 3 gives 0 and 4 already gives 1.
    const uint32_t t = 32 * clampOpacity(opacity) + 128;
    return static_cast<int32_t>((t + (t >> 8)) >> 8);
}

// The destination format has no influence. In 16 bits the mode has none either, since the kernels
// for modes without alpha ignore the weight.
int32_t tscScaleBlendOpacity(int32_t sourceWorking, int32_t, int32_t mode, int32_t opacity) {
    if (sourceWorking == PF_RGB555_16)
        return tscScaleOpacity32(opacity);
    switch (mode) {
        case BLEND_HALF:
            // Drives the shared over kernel at about half: source weight 127, and 128 for the
            // destination under an opaque source.
            return 127;
        case BLEND_MULTIPLY:
        case BLEND_ADD:
        case BLEND_INVMULTIPLY:
            // Full opacity turns the shared alpha kernel into the plain mode.
            return 255;
        default:
            return static_cast<int32_t>(clampOpacity(opacity));
    }
}

// With destination 10, pixel 30, alpha 16 and opacity 32, a channel becomes 20.
void tscBlendPairs16Alpha(const uint16_t* p, uint16_t* d, int32_t c, int32_t n) {
    pairs16<Alpha>(p, d, c, n);
}
// Channels saturate at 31: 20 plus half of 30 gives 31, not 35.
void tscBlendPairs16Add(const uint16_t* p, uint16_t* d, int32_t c, int32_t n) {
    pairs16<AddAlpha>(p, d, c, n);
}
void tscBlendPairs16Multiply(const uint16_t* p, uint16_t* d, int32_t c, int32_t n) {
    pairs16<MulAlpha>(p, d, c, n);
}
void tscBlendPairs16InvMultiply(const uint16_t* p, uint16_t* d, int32_t c, int32_t n) {
    pairs16<InvAlpha>(p, d, c, n);
}

void tscBlendColour16Alpha(uint32_t colour, uint16_t* d, int32_t c, int32_t n) {
    // At full weight the result is the colour itself, so the destination need not be read.
    if (c >= 32) {
        for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint16_t>(colour);
        return;
    }
    colour16<Alpha>(colour, d, c, n);
}
// No full-weight shortcut as in the alpha version, because the sum still depends on the
// destination.
void tscBlendColour16Add(uint32_t colour, uint16_t* d, int32_t c, int32_t n) {
    colour16<AddAlpha>(colour, d, c, n);
}
// A channel of 20 with colour 15 multiplies to 10; at weight 16 the result is halfway, 15.
void tscBlendColour16Multiply(uint32_t colour, uint16_t* d, int32_t c, int32_t n) {
    colour16<MulAlpha>(colour, d, c, n);
}
// A channel of 31 with colour 16 at weight 16 keeps 768/1024 of its value, which is 23.
void tscBlendColour16InvMultiply(uint32_t colour, uint16_t* d, int32_t c, int32_t n) {
    colour16<InvAlpha>(colour, d, c, n);
}
