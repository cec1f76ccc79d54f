/*
 * Builds run-length encoded sprites from surfaces, or from run data that is already encoded.
 * Surface pixels are read in any convertible format and brought to one reduced form, which serves
 * both the comparison with the transparent key and the encoding. Creation locks the surface twice:
 * first to find the box around the visible pixels, then to encode the rows of that box into a
 * scratch buffer that is copied to its exact size. The finished sprite holds the run words and a
 * table with the word offset of each row.
 */
#include "engine/graphics/pixels/TScRleSprite.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "engine/graphics/pixels/TScBlendKernels.h"

namespace {

// ARGB with a 32-level alpha in bits 24-31 and the top five bits of each colour channel.
uint32_t reduce(uint32_t argb) {
    // Rounds alpha * 32 / 255 to nearest: 128 becomes 16, alphas up to 3 become 0, and those from
    // 252 become 32, which the encoder treats as opaque.
    const uint32_t t = 32 * (argb >> 24) + 128;
    return ((t + (t >> 8)) >> 8) << 24 | (argb & 0xF8F8F8u);
}
// Packs the colour in the layout of PF_RGB555_16. The alpha level is dropped, since encodeRow
// writes it as a separate word.
uint16_t stored(uint32_t reduced) {
    return static_cast<uint16_t>((reduced >> 19 & 31) << 11 | (reduced >> 11 & 31) << 6 |
                                 (reduced >> 3 & 31));
}

// Reads reduced pixels of a locked surface.
struct SourceReader {
    const uint8_t* pixels;
    int32_t pitch;
    int32_t format;
    TScPixelConverter toArgb;
    const uint16_t* palette;

    uint32_t operator()(int32_t x, int32_t y) const {
        const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
        uint32_t v;
        if (palette) {
            v = palette[row[x]];
        } else if (tscBytesPerPixel(format) == 2) {
            uint16_t p;
            // Copying the bytes makes no demand on the alignment of the row.
            std::memcpy(&p, row + 2 * x, 2);
            v = p;
        } else {
            std::memcpy(&v, row + 4 * static_cast<ptrdiff_t>(x), 4);
        }
        return reduce(toArgb(v));
    }
};

bool makeReader(TScSurface* s, void* pixels, int32_t pitch, SourceReader& r) {
    const int32_t f = s->getPixelFormat();
    r.format = f;
    r.pitch = pitch;
    r.pixels = static_cast<const uint8_t*>(pixels);
    r.palette = nullptr;
    if (f == PF_PALETTE8) {
        r.palette = static_cast<const uint16_t*>(pixels);
        // An 8-bit surface starts with 256 palette entries of 16 bits, 512 bytes in all, and the
        // pixel indices follow. The entries are in PF_RGB555_16, so the converter is chosen for
        // that format.
        r.pixels += 512;
        r.toArgb = tscGetPixelConverter(PF_RGB555_16, PF_ARGB8888);
    } else {
        r.toArgb = tscGetPixelConverter(f, PF_ARGB8888);
    }
    return r.toArgb != nullptr;
}

// Encodes one row of reduced pixels; returns the words written.
int32_t encodeRow(const uint32_t* px, int32_t width, uint32_t mask, uint32_t maskedKey, uint16_t* out) {
    // The top two bits of a run word give its kind and the rest its length: 0 is transparent,
    // 0x4000 repeats the previous pixel, 0x8000 is opaque colours, 0xC000 is pairs of alpha and
    // colour. kMaxRun must stay below 0x4000 to keep the length out of the kind bits. Three equal
    // opaque pixels A give 0x8001, A, 0x4002, 0.
    auto transparent = [&](uint32_t p) { return (p & mask) == maskedKey; };
    auto opaque = [](uint32_t p) { return (p >> 24) == 32; };
    uint16_t* o = out;
    uint32_t remembered = px[0] + 1;  // the first pixel never starts a repeat
    int32_t f = 0;
    while (f < width) {
        const uint32_t g = px[f];
        // The last pixel gets a neighbour that differs from it, so it cannot start a repeat on its
        // own.
        const uint32_t h = f + 1 < width ? px[f + 1] : g + 1;
        int32_t n = 1;
        if (transparent(g)) {
            while (f + n < width && n < TScRleSprite::kMaxRun && transparent(px[f + n])) ++n;
            *o++ = static_cast<uint16_t>(n);
        } else if (g == remembered && g == h) {
            while (f + n < width && n < TScRleSprite::kMaxRun && px[f + n] == g) ++n;
            *o++ = static_cast<uint16_t>(0x4000 | n);
        } else {
            const bool isOpaque = opaque(g);
            while (f + n < width && n < TScRleSprite::kMaxRun) {
                const int32_t i = f + n;
                const uint32_t q = px[i];
                if (transparent(q) || opaque(q) != isOpaque)
                    break;
                // The run stops before a pixel that equals both its neighbours, so that the next
                // pass can code it as a repeat. A mere pair of equal pixels stays in this run.
                const bool startsRepeat = q == px[i - 1] && i + 1 < width && q == px[i + 1];
                if (startsRepeat)
                    break;
                ++n;
            }
            *o++ = static_cast<uint16_t>((isOpaque ? 0x8000 : 0xC000) | n);
            for (int32_t i = 0; i < n; ++i) {
                if (!isOpaque)
                    *o++ = static_cast<uint16_t>(px[f + i] >> 24);
                *o++ = stored(px[f + i]);
            }
        }
        // A repeat carries no colour and relies on the last pixel of the run before it. Every run
        // has a length of at least 1, so the 0 that ends the row cannot be mistaken for a
        // transparent run.
        remembered = px[f + n - 1];
        f += n;
    }
    *o++ = 0;
    return static_cast<int32_t>(o - out);
}

}  // namespace

// Only resets the fields. Arrays still held would leak, so release has to come first on a sprite
// in use.
void TScRleSprite::init() {
    width = height = xOffset = yOffset = 0;
    rowTable = nullptr;
    runData = nullptr;
    runLength = 0;
}

// Clearing the pointers makes a second call harmless.
void TScRleSprite::release() {
    delete[] rowTable;
    delete[] runData;
    rowTable = nullptr;
    runData = nullptr;
}

TScRleSprite* TScRleSprite::create(TScSurface* surface, uint32_t keyMask, uint32_t keyColour) {
    if (!surface)
        return nullptr;
    // The key is reduced like the pixels, but the mask is applied as given, to the reduced form.
    // With mask 0xFF000000 and key 0, pixels of alpha 0 to 3 are transparent.
    const uint32_t maskedKey = reduce(keyColour) & keyMask;
    TScRleSprite* sprite = new (std::nothrow) TScRleSprite();
    if (!sprite)
        return nullptr;
    const int32_t sw = surface->getWidth(), sh = surface->getHeight();
    if (sw <= 0 || sh <= 0)
        return sprite;

    // Bounding box of the visible pixels; the whole surface when it cannot be read.
    int32_t x0 = 0, y0 = 0, x1 = sw - 1, y1 = sh - 1;
    void* p = nullptr;
    int32_t pitch = surface->lock(&p, 0, TSC_LOCK_DISCARD);
    SourceReader read;
    if (pitch && makeReader(surface, p, pitch, read)) {
        // The box starts inside out, so the first visible pixel sets all four sides. If none is
        // found it stays that way and an empty sprite is returned, not null.
        x0 = sw;
        y0 = sh;
        x1 = -1;
        y1 = -1;
        for (int32_t y = 0; y < sh; ++y)
            for (int32_t x = 0; x < sw; ++x)
                if ((read(x, y) & keyMask) != maskedKey) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
    }
    if (pitch)
        surface->unlock();
    if (x1 < x0 || y1 < y0)
        return sprite;

    const int32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
    // The worst case is a row of single translucent runs, each taking a run word, an alpha and a
    // colour, plus the closing 0: a width of 2 needs 7 words.
    const size_t scratchWords = static_cast<size_t>(h) * (3 * static_cast<size_t>(w) + 1);
    uint32_t* table = new (std::nothrow) uint32_t[static_cast<size_t>(h)];
    uint16_t* scratch = new (std::nothrow) uint16_t[scratchWords];
    uint32_t* row = new (std::nothrow) uint32_t[static_cast<size_t>(w)];
    // The lock is attempted only when all three buffers exist, and the failure path unlocks only
    // if it succeeded.
    pitch = (table && scratch && row) ? surface->lock(&p, 0, TSC_LOCK_READ_ONLY) : 0;
    if (!pitch || !makeReader(surface, p, pitch, read)) {
        if (pitch)
            surface->unlock();
        delete[] table;
        delete[] scratch;
        delete[] row;
        delete sprite;
        return nullptr;
    }
    size_t written = 0;
    for (int32_t r = 0; r < h; ++r) {
        // The offset is recorded before the row is encoded and counts 16-bit words, not bytes.
        table[r] = static_cast<uint32_t>(written);
        for (int32_t i = 0; i < w; ++i) row[i] = read(x0 + i, y0 + r);
        written += static_cast<size_t>(encodeRow(row, w, keyMask, maskedKey, scratch + written));
    }
    surface->unlock();
    delete[] row;
    uint16_t* data = new (std::nothrow) uint16_t[written];
    if (!data) {
        delete[] table;
        delete[] scratch;
        delete sprite;
        return nullptr;
    }
    std::memcpy(data, scratch, written * 2);
    delete[] scratch;
    // The fields are filled in only after every step has succeeded; from here the sprite owns both
    // arrays.
    sprite->width = w;
    sprite->height = h;
    sprite->xOffset = x0;
    sprite->yOffset = y0;
    sprite->rowTable = table;
    sprite->runData = data;
    sprite->runLength = static_cast<int32_t>(written);
    return sprite;
}

// Copies both arrays, so the caller keeps its own. The table must hold h word offsets into data,
// and data must hold length words in the form encodeRow writes.
TScRleSprite* TScRleSprite::createFromData(int32_t w, int32_t h, int32_t xo, int32_t yo,
                                           const uint32_t* table, const uint16_t* data, int32_t length) {
    TScRleSprite* sprite = new (std::nothrow) TScRleSprite();
    if (!sprite)
        return nullptr;
    // Missing or empty input gives an empty sprite; null is returned only when memory runs out.
    if (w <= 0 || h <= 0 || length <= 0 || !table || !data)
        return sprite;
    sprite->rowTable = new (std::nothrow) uint32_t[static_cast<size_t>(h)];
    sprite->runData = new (std::nothrow) uint16_t[static_cast<size_t>(length)];
    if (!sprite->rowTable || !sprite->runData) {
        delete sprite;
        return nullptr;
    }
    std::memcpy(sprite->rowTable, table, static_cast<size_t>(h) * 4);
    std::memcpy(sprite->runData, data, static_cast<size_t>(length) * 2);
    sprite->width = w;
    sprite->height = h;
    sprite->xOffset = xo;
    sprite->yOffset = yo;
    sprite->runLength = length;
    return sprite;
}
