/*
 * Cuts the pixels of a surface to fewer levels per channel, in place. tscReduceColours picks a
 * quantiser from the levels word, wraps it in the requested ditherer and passes that to
 * tscFilterSurface. A ditherer's apply shifts the channels by its noise or carried error, if it
 * has any, and lets the quantiser choose the final colour. The random and error-diffusion
 * ditherers keep state between pixels, so their results depend on the order of the calls.
 */
#include "engine/graphics/images/TScColourReduction.h"

#include <cstring>
#include <new>

#include "engine/graphics/pixels/TScBlendKernels.h"
#include "engine/graphics/pixels/TScSurface.h"

namespace {

inline uint32_t channel(uint32_t pixel, int c) {
    return pixel >> (8 * c) & 255;
}
// Without the clamp, a channel pushed past 255 would spill into the channel above it.
inline uint32_t addClamped(uint32_t value, int32_t offset) {
    const int32_t v = static_cast<int32_t>(value) + offset;
    return v < 0 ? 0 : (v > 255 ? 255 : static_cast<uint32_t>(v));
}
// Adds one offset per channel (blue first) with clamping.
inline uint32_t addNoise(uint32_t pixel, const int32_t* offsets) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) out |= addClamped(channel(pixel, c), offsets[c]) << (8 * c);
    return out;
}
inline uint32_t alphaBit(uint32_t pixel) {
    return (pixel & 0x80000000u) ? 0xFF000000u : 0;
}

}  // namespace

// The whole word must match, alpha byte included: 0xFF1F1F1F has the colour levels of
// TSC_LEVELS_555 but gets the scaled quantiser.
TScColourQuantiser* TScColourQuantiser::create(uint32_t levels) {
    if (levels == TSC_LEVELS_555)
        return new (std::nothrow) TScQuantiser555();
    if (levels == TSC_LEVELS_444)
        return new (std::nothrow) TScQuantiser444();
    return new (std::nothrow) TScLevelQuantiser(levels);
}

uint32_t TScQuantiser555::quantise(uint32_t p) {
    // The top five bits stay and the top three are repeated below them: 0x87 becomes 0x80 | 0x04 =
    // 0x84, while 0 and 0xFF map to themselves.
    return alphaBit(p) | (p & 0x00F8F8F8u) | (p >> 5 & 0x00070707u);
}

uint32_t TScQuantiser444::quantise(uint32_t p) {
    return alphaBit(p) | (p & 0x00F0F0F0u) | (p >> 4 & 0x000F0F0Fu);
}

TScLevelQuantiser::TScLevelQuantiser(uint32_t levels) {
    for (int c = 0; c < 4; ++c) {
        highest[c] = channel(levels, c);
        // Level 3 gives 85 in 16.16; level 0 is kept out of the division.
        scale[c] = highest[c] ? (255u << 16) / highest[c] : 0;
    }
}

uint32_t TScLevelQuantiser::quantise(uint32_t p) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const uint32_t q = TScBlend32::r255(channel(p, c), highest[c]);
        out |= (q * scale[c]) >> 16 << (8 * c);
    }
    return out;
}

uint32_t TScPlainDitherer::apply(uint32_t pixel, int32_t, int32_t) {
    return quantiser->quantise(pixel);
}

TScRandomDitherer::TScRandomDitherer(TScColourQuantiser* q, uint32_t levels) : quantiser(q) {
    for (int c = 0; c < 4; ++c) steps[c] = tscDitherStep(channel(levels, c));
}

uint32_t TScRandomDitherer::apply(uint32_t pixel, int32_t, int32_t) {
    // Unsigned arithmetic lets the product wrap, which would be undefined for a signed state.
    const uint32_t next = static_cast<uint32_t>(state) * 1103515245u + 12345u;
    // The signed remainder may be negative; the mask on the next line still yields a byte from 0
    // to 255.
    state = static_cast<int32_t>(next) % 0x1000000;
    const uint32_t n = static_cast<uint32_t>(state >> 16) & 0xFF;
    int32_t offsets[4];
    for (int c = 0; c < 4; ++c) offsets[c] = tscDitherNoise(n, steps[c]);
    return quantiser->quantise(addNoise(pixel, offsets));
}

TScOrderedDitherer::TScOrderedDitherer(TScColourQuantiser* q, uint32_t levels) : quantiser(q) {
    // The 4 x 4 Bayer matrix times 17, stored column by column.
    static const uint8_t kMatrix[16] = {0,  136, 34, 170, 204, 68,  238, 102,
                                        51, 187, 17, 153, 255, 119, 221, 85};
    for (int c = 0; c < 4; ++c) {
        const int32_t step = tscDitherStep(channel(levels, c));
        // With step 4, entry 0 gives -4 and entry 255 gives 4, so the noise is centred on zero.
        for (int i = 0; i < 16; ++i) offsets[c][i] = tscDitherNoise(kMatrix[i], step);
    }
}

uint32_t TScOrderedDitherer::apply(uint32_t pixel, int32_t x, int32_t y) {
    // Only the low two bits of each coordinate count, so the pattern repeats every 4 pixels; x =
    // 1, y = 2 selects entry 6, which is 238.
    const int i = (x & 3) * 4 + (y & 3);
    const int32_t o[4] = {offsets[0][i], offsets[1][i], offsets[2][i], offsets[3][i]};
    return quantiser->quantise(addNoise(pixel, o));
}

TScErrorDiffusionDitherer* TScErrorDiffusionDitherer::create(TScColourQuantiser* q, int32_t width) {
    if (width < 0)
        return nullptr;
    // Two rows of four channels per column, zeroed so that the first row starts without carried
    // error.
    int32_t* rows = new (std::nothrow) int32_t[static_cast<size_t>(width + 1) * 8]();
    if (!rows)
        return nullptr;
    TScErrorDiffusionDitherer* d = new (std::nothrow) TScErrorDiffusionDitherer(q, rows, width);
    if (!d)
        delete[] rows;
    return d;
}

TScErrorDiffusionDitherer::~TScErrorDiffusionDitherer() {
    delete[] errors;
}

uint32_t TScErrorDiffusionDitherer::apply(uint32_t pixel, int32_t x, int32_t y) {
    if (x < 0 || x >= width)
        return quantiser->quantise(pixel);
    const size_t rowSize = static_cast<size_t>(width + 1) * 4;
    // The parity of y swaps the two rows, so rows must be visited one after another, each from x =
    // 0 upwards.
    int32_t* cur = errors + (y & 1) * rowSize;
    int32_t* next = errors + ((y & 1) ^ 1) * rowSize;
    const uint32_t dithered = addNoise(pixel, cur + x * 4);
    const uint32_t reduced = quantiser->quantise(dithered);
    for (int c = 0; c < 4; ++c) {
        // The error is taken from the clamped value, so whatever clamping cut off is not passed
        // on.
        const int32_t e =
            static_cast<int32_t>(channel(dithered, c)) - static_cast<int32_t>(channel(reduced, c));
        // These divisions round towards zero and the last neighbour takes the rest: e = 10 splits
        // into 4, 1, 3 and 2.
        const int32_t right = e * 7 / 16, downLeft = e * 3 / 16, down = e * 5 / 16;
        cur[(x + 1) * 4 + c] += right;
        if (x > 0)
            next[(x - 1) * 4 + c] += downLeft;
        // The next row still holds errors from two rows up: column 0 and each column x + 1 are
        // assigned before anything is added to them.
        if (x == 0)
            next[c] = down;
        else
            next[x * 4 + c] += down;
        next[(x + 1) * 4 + c] = e - downLeft - down - right;
    }
    return reduced;
}

void tscReduceColours(TScSurface* surface, uint32_t levels, int32_t ditherType) {
    if (!surface)
        return;
    TScColourQuantiser* quantiser = TScColourQuantiser::create(levels);
    if (!quantiser)
        return;
    TScPixelFilter* ditherer = nullptr;
    switch (ditherType) {
        case TSC_DITHER_NONE:
            ditherer = new (std::nothrow) TScPlainDitherer(quantiser);
            break;
        case TSC_DITHER_RANDOM:
            ditherer = new (std::nothrow) TScRandomDitherer(quantiser, levels);
            break;
        case TSC_DITHER_ORDERED:
            ditherer = new (std::nothrow) TScOrderedDitherer(quantiser, levels);
            break;
        case TSC_DITHER_ERROR_DIFFUSION:
            ditherer = TScErrorDiffusionDitherer::create(quantiser, surface->getWidth());
            break;
        default:
            break;
    }
    // An unknown dither type or a failed allocation arrives here as null, and the surface is not
    // touched.
    if (ditherer)
        tscFilterSurface(surface, ditherer);
    delete ditherer;
    delete quantiser;
}
