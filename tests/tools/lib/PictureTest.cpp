#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tools/lib/Picture.h"

using tsc_tools::Picture;
using tsc_tools::PictureRect;

namespace {

// Sum of alpha over the picture, in pixels of full coverage.
double coveredArea(const Picture& p) {
    double sum = 0;
    for (uint32_t v : p.getPixels()) sum += double(v >> 24) / 255.0;
    return sum;
}

}  // namespace

TEST(Picture, BlendIsStraightAlphaOver) {
    // Worked out by hand: a = sa + da (255 - sa) / 255, c = (cs sa + cd da (255 - sa) / 255) / a,
    // with sa = colour alpha x coverage / 255, each step rounded.
    const struct {
        uint32_t below, colour, coverage, expected;
    } cases[] = {
        {0xFF000000, 0xFFFFFFFF, 255, 0xFFFFFFFF},  // opaque replaces
        {0xFF000000, 0x80FFFFFF, 255, 0xFF808080},  // half white over black
        {0x00000000, 0x80FFFFFF, 255, 0x80FFFFFF},  // over nothing the colour stays whole
        {0xFF0000FF, 0xFFFF0000, 128, 0xFF80007F},  // half coverage of red over blue
        {0x80FF0000, 0x800000FF, 255, 0xC05500AA},  // half over half: three quarters
        {0xFF123456, 0xFFFFFFFF, 0, 0xFF123456},    // nothing covered
    };
    for (const auto& c : cases) {
        Picture p(1, 1, c.below);
        p.blend(0, 0, c.colour, c.coverage);
        EXPECT_EQ(p.get(0, 0), c.expected)
            << std::hex << c.below << " " << c.colour << " " << std::dec << c.coverage;
    }
}

TEST(Picture, ShapesCoverTheirArea) {
    // A square rectangle covers whole pixels exactly and clips at the picture's edge.
    Picture square(8, 8);
    square.fillRect(PictureRect{5, -2, 10, 4}, 0, 0xFF00FF00);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(square.get(x, y), x >= 5 && y < 2 ? 0xFF00FF00u : 0u) << x << "," << y;
    }
    // A rounded rectangle misses its corners (area w h - (4 - pi) r^2) and keeps its middle.
    Picture round(40, 20);
    round.fillRect(PictureRect{0, 0, 40, 20}, 8, 0xFFFFFFFF);
    EXPECT_EQ(round.get(0, 0), 0u);
    EXPECT_EQ(round.get(20, 10), 0xFFFFFFFFu);
    EXPECT_EQ(round.get(20, 0), 0xFFFFFFFFu);
    EXPECT_NEAR(coveredArea(round), 800 - (4 - M_PI) * 64, 2.0);
    // A frame is the rectangle less its inside.
    Picture frame(20, 10);
    frame.frameRect(PictureRect{0, 0, 20, 10}, 0, 2, 0xFFFFFFFF);
    EXPECT_NEAR(coveredArea(frame), 200 - 16 * 6, 0.01);
    EXPECT_EQ(frame.get(10, 5), 0u);
    // A disc of radius 9 covers pi r^2; a line of width 2 covers its length times 2 plus its caps.
    Picture disc(20, 20);
    disc.disc(10, 10, 9, 0xFFFFFFFF);
    EXPECT_NEAR(coveredArea(disc), M_PI * 81, 2.0);
    Picture line(30, 10);
    line.line(5, 5, 25, 5, 2, 0xFFFFFFFF);
    EXPECT_NEAR(coveredArea(line), 20 * 2 + M_PI, 1.0);
    EXPECT_EQ(line.get(15, 0), 0u);
}

TEST(Picture, GradientRunsFromEndToEnd) {
    Picture p(3, 5);
    p.gradient(PictureRect{0, 0, 3, 5}, 0, 0xFF000000, 0xFF804020, true);
    EXPECT_EQ(p.get(1, 0), 0xFF000000u);
    EXPECT_EQ(p.get(1, 2), 0xFF402010u);
    EXPECT_EQ(p.get(1, 4), 0xFF804020u);
    Picture across(5, 1);
    across.gradient(PictureRect{0, 0, 5, 1}, 0, 0x00FFFFFF, 0xFFFFFFFF, false);
    EXPECT_EQ(across.get(0, 0), 0u);
    EXPECT_EQ(across.get(4, 0), 0xFFFFFFFFu);
}

TEST(Picture, NoiseIsSeededBoundedAndKeepsAlpha) {
    auto noisy = [](uint32_t seed, int32_t scale) {
        Picture p(32, 32, 0x80808080);
        p.addNoise(seed, 20, scale);
        return p;
    };
    for (int32_t scale : {1, 4}) {
        const Picture a = noisy(5, scale), b = noisy(5, scale), c = noisy(6, scale);
        EXPECT_EQ(a.getPixels(), b.getPixels());
        EXPECT_NE(a.getPixels(), c.getPixels());
        int64_t sum = 0;
        for (uint32_t v : a.getPixels()) {
            const int32_t r = int32_t(v >> 16 & 0xFF), g = int32_t(v >> 8 & 0xFF), bl = int32_t(v & 0xFF);
            EXPECT_EQ(v >> 24, 0x80u);
            EXPECT_TRUE(r == g && g == bl);  // the same offset on every channel
            EXPECT_LE(std::abs(r - 0x80), 20);
            sum += r - 0x80;
        }
        EXPECT_LT(std::abs(double(sum) / 1024), 4.0) << "scale " << scale;
    }
    // Smoothed noise changes little from one pixel to the next: the smoothstep climbs at most
    // 1.5 x 255 / 8 per pixel, times 20 / 128, plus rounding.
    const Picture smooth = noisy(5, 8);
    for (int32_t x = 1; x < 32; ++x)
        EXPECT_LE(std::abs(int32_t(smooth.get(x, 3) & 0xFF) - int32_t(smooth.get(x - 1, 3) & 0xFF)), 9);
}
