#pragma once
// Blend modes of every software drawing operation, the working formats they blend in, and the
// tables that pick a blend function once per operation. Arithmetic lives in TScBlendKernels.h.

#include <cstdint>

#include "engine/graphics/pixels/TScPixelFormat.h"

enum TScBlendMode : int32_t {
    BLEND_COPY = 0,
    BLEND_ALPHA = 1,
    BLEND_HALF = 2,
    BLEND_MULTIPLY_ALPHA = 3,
    BLEND_MULTIPLY = 4,
    BLEND_ADD_ALPHA = 5,
    BLEND_ADD = 6,
    BLEND_INVMULTIPLY_ALPHA = 7,
    BLEND_INVMULTIPLY = 8,
};

// (source, destination, opacity) -> new destination; 16-bit pixels sit in the low half.
typedef uint32_t (*TScBlendFunction)(uint32_t source, uint32_t destination, int32_t opacity);
// Blends source[i] into destination[i] in place; 16-bit elements for the 16-bit working format.
typedef void (*TScBlendSpanFunction)(const void* source, void* destination, int32_t opacity, int32_t count);
// Pairs are (alpha 0-32, PF_RGB555_16 pixel); opacity 0-32.
typedef void (*TScBlendPairSpanFunction)(const uint16_t* pairs, uint16_t* destination, int32_t opacity,
                                         int32_t count);
typedef void (*TScBlendColourSpanFunction)(uint32_t colour, uint16_t* destination, int32_t opacity,
                                           int32_t count);

// Picks (PF_RGB555_16, PF_RGB555_16), (premultiplied, premultiplied) or (premultiplied, XRGB).
void tscSelectBlendFormats(int32_t sourceFormat, int32_t destinationFormat, int32_t& sourceWorking,
                           int32_t& destinationWorking);
// Null for working pairs other than the three above; modes outside 0-8 copy.
TScBlendFunction tscGetBlendFunction(int32_t sourceWorking, int32_t destinationWorking, int32_t mode);
TScBlendSpanFunction tscGetBlendSpanFunction(int32_t sourceWorking, int32_t destinationWorking, int32_t mode);
// Opacity 0-255 as the blend function wants it: 0-32 for the 16-bit format, forced values for
// the 32-bit modes that ignore it. Opacities outside 0-255 are clamped first.
int32_t tscScaleBlendOpacity(int32_t sourceWorking, int32_t destinationWorking, int32_t mode,
                             int32_t opacity);
// opacity x 32 / 255 rounded (255 -> 32, 128 -> 16); the 16-bit paths' scaling.
int32_t tscScaleOpacity32(int32_t opacity);

void tscBlendPairs16Alpha(const uint16_t* pairs, uint16_t* destination, int32_t opacity, int32_t count);
void tscBlendPairs16Add(const uint16_t* pairs, uint16_t* destination, int32_t opacity, int32_t count);
void tscBlendPairs16Multiply(const uint16_t* pairs, uint16_t* destination, int32_t opacity, int32_t count);
void tscBlendPairs16InvMultiply(const uint16_t* pairs, uint16_t* destination, int32_t opacity, int32_t count);

void tscBlendColour16Alpha(uint32_t colour, uint16_t* destination, int32_t opacity, int32_t count);
void tscBlendColour16Add(uint32_t colour, uint16_t* destination, int32_t opacity, int32_t count);
void tscBlendColour16Multiply(uint32_t colour, uint16_t* destination, int32_t opacity, int32_t count);
void tscBlendColour16InvMultiply(uint32_t colour, uint16_t* destination, int32_t opacity, int32_t count);
