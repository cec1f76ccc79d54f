/*
 * Blends single pixels and runs of pixels with functions picked from tables by working formats and
 * blend mode. A caller gets the formats from tscSelectBlendFormats, a function from one of the two
 * getters, and from tscScaleBlendOpacity an opacity in that function's range: 0 to 32 for 16-bit
 * pixels, 0 to 255 for 32-bit ones. The tscBlendPairs16 and tscBlendColour16 functions skip the
 * tables and apply a fixed 16-bit kernel.
 */
#include "engine/graphics/TScBlend.h"

#include <cstring>

#include "engine/graphics/TScBlendKernels.h"

namespace {

bool isRgb16(int32_t f) {
    return f == PF_RGB565 || f == PF_RGB565_SPREAD || f == PF_RGB555_16;
}

uint32_t clampOpacity(int32_t o) {
    return o < 0 ? 0u : o > 255 ? 255u : static_cast<uint32_t>(o);
}
// Kernels assume opacities in range; out-of-range values reach them only from careless callers.
uint32_t clamp32(int32_t c) {
    return c < 0 ? 0u : c > 32 ? 32u : static_cast<uint32_t>(c);
}

template <typename K>
uint32_t pixel16(uint32_t s, uint32_t d, int32_t c) {
    // The 16-bit kernels take the destination first, the reverse of this function's own order and
    // of the 32-bit kernels.
    return K::apply(d & 0xFFFF, s & 0xFFFF, clamp32(c));
}
template <typename K>
void span16(const void* source, void* destination, int32_t c, int32_t count) {
    if (count <= 0)
        return;
    const uint16_t* s = static_cast<const uint16_t*>(source);
    uint16_t* d = static_cast<uint16_t*>(destination);
    const uint32_t k = clamp32(c);
    for (int32_t i = 0; i < count; ++i) d[i] = static_cast<uint16_t>(K::apply(d[i], s[i], k));
}
// A plain copy ignores the opacity, and memmove keeps it right when the two runs overlap.
template <>
void span16<TScBlend16::Copy>(const void* source, void* destination, int32_t, int32_t count) {
    if (count > 0)
        std::memmove(destination, source, static_cast<size_t>(count) * 2);
}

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
// Holds the opacity at 255 whatever the caller passes; this is mode 0 on premultiplied pixels.
uint32_t pOverFull(uint32_t s, uint32_t d, uint32_t) {
    return TScBlend32::pOver(s, d, 255);
}

struct Entry {
    TScBlendFunction pixel;
    TScBlendSpanFunction span;
};

using namespace TScBlend16;
#define K16(K) \
    { &pixel16<K>, &span16<K> }
const Entry kTable16[9] = {K16(Copy),     K16(Alpha), K16(Half),     K16(MulAlpha), K16(Mul),
                           K16(AddAlpha), K16(Add),   K16(InvAlpha), K16(Inv)};
#undef K16
#define K32(F) \
    { &pixel32<&TScBlend32::F>, &span32<&TScBlend32::F> }
// Modes 1 and 2 share a kernel, as do 3 and 4, 5 and 6, 7 and 8; within a pair only the opacity
// passed in makes a difference.
const Entry kTablePremultiplied[9] = {{&pixel32<&pOverFull>, &span32<&pOverFull>},
                                      K32(pOver),
                                      K32(pOver),
                                      K32(pMul),
                                      K32(pMul),
                                      K32(pAdd),
                                      K32(pAdd),
                                      K32(pInv),
                                      K32(pInv)};
const Entry kTableXrgb[9] = {K32(xCopy), K32(xOver), K32(xOver), K32(xMul), K32(xMul),
                             K32(xAdd),  K32(xAdd),  K32(xInv),  K32(xInv)};
#undef K32

const Entry* lookup(int32_t sw, int32_t dw, int32_t mode) {
    // An unknown mode acts as mode 0, while an unsupported format pair gives null, which callers
    // must check for.
    const int32_t m = (mode < 0 || mode > 8) ? 0 : mode;
    if (sw == PF_RGB555_16 && dw == PF_RGB555_16)
        return &kTable16[m];
    if (sw == PF_ARGB8888_PREMULTIPLIED && dw == PF_ARGB8888_PREMULTIPLIED)
        return &kTablePremultiplied[m];
    if (sw == PF_ARGB8888_PREMULTIPLIED && dw == PF_XRGB8888)
        return &kTableXrgb[m];
    return nullptr;
}

template <typename K>
void pairs16(const uint16_t* pairs, uint16_t* d, int32_t c, int32_t count) {
    const uint32_t k = clamp32(c);
    // A pair is an opacity followed by a colour. The product of two opacities is divided by 32 to
    // stay within 0 to 32: 16 with k = 16 gives 256 >> 5 = 8, and 32 leaves k unchanged.
    for (int32_t i = 0; i < count; ++i)
        d[i] = static_cast<uint16_t>(K::apply(d[i], pairs[2 * i + 1], (clamp32(pairs[2 * i]) * k) >> 5));
}
template <typename K>
void colour16(uint32_t colour, uint16_t* d, int32_t c, int32_t count) {
    const uint32_t k = clamp32(c);
    if (k == 0)
        return;
    colour &= 0xFFFF;
    for (int32_t i = 0; i < count; ++i) d[i] = static_cast<uint16_t>(K::apply(d[i], colour, k));
}

}  // namespace

void tscSelectBlendFormats(int32_t sourceFormat, int32_t destinationFormat, int32_t& sourceWorking,
                           int32_t& destinationWorking) {
    // Destination alpha is tested first, so even a 16-bit source then works in 32 bits. Each
    // branch yields one of the three pairs that lookup() knows.
    if (tscPixelFormatHasAlpha(destinationFormat)) {
        sourceWorking = destinationWorking = PF_ARGB8888_PREMULTIPLIED;
    } else if (isRgb16(sourceFormat) && isRgb16(destinationFormat)) {
        sourceWorking = destinationWorking = PF_RGB555_16;
    } else {
        sourceWorking = PF_ARGB8888_PREMULTIPLIED;
        destinationWorking = PF_XRGB8888;
    }
}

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
    // Rounds opacity * 32 / 255 without dividing: 255 makes t = 8288 and gives 32, 128 makes 4224
    // and gives 16; 3 falls to 0 while 4 rounds up to 1.
    const uint32_t t = 32 * clampOpacity(opacity) + 128;
    return static_cast<int32_t>((t + (t >> 8)) >> 8);
}

int32_t tscScaleBlendOpacity(int32_t sourceWorking, int32_t, int32_t mode, int32_t opacity) {
    // tscSelectBlendFormats gives this source format only with the same destination format, so the
    // source alone decides the scale.
    if (sourceWorking == PF_RGB555_16)
        return tscScaleOpacity32(opacity);
    switch (mode) {
        case BLEND_HALF:
            // This mode and the three below ignore the caller's opacity: about half here, full for
            // the others.
            return 127;
        case BLEND_MULTIPLY:
        case BLEND_ADD:
        case BLEND_INVMULTIPLY:
            return 255;
        default:
            return static_cast<int32_t>(clampOpacity(opacity));
    }
}

void tscBlendPairs16Alpha(const uint16_t* p, uint16_t* d, int32_t c, int32_t n) {
    pairs16<Alpha>(p, d, c, n);
}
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
    // Full opacity stores the colour without reading the destination; the cast keeps the low 16
    // bits, as the mask in colour16 does.
    if (c >= 32) {
        for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint16_t>(colour);
        return;
    }
    colour16<Alpha>(colour, d, c, n);
}
void tscBlendColour16Add(uint32_t colour, uint16_t* d, int32_t c, int32_t n) {
    colour16<AddAlpha>(colour, d, c, n);
}
void tscBlendColour16Multiply(uint32_t colour, uint16_t* d, int32_t c, int32_t n) {
    colour16<MulAlpha>(colour, d, c, n);
}
void tscBlendColour16InvMultiply(uint32_t colour, uint16_t* d, int32_t c, int32_t n) {
    colour16<InvAlpha>(colour, d, c, n);
}
