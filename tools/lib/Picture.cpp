/*
 * Draws antialiased shapes, gradients, noise and glyph maps into a picture of straight-alpha ARGB
 * pixels. The shape methods describe themselves as a bounding box and an inside test; cover
 * samples that test and passes the covered share of each pixel to blend, which drawCoverage also
 * uses. Drawing is clipped to the picture, so shapes may hang over its edges. Later calls paint
 * over earlier ones, and addNoise changes only what is there when it runs.
 */
#include "tools/lib/Picture.h"

#include <algorithm>
#include <cmath>

namespace tsc_tools {

namespace {

// Sixteen samples a pixel give seventeen possible coverage levels.
constexpr int32_t kSamples = 4;  // per pixel and axis

uint32_t channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

uint32_t lerpColour(uint32_t from, uint32_t to, int32_t step, int32_t steps) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t a = static_cast<int32_t>(channel(from, shift));
        const int32_t b = static_cast<int32_t>(channel(to, shift));
        // Alpha is interpolated like the colours. Halfway from 0 to 255, step 1 of 2, gives 128.
        // Zero steps would divide by zero, so they return the first colour.
        const int32_t v = steps > 0 ? a + ((b - a) * step + steps / 2) / steps : a;
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

// Distance from (px, py) to the rectangle shrunk by r on every side, squared, against r squared:
// the inside test of a rounded rectangle.
bool insideRoundRect(float px, float py, float left, float top, float right, float bottom, float r) {
    // Both distances are 0 in the middle bands, so only the corners are rounded. In a 10 x 10
    // square at the origin with r = 3, the point (1, 1) has distances 2 and 2, and 8 <= 9 is
    // inside; (0.5, 0.5) gives 12.5 and is outside.
    const float dx = std::max({left + r - px, 0.0f, px - (right - r)});
    const float dy = std::max({top + r - py, 0.0f, py - (bottom - r)});
    if (px < left || px > right || py < top || py > bottom)
        return false;
    return dx * dx + dy * dy <= r * r;
}

}  // namespace

// Depends on its arguments alone, so one seed yields the same picture in each build; changing a
// constant or a shift changes that picture. The arithmetic is unsigned because it has to wrap.
// Seed, x and y all 0 give 0.
uint32_t hashNoise(uint32_t seed, int32_t x, int32_t y) {
    uint32_t h =
        seed * 0x9E3779B9u ^ static_cast<uint32_t>(x) * 0x85EBCA6Bu ^ static_cast<uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Negative sides become 0 and give an empty picture. The pixel count is taken from the clamped
// members, so width and height must stay declared before pixels in the class.
Picture::Picture(int32_t w, int32_t h, uint32_t argb)
    : width(std::max(w, 0)), height(std::max(h, 0)), pixels(size_t(width) * size_t(height), argb) {}

uint32_t Picture::get(int32_t x, int32_t y) const {
    // Outside the picture reads as transparent black.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    return pixels[size_t(y) * size_t(width) + size_t(x)];
}

void Picture::set(int32_t x, int32_t y, uint32_t argb) {
    if (x >= 0 && y >= 0 && x < width && y < height)
        pixels[size_t(y) * size_t(width) + size_t(x)] = argb;
}

void Picture::clear(uint32_t argb) {
    std::fill(pixels.begin(), pixels.end(), argb);
}

void Picture::blend(int32_t x, int32_t y, uint32_t argb, uint32_t coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height || coverage == 0)
        return;
    uint32_t& dst = pixels[size_t(y) * size_t(width) + size_t(x)];
    // Straight-alpha "over" in 0-255 units, rounded.
    const uint32_t sa = (channel(argb, 24) * std::min(coverage, 255u) + 127) / 255;
    // Besides saving work, this keeps oa at 1 or more for the division below.
    if (sa == 0)
        return;
    const uint32_t da = channel(dst, 24);
    // What remains of the old pixel, weighted by its own alpha. Over a fully transparent pixel it
    // is 0, so the hidden colour there does not tint the new one.
    const uint32_t keep = (da * (255 - sa) + 127) / 255;
    const uint32_t oa = sa + keep;
    uint32_t out = oa << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (channel(argb, shift) * sa + channel(dst, shift) * keep + oa / 2) / oa;
        out |= std::min(c, 255u) << shift;
    }
    dst = out;
}

// Visits each pixel of the box once, so a translucent shape does not darken where parts of it
// meet. The colour is asked for once a pixel, the inside test once a sample. The box must enclose
// the shape, as anything beyond it is not drawn.
template <typename ColourAt, typename Inside>
void Picture::cover(float left, float top, float right, float bottom, ColourAt colourAt, Inside inside) {
    // Rounded outwards so that partly covered edge pixels are visited, then limited to the
    // picture.
    const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(left)));
    const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(top)));
    const int32_t x1 = std::min(width, static_cast<int32_t>(std::ceil(right)));
    const int32_t y1 = std::min(height, static_cast<int32_t>(std::ceil(bottom)));
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            int32_t hits = 0;
            for (int32_t j = 0; j < kSamples; ++j) {
                for (int32_t i = 0; i < kSamples; ++i) {
                    // Samples lie at 0.125, 0.375, 0.625 and 0.875 of the pixel, so an edge on a
                    // whole coordinate passes between samples and stays sharp.
                    const float px = static_cast<float>(x) + (static_cast<float>(i) + 0.5f) / kSamples;
                    const float py = static_cast<float>(y) + (static_cast<float>(j) + 0.5f) / kSamples;
                    hits += inside(px, py) ? 1 : 0;
                }
            }
            // 8 hits of 16 give coverage 127, and all 16 give exactly 255.
            if (hits > 0)
                blend(x, y, colourAt(x, y), static_cast<uint32_t>(hits * 255 / (kSamples * kSamples)));
        }
    }
}

void Picture::fillRect(const PictureRect& r, int32_t radius, uint32_t argb) {
    const float left = static_cast<float>(r.x), top = static_cast<float>(r.y);
    const float right = left + static_cast<float>(r.width), bottom = top + static_cast<float>(r.height);
    // The radius is at most half the shorter side: 8 on a 20 x 9 rectangle becomes 4. The sides
    // must not be negative, since std::clamp needs its upper limit at or above 0.
    const float round = static_cast<float>(std::clamp(radius, 0, std::min(r.width, r.height) / 2));
    cover(left, top, right, bottom, argb,
          [&](float px, float py) { return insideRoundRect(px, py, left, top, right, bottom, round); });
}

void Picture::frameRect(const PictureRect& r, int32_t radius, int32_t thickness, uint32_t argb) {
    const float left = static_cast<float>(r.x), top = static_cast<float>(r.y);
    const float right = left + static_cast<float>(r.width), bottom = top + static_cast<float>(r.height);
    const float round = static_cast<float>(std::clamp(radius, 0, std::min(r.width, r.height) / 2));
    const float t = static_cast<float>(std::max(thickness, 0));
    // The inner corner shares its centre with the outer one, which keeps the frame equally thick
    // around the bend: radius 6 and thickness 2 give 4.
    const float innerRound = std::max(round - t, 0.0f);
    // Testing both outlines in one pass leaves the pixels within the frame untouched. If the
    // thickness exceeds half a side, the inner rectangle turns inside out and contains no point,
    // so the frame comes out solid.
    cover(left, top, right, bottom, argb, [&](float px, float py) {
        return insideRoundRect(px, py, left, top, right, bottom, round) &&
               !insideRoundRect(px, py, left + t, top + t, right - t, bottom - t, innerRound);
    });
}

void Picture::gradient(const PictureRect& r, int32_t radius, uint32_t from, uint32_t to, bool vertical) {
    const float left = static_cast<float>(r.x), top = static_cast<float>(r.y);
    const float right = left + static_cast<float>(r.width), bottom = top + static_cast<float>(r.height);
    const float round = static_cast<float>(std::clamp(radius, 0, std::min(r.width, r.height) / 2));
    // Counts the intervals between rows or columns: 5 rows give 4 steps, numbered 0 to 4.
    // Positions are measured from the rectangle, not from its visible part, so clipping does not
    // shift the gradient.
    const int32_t steps = (vertical ? r.height : r.width) - 1;
    cover(
        left, top, right, bottom,
        [&](int32_t x, int32_t y) { return lerpColour(from, to, vertical ? y - r.y : x - r.x, steps); },
        [&](float px, float py) { return insideRoundRect(px, py, left, top, right, bottom, round); });
}

// Coordinates run along pixel edges: a disc centred on pixel 5 has its centre at 5.5.
void Picture::disc(float centreX, float centreY, float radius, uint32_t argb) {
    cover(centreX - radius, centreY - radius, centreX + radius, centreY + radius, argb,
          [&](float px, float py) {
              const float dx = px - centreX, dy = py - centreY;
              return dx * dx + dy * dy <= radius * radius;
          });
}

void Picture::line(float x0, float y0, float x1, float y1, float lineWidth, uint32_t argb) {
    const float half = lineWidth / 2;
    const float dx = x1 - x0, dy = y1 - y0;
    const float length2 = dx * dx + dy * dy;
    cover(std::min(x0, x1) - half, std::min(y0, y1) - half, std::max(x0, x1) + half, std::max(y0, y1) + half,
          argb, [&](float px, float py) {
              // Distance to the nearest point of the segment.
              float t = length2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0.0f;
              // Clamping to the segment gives the line round ends. A segment of no length skips
              // the division and draws a dot as wide as the line.
              t = std::clamp(t, 0.0f, 1.0f);
              const float ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
              return ex * ex + ey * ey <= half * half;
          });
}

void Picture::addNoise(uint32_t seed, int32_t amount, int32_t scale) {
    if (amount <= 0)
        return;
    const int32_t s = std::max(scale, 1);
    // Value noise: one random value per lattice corner, blended with a smoothstep weight in 1/256.
    auto lattice = [&](int32_t cx, int32_t cy) {
        return static_cast<int32_t>(hashNoise(seed, cx, cy) >> 24);
    };
    // Takes the position in a cell, 0 to 255, and eases it at both ends so that cell borders do
    // not show: 64 gives 40 and 128 stays 128.
    auto smooth = [](int32_t t) { return t * t * (3 * 256 - 2 * t) / (256 * 256); };
    for (int32_t y = 0; y < height; ++y) {
        // With s = 8, row 12 lies in lattice row 1 at 4 of 8, which is 128 in 256ths.
        const int32_t cy = y / s, ty = smooth((y % s) * 256 / s);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t cx = x / s, tx = smooth((x % s) * 256 / s);
            const int32_t top = lattice(cx, cy) * (256 - tx) + lattice(cx + 1, cy) * tx;
            const int32_t bottom = lattice(cx, cy + 1) * (256 - tx) + lattice(cx + 1, cy + 1) * tx;
            // The two weightings each scale by 256, hence the shift by 16. The largest sum, 255 *
            // 65536, fits in 32 bits.
            const int32_t value = (top * (256 - ty) + bottom * ty) >> 16;  // 0-255
            // An amount of 16 gives offsets from -16 to 15. One offset serves all three colours,
            // and alpha is left as it was.
            const int32_t offset = (value - 128) * amount / 128;
            uint32_t& p = pixels[size_t(y) * size_t(width) + size_t(x)];
            uint32_t out = p & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                const int32_t c = std::clamp(static_cast<int32_t>(channel(p, shift)) + offset, 0, 255);
                out |= static_cast<uint32_t>(c) << shift;
            }
            p = out;
        }
    }
}

// The map's rows must be packed, mapWidth bytes each, as FontRasterizer::render makes them. The
// position may be negative, because blend drops pixels outside the picture.
void Picture::drawCoverage(int32_t x, int32_t y, int32_t mapWidth, int32_t mapHeight, const uint8_t* coverage,
                           uint32_t argb) {
    for (int32_t j = 0; j < mapHeight; ++j) {
        for (int32_t i = 0; i < mapWidth; ++i)
            blend(x + i, y + j, argb, coverage[size_t(j) * size_t(mapWidth) + size_t(i)]);
    }
}

}  // namespace tsc_tools
