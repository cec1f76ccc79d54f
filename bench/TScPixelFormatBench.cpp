// Converting a 256 x 256 image between the 32-bit and the 16-bit formats: the engine's span
// converters against pixman's SRC composite between the same formats.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>
#include <vector>

#include "engine/graphics/pixels/TScPixelFormat.h"

namespace {

// Both benchmarks convert 65536 pixels per iteration, one through tscConvertPixels and one through
// pixman, in the direction the argument selects. Each fills its own buffers from the same fixed
// seed, so both converters read equal input. Throughput is counted in pixels, which makes the two
// rates directly comparable.
constexpr int kSide = 256;
constexpr int kPixels = kSide * kSide;

// The same random image in both formats.
struct Images {
    std::vector<uint32_t> wide = std::vector<uint32_t>(kPixels);
    std::vector<uint16_t> narrow = std::vector<uint16_t>(kPixels);
    Images() {
        std::mt19937 rng(5);
        // The mask clears the top byte, which XRGB8888 does not use for colour.
        for (auto& p : wide) p = rng() & 0xFFFFFF;
        for (auto& p : narrow) p = uint16_t(rng());
    }
    // Picks the destination of the conversion, so that the benchmark keeps the result alive: wide
    // when widening, narrow otherwise.
    const void* written(bool widen) const {
        return widen ? static_cast<const void*>(wide.data()) : narrow.data();
    }
};

// Argument: 0 = XRGB8888 to RGB565, 1 = RGB565 to XRGB8888.
void BM_ConvertPixels(benchmark::State& state) {
    const bool widen = state.range(0) != 0;
    Images im;
    for (auto _ : state) {
        if (widen)
            tscConvertPixels(im.narrow.data(), im.wide.data(), kPixels, PF_RGB565, PF_XRGB8888);
        else
            tscConvertPixels(im.wide.data(), im.narrow.data(), kPixels, PF_XRGB8888, PF_RGB565);
        benchmark::DoNotOptimize(im.written(widen));
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_ConvertPixels)->ArgName("widen")->Arg(0)->Arg(1);

void BM_PixmanConvertSrc(benchmark::State& state) {
    const bool widen = state.range(0) != 0;
    Images im;
    // Strides are in bytes, 1024 here and 512 for the 16-bit image. Pixman uses the vectors'
    // memory directly, so they must outlive both images.
    pixman_image_t* w = pixman_image_create_bits(PIXMAN_x8r8g8b8, kSide, kSide, im.wide.data(), kSide * 4);
    pixman_image_t* n = pixman_image_create_bits(PIXMAN_r5g6b5, kSide, kSide,
                                                 reinterpret_cast<uint32_t*>(im.narrow.data()), kSide * 2);
    for (auto _ : state) {
        if (widen)
            pixman_image_composite32(PIXMAN_OP_SRC, n, nullptr, w, 0, 0, 0, 0, 0, 0, kSide, kSide);
        else
            pixman_image_composite32(PIXMAN_OP_SRC, w, nullptr, n, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(im.written(widen));
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    // Releases the pixman image objects only; the pixels still belong to the vectors.
    pixman_image_unref(w);
    pixman_image_unref(n);
}
BENCHMARK(BM_PixmanConvertSrc)->ArgName("widen")->Arg(0)->Arg(1);

}  // namespace
