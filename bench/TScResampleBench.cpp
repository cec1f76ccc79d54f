// Image reduction 640x480 -> 256x256 and enlargement 256x256 -> 640x480, against pixman's scaled
// composite of the same pixels: box reduction against pixman's separable box convolution (its
// general convolution path: a 4 x 4-phase box filter per pixel, where the engine sums coverage
// from running sums), the bilinear affine transform and the bilinear enlargement against pixman's
// bilinear filter (7-bit weights in one rounding; the engine keeps 8-bit weights and floors each
// of its two passes exactly, as its results must).
// Argument wide: 1 for 32-bit XRGB images, 0 for 16-bit (RGB565 for pixman, the native
// 5-bit format for the engine). The engine's timings include creating the result surface;
// pixman writes into a destination made once.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <memory>
#include <random>

#include "engine/graphics/images/TScResample.h"
#include "engine/graphics/images/TScSurfaceTransform.h"
#include "engine/graphics/pixels/TScMemorySurface.h"

namespace {

constexpr int kBigW = 640, kBigH = 480, kSmall = 256;

std::unique_ptr<TScMemorySurface> randomSurface(int w, int h, bool wide) {
    std::unique_ptr<TScMemorySurface> s(TScMemorySurface::create(w, h, wide ? PF_XRGB8888 : PF_RGB555_16));
    std::mt19937 rng(7);
    if (wide) {
        uint32_t* p = reinterpret_cast<uint32_t*>(s->getPixels());
        for (int i = 0; i < w * h; ++i) p[i] = rng() & 0xFFFFFF;
    } else {
        uint16_t* p = reinterpret_cast<uint16_t*>(s->getPixels());
        for (int i = 0; i < w * h; ++i) p[i] = uint16_t(rng() & 0xFFDF);
    }
    return s;
}

pixman_image_t* wrap(TScMemorySurface* s) {
    const bool wide = s->getPixelFormat() == PF_XRGB8888;
    return pixman_image_create_bits(wide ? PIXMAN_x8r8g8b8 : PIXMAN_r5g6b5, s->getWidth(), s->getHeight(),
                                    reinterpret_cast<uint32_t*>(s->getPixels()),
                                    s->getWidth() * (wide ? 4 : 2));
}

// pixman samples the source through a transform from destination to source coordinates.
void pixmanScaled(benchmark::State& state, int sw, int sh, int dw, int dh, bool box) {
    const bool wide = state.range(0) != 0;
    auto src = randomSurface(sw, sh, wide);
    std::unique_ptr<TScMemorySurface> dst(
        TScMemorySurface::create(dw, dh, wide ? PF_XRGB8888 : PF_RGB555_16));
    pixman_image_t* s = wrap(src.get());
    pixman_image_t* d = wrap(dst.get());
    const pixman_fixed_t fx = pixman_double_to_fixed(double(sw) / dw);
    const pixman_fixed_t fy = pixman_double_to_fixed(double(sh) / dh);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, fx, fy);
    pixman_image_set_transform(s, &t);
    int count = 0;
    pixman_fixed_t* params = nullptr;
    if (box) {
        params = pixman_filter_create_separable_convolution(
            &count, fx, fy, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4, 4);
        pixman_image_set_filter(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, count);
    } else {
        pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, dw, dh);
        benchmark::DoNotOptimize(dst->getPixels());
    }
    state.SetItemsProcessed(state.iterations() * dw * dh);
    free(params);
    pixman_image_unref(s);
    pixman_image_unref(d);
}

void BM_ResampleBoxReduce(benchmark::State& state) {
    auto src = randomSurface(kBigW, kBigH, state.range(0) != 0);
    for (auto _ : state) {
        std::unique_ptr<TScSurface> r(tscResampleSurface(src.get(), kSmall, kSmall));
        benchmark::DoNotOptimize(r.get());
    }
    state.SetItemsProcessed(state.iterations() * kSmall * kSmall);
}
BENCHMARK(BM_ResampleBoxReduce)->Arg(1)->Arg(0)->ArgName("wide");

void BM_PixmanBoxReduce(benchmark::State& state) {
    pixmanScaled(state, kBigW, kBigH, kSmall, kSmall, true);
}
BENCHMARK(BM_PixmanBoxReduce)->Arg(1)->Arg(0)->ArgName("wide");

// The affine transform's bilinear sampling at the same reduction (a 257 x 257 result: the
// transform adds the edge column and row).
void BM_TransformBilinearReduce(benchmark::State& state) {
    auto src = randomSurface(kBigW, kBigH, state.range(0) != 0);
    TScMatrix3 m;
    m.setIdentity();
    m[0] = TScFixed::fromRaw(kSmall * 65536 / kBigW);
    m[4] = TScFixed::fromRaw(kSmall * 65536 / kBigH);
    for (auto _ : state) {
        TScVector2 offset;
        std::unique_ptr<TScSurface> r(tscTransformSurface(src.get(), m, offset));
        benchmark::DoNotOptimize(r.get());
    }
    state.SetItemsProcessed(state.iterations() * kSmall * kSmall);
}
BENCHMARK(BM_TransformBilinearReduce)->Arg(1)->Arg(0)->ArgName("wide");

void BM_PixmanBilinearReduce(benchmark::State& state) {
    pixmanScaled(state, kBigW, kBigH, kSmall, kSmall, false);
}
BENCHMARK(BM_PixmanBilinearReduce)->Arg(1)->Arg(0)->ArgName("wide");

void BM_ResampleBilinearEnlarge(benchmark::State& state) {
    auto src = randomSurface(kSmall, kSmall, state.range(0) != 0);
    for (auto _ : state) {
        std::unique_ptr<TScSurface> r(tscResampleSurface(src.get(), kBigW, kBigH));
        benchmark::DoNotOptimize(r.get());
    }
    state.SetItemsProcessed(state.iterations() * kBigW * kBigH);
}
BENCHMARK(BM_ResampleBilinearEnlarge)->Arg(1)->Arg(0)->ArgName("wide");

void BM_PixmanBilinearEnlarge(benchmark::State& state) {
    pixmanScaled(state, kSmall, kSmall, kBigW, kBigH, false);
}
BENCHMARK(BM_PixmanBilinearEnlarge)->Arg(1)->Arg(0)->ArgName("wide");

}  // namespace
