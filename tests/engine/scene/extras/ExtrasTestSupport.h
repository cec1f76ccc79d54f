#pragma once
// Shared pieces of the scene-extras tests: small TGA images made from a pixel function, and the
// render test scene (root group 0, camera 1) with a scratch data root holding the image loaders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "tests/engine/graphics/ImageFileSupport.h"
#include "tests/engine/scene/render/RenderTestSupport.h"

namespace tse_extras_test {

using tsc_test::F;
using tsc_test::O;
using tsc_test::raw;

// A 24-bit top-down TGA of width x height pixels coloured by pixel(x, y) (0xRRGGBB).
inline tsc_test::Bytes tgaImage(int32_t width, int32_t height,
                                const std::function<uint32_t(int32_t, int32_t)>& pixel) {
    tsc_test::TgaFileLayout image;
    image.depth = 24;
    image.topDown = true;
    image.width = width;
    image.height = height;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) image.stored.push_back(0xFF000000u | pixel(x, y));
    }
    return tsc_test::makeTga(image);
}

// Channel sums of two 0xRRGGBB colours, each held at 255: what additive blending gives.
inline uint32_t addSaturated(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
        out |= (sum > 255 ? 255 : sum) << shift;
    }
    return out;
}

// The render test scene with its files: camera 1 under root group 0 looks from the origin.
class ExtrasScene : public ::testing::Test {
protected:
    // Points the camera from the origin at the heading (radians about +y from +z toward +x) and
    // elevation (radians above the horizon), and brings the tree up to date.
    void look(double heading, double elevation) {
        const double c = std::cos(elevation);
        scene.camera->setPlacement(F(0), F(0), F(0), F(raw(std::sin(heading) * c)),
                                   F(raw(std::sin(elevation))), F(raw(std::cos(heading) * c)), F(0), F(O),
                                   F(0));
        scene.settleAndPass();
    }

    tsc_test::ImageFiles files;
    tse_render_test::RenderScene scene;
};

}  // namespace tse_extras_test
