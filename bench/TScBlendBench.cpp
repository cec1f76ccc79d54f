// Blend spans in megapixels per second, side by side with pixman doing the nearest equivalent
// composite on the same buffers.
//
// What the pairs compare: the 16-bit spans blend the engine's native 5-bit channels, while pixman
// has no r5g6b5 arithmetic and widens every pixel to 32 bits and packs it back (its copy, mode 0,
// is a plain move on both sides). The 32-bit pairs compose premultiplied sources as pixman does;
// mode 5 onto a premultiplied destination does more work than pixman's ADD: each colour is also
// clamped to the destination's alpha, so the result stays premultiplied.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>
#include <vector>

#include "engine/graphics/pixels/TScBlend.h"

namespace {

constexpr int kSide = 256;
constexpr int kPixels = kSide * kSide;

struct Buffers16 {
    std::vector<uint16_t> src, dst;
    Buffers16() : src(kPixels), dst(kPixels) {
        std::mt19937 rng(1);
        for (auto& p : src) p = uint16_t(rng() & 0xFFDF);
        for (auto& p : dst) p = uint16_t(rng() & 0xFFDF);
    }
};

struct Buffers32 {
    std::vector<uint32_t> src, dst;
    Buffers32() : src(kPixels), dst(kPixels) {
        std::mt19937 rng(2);
        for (auto& p : src) {  // premultiplied, mostly opaque like sprite art
            const uint32_t a = rng() % 4 ? 255 : rng() & 255;
            p = a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | (rng() % (a + 1));
        }
        for (auto& p : dst) p = 0xFF000000u | uint32_t(rng());
    }
};

void BM_BlendSpan16(benchmark::State& state) {
    const int mode = int(state.range(0));
    Buffers16 b;
    TScBlendSpanFunction span = tscGetBlendSpanFunction(PF_RGB555_16, PF_RGB555_16, mode);
    const int32_t c = tscScaleBlendOpacity(PF_RGB555_16, PF_RGB555_16, mode, 160);
    for (auto _ : state) {
        for (int r = 0; r < kSide; ++r) span(&b.src[size_t(r) * kSide], &b.dst[size_t(r) * kSide], c, kSide);
        benchmark::DoNotOptimize(b.dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_BlendSpan16)->DenseRange(0, 8)->ArgName("mode");

// pixman on r5g6b5 buffers: the composite closest to each mode. Modes with an opacity use a
// solid mask of that alpha; inverse multiply is OUT_REVERSE with the source as a component mask.
void BM_Pixman16(benchmark::State& state) {
    const int mode = int(state.range(0));
    Buffers16 b;
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_r5g6b5, kSide, kSide,
                                                   reinterpret_cast<uint32_t*>(b.src.data()), kSide * 2);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, kSide, kSide,
                                                   reinterpret_cast<uint32_t*>(b.dst.data()), kSide * 2);
    const uint16_t level = mode == 2 ? 0x8000 : uint16_t(160 * 257);
    pixman_color_t opacityColour = {0, 0, 0, level};
    pixman_color_t white = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    pixman_color_t whiteOpacity = {level, level, level, level};
    pixman_image_t* mask = pixman_image_create_solid_fill(&opacityColour);
    pixman_image_t* solid = pixman_image_create_solid_fill(mode == 7 ? &whiteOpacity : &white);
    pixman_image_t* componentSrc = pixman_image_create_bits(
        PIXMAN_r5g6b5, kSide, kSide, reinterpret_cast<uint32_t*>(b.src.data()), kSide * 2);
    pixman_image_set_component_alpha(componentSrc, 1);
    for (auto _ : state) {
        switch (mode) {
            case 0:
                pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
                break;
            case 1:
            case 2:
                pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
                break;
            case 3:
                pixman_image_composite32(PIXMAN_OP_MULTIPLY, src, mask, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
                break;
            case 4:
                pixman_image_composite32(PIXMAN_OP_MULTIPLY, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide,
                                         kSide);
                break;
            case 5:
                pixman_image_composite32(PIXMAN_OP_ADD, src, mask, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
                break;
            case 6:
                pixman_image_composite32(PIXMAN_OP_ADD, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
                break;
            default:
                pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, solid, componentSrc, dst, 0, 0, 0, 0, 0, 0,
                                         kSide, kSide);
                break;
        }
        benchmark::DoNotOptimize(b.dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    for (pixman_image_t* i : {src, dst, mask, solid, componentSrc}) pixman_image_unref(i);
}
BENCHMARK(BM_Pixman16)->DenseRange(0, 8)->ArgName("mode");

// 32-bit: premultiplied source over an XRGB or premultiplied destination.
void BM_BlendSpan32(benchmark::State& state) {
    const int mode = int(state.range(0));
    const int dw = state.range(1) ? PF_ARGB8888_PREMULTIPLIED : PF_XRGB8888;
    Buffers32 b;
    TScBlendSpanFunction span = tscGetBlendSpanFunction(PF_ARGB8888_PREMULTIPLIED, dw, mode);
    const int32_t c = tscScaleBlendOpacity(PF_ARGB8888_PREMULTIPLIED, dw, mode, 160);
    for (auto _ : state) {
        for (int r = 0; r < kSide; ++r) span(&b.src[size_t(r) * kSide], &b.dst[size_t(r) * kSide], c, kSide);
        benchmark::DoNotOptimize(b.dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_BlendSpan32)->ArgsProduct({{0, 1, 3, 5, 7}, {0, 1}})->ArgNames({"mode", "premultipliedDst"});

void BM_Pixman32(benchmark::State& state) {
    const int mode = int(state.range(0));
    Buffers32 b;
    const pixman_format_code_t df = state.range(1) ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8;
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, b.src.data(), kSide * 4);
    pixman_image_t* dst = pixman_image_create_bits(df, kSide, kSide, b.dst.data(), kSide * 4);
    pixman_color_t opacityColour = {0, 0, 0, uint16_t(160 * 257)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&opacityColour);
    pixman_color_t whiteOpacity = {uint16_t(160 * 257), uint16_t(160 * 257), uint16_t(160 * 257),
                                   uint16_t(160 * 257)};
    pixman_image_t* solid = pixman_image_create_solid_fill(&whiteOpacity);
    pixman_image_t* componentSrc =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, b.src.data(), kSide * 4);
    pixman_image_set_component_alpha(componentSrc, 1);
    for (auto _ : state) {
        switch (mode) {
            case 0:
                pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
                break;
            case 1:
                pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
                break;
            case 3:
                pixman_image_composite32(PIXMAN_OP_MULTIPLY, src, mask, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
                break;
            case 5:
                pixman_image_composite32(PIXMAN_OP_ADD, src, mask, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
                break;
            default:
                pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, solid, componentSrc, dst, 0, 0, 0, 0, 0, 0,
                                         kSide, kSide);
                break;
        }
        benchmark::DoNotOptimize(b.dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    for (pixman_image_t* i : {src, dst, mask, solid, componentSrc}) pixman_image_unref(i);
}
BENCHMARK(BM_Pixman32)->ArgsProduct({{0, 1, 3, 5, 7}, {0, 1}})->ArgNames({"mode", "premultipliedDst"});

}  // namespace
