#pragma once
// A picture the content tools draw into and the image writers store: straight-alpha 0xAARRGGBB
// pixels, rows from the top. Every drawing operation clips to the picture and blends its colour
// over what is there by coverage; shape edges are sampled 4 x 4 times per pixel, so they come out
// smooth. Noise comes from a seeded hash, never from a clock, so a recipe gives the same bytes on
// every build.

#include <cstdint>
#include <vector>

namespace tsc_tools {

struct PictureRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

class Picture {
public:
    Picture() = default;
    Picture(int32_t width, int32_t height, uint32_t argb = 0);

    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    const std::vector<uint32_t>& getPixels() const { return pixels; }
    // 0 outside the picture.
    uint32_t get(int32_t x, int32_t y) const;
    // Replaces the pixel; ignored outside the picture.
    void set(int32_t x, int32_t y, uint32_t argb);

    // Every pixel becomes argb.
    void clear(uint32_t argb);
    // Draws argb over the pixel with coverage 0-255, which scales the colour's own alpha.
    void blend(int32_t x, int32_t y, uint32_t argb, uint32_t coverage);
    // A filled rectangle; radius rounds its corners (0: square).
    void fillRect(const PictureRect& r, int32_t radius, uint32_t argb);
    // The rectangle's outline, `thickness` pixels wide on its inside.
    void frameRect(const PictureRect& r, int32_t radius, int32_t thickness, uint32_t argb);
    // The filled rectangle in colours running from `from` to `to`, top to bottom or left to right.
    void gradient(const PictureRect& r, int32_t radius, uint32_t from, uint32_t to, bool vertical);
    // A filled circle; centre and radius in pixels (the centre of pixel (x, y) is x + 0.5).
    void disc(float centreX, float centreY, float radius, uint32_t argb);
    // A line `width` pixels thick with round ends.
    void line(float x0, float y0, float x1, float y1, float width, uint32_t argb);
    // Adds the same seeded offset of at most +-amount to the three colour channels of each pixel
    // (alpha stays); scale above 1 smooths the noise over cells of that many pixels.
    void addNoise(uint32_t seed, int32_t amount, int32_t scale);
    // A coverage map of width x height bytes, drawn in argb with its top-left corner at (x, y).
    void drawCoverage(int32_t x, int32_t y, int32_t mapWidth, int32_t mapHeight, const uint8_t* coverage,
                      uint32_t argb);

private:
    // Blends colourAt(x, y) over every pixel of the box by the share of its 16 sample points inside.
    template <typename ColourAt, typename Inside>
    void cover(float left, float top, float right, float bottom, ColourAt colourAt, Inside inside);
    // The same for one colour.
    template <typename Inside>
    void cover(float left, float top, float right, float bottom, uint32_t argb, Inside inside) {
        cover(
            left, top, right, bottom, [argb](int32_t, int32_t) { return argb; }, inside);
    }

    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

// A well-mixed 32-bit hash of the seed and two coordinates: the noise source of the tools.
uint32_t hashNoise(uint32_t seed, int32_t x, int32_t y);

}  // namespace tsc_tools
