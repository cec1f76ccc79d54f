// Decoding TGA files from memory: our loader against stb_image on the same bytes, and our PCX
// decoder alone (stb has no PCX reader).
#include <benchmark/benchmark.h>
#include <stb/stb_image.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/io/TScFile.h"
#include "engine/graphics/images/TScPcxLoader.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "tools/lib/PcxWriter.h"
#include "tools/lib/TgaWriter.h"

namespace {

constexpr int32_t kSide = 512;

// A 32-bit top-down TGA; run-length packets over rows that alternate runs of 16 equal pixels
// with 16 distinct ones, or raw rows when rle is false.
std::vector<uint8_t> makeTga(bool rle) {
    tsc_tools::TgaFileLayout s;
    s.type = rle ? 10 : 2;
    s.depth = 32;
    s.topDown = true;
    s.width = kSide;
    s.height = kSide;
    uint32_t seed = 1;
    auto pixel = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int32_t i = 0; i < kSide * kSide; i += 32) {
        s.stored.insert(s.stored.end(), 16, pixel());
        for (int k = 0; k < 16; ++k) s.stored.push_back(pixel());
        if (rle)
            s.packets.insert(s.packets.end(), {{16, true}, {16, false}});
    }
    return tsc_tools::makeTga(s);
}

// An 8-bit PCX whose lines alternate runs of 8 equal indices with 8 literal ones.
std::vector<uint8_t> makePcx() {
    tsc_tools::PcxFileLayout s;
    s.xmax = kSide - 1;
    s.ymax = kSide - 1;
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; x += 16) {
            s.lines.insert(s.lines.end(), 8, uint8_t(x + y));
            for (int k = 0; k < 8; ++k) s.lines.push_back(uint8_t((x * 7 + k * 13 + y) % 0xC0));
        }
    }
    s.palette.assign(768, 0x55);
    return tsc_tools::makePcx(s);
}

TScFile* memoryFile(const std::vector<uint8_t>& bytes) {
    uint8_t* copy = new uint8_t[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    return TScFile::openMemory("bench.tga", copy, int32_t(bytes.size()));
}

void decodeTga(benchmark::State& state, bool rle) {
    const std::vector<uint8_t> bytes = makeTga(rle);
    TScFile* file = memoryFile(bytes);
    for (auto _ : state) {
        TScTgaLoader::Image image;
        if (!TScTgaLoader::decode(file, &image))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.pixels);
        delete[] image.pixels;
    }
    file->close();
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void decodeTgaStb(benchmark::State& state, bool rle) {
    const std::vector<uint8_t> bytes = makeTga(rle);
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4);
        if (!pixels)
            state.SkipWithError("stb decode failed");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_TgaRunLength_Tessera(benchmark::State& state) {
    decodeTga(state, true);
}
void BM_TgaRunLength_Stb(benchmark::State& state) {
    decodeTgaStb(state, true);
}
void BM_TgaRaw_Tessera(benchmark::State& state) {
    decodeTga(state, false);
}
void BM_TgaRaw_Stb(benchmark::State& state) {
    decodeTgaStb(state, false);
}

void BM_PcxIndices_Tessera(benchmark::State& state) {
    const std::vector<uint8_t> bytes = makePcx();
    TScFile* file = memoryFile(bytes);
    for (auto _ : state) {
        int32_t w = 0, h = 0;
        uint8_t* indices = TScPcxLoader::decodeIndices(file, &w, &h);
        if (!indices)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(indices);
        delete[] indices;
    }
    file->close();
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

}  // namespace

BENCHMARK(BM_TgaRunLength_Tessera);
BENCHMARK(BM_TgaRunLength_Stb);
BENCHMARK(BM_TgaRaw_Tessera);
BENCHMARK(BM_TgaRaw_Stb);
BENCHMARK(BM_PcxIndices_Tessera);
