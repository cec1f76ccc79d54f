#pragma once
// Software resampling of surfaces: bilinear interpolation along axes that grow, area-averaging
// box filter along axes that shrink; also the mip-mapped texture built from such reductions.
// Every function returns a new surface in the source's pixel format that the caller deletes.

#include <cstdint>

#include "engine/core/math/TScFixed.h"

class TScSurface;
class TScTexture;
class TScGraphicsDevice;

// The format transforms read and write a surface of the given format in: PF_RGB555_16 for the
// 16-bit and palette formats, PF_XRGB8888 for itself, premultiplied ARGB for everything else.
int32_t tscTransformWorkingFormat(int32_t format);

// Interpolation weights from a 16-bit fraction: 0-32 for 5-bit channels, 0-256 for bytes.
inline uint32_t tscWeight5(uint32_t fraction) {
    const uint32_t t = (fraction + 1024) * 32;
    return (t + (t >> 16)) >> 16;
}
inline uint32_t tscWeight8(uint32_t fraction) {
    const uint32_t t = (fraction + 128) * 256;
    return (t + (t >> 16)) >> 16;
}

// Null when a size is below 1 or memory runs out. A source that cannot be locked in its working
// format (palette images) gives a result cleared to 0.
TScSurface* tscResampleSurface(TScSurface* surface, int32_t width, int32_t height);
TScSurface* tscResizeSurface(TScSurface* surface, int32_t width, int32_t height);
// Resamples to ((width x scaleX) >> 16, (height x scaleY) >> 16), products wrapping in 32 bits.
TScSurface* tscScaleSurface(TScSurface* surface, TScFixed scaleX, TScFixed scaleY);

// A texture of the device with its smaller levels resampled from the full image (not from the
// level above). Flags TSC_TEXTURE_SINGLE_LEVEL and TSC_TEXTURE_MIPMAP_CALLER create the texture
// only; without either, TSC_TEXTURE_MIPMAP_FILLED is added and the levels are filled here.
TScTexture* tscCreateMipmappedTexture(TScGraphicsDevice* device, TScSurface* surface, uint32_t flags);
