// The mixer: a whole block mixed ahead as a real-time factor (seconds of sound per second of
// work), every quality-0 routine in frames per second with the same-format unit-step cases beside
// SDL_MixAudioFormat on the same buffers, and the ring-to-block copy beside memcpy.

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioChannel.h"
#include "engine/audio/TScAudioMixer.h"
#include "engine/audio/TScAudioSample.h"
#include "engine/audio/TScMixRoutines.h"
#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"
#include "engine/platform/TScHeadlessPlatform.h"

namespace {

constexpr int32_t kFrames = 2048;
constexpr float kRate = 22050.0f;

std::vector<uint8_t> noise(size_t bytes, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(bytes);
    for (uint8_t& b : out) b = uint8_t(random() >> 3);  // quiet enough to rarely saturate
    return out;
}

// advance() of one default block with six looping sounds of mixed formats and rates.
void BM_MixerAdvanceBlock(benchmark::State& state) {
    TScContext context{};
    TScCore::setContext(&context);
    TScHeadlessPlatform platform;
    platform.setAudioOutput("null");
    platform.setAudioPacing(TScNullAudioSink::PACING_OFFLINE);  // the output thread stays idle
    tscSetPlatform(&platform);
    TScAudioMixer* mixer = static_cast<TScAudioMixer*>(TScAudio::createDevice());
    TScAudio::setOutputFormat(nullptr, 6, int32_t(state.range(0)));
    const uint32_t formats[6] = {0x200, 0x600, 0, 0x400, 0x200, 0x600};
    const float rates[6] = {22050.0f, 44100.0f, 11025.0f, 8000.0f, 16000.0f, 22050.0f};
    std::vector<std::unique_ptr<TScAudioSample>> samples;
    for (int i = 0; i < 6; ++i) {
        const uint32_t flags = formats[i] | TSCAUDIO_SIGNED | TSCAUDIO_LOOP;
        samples.emplace_back(TScAudioSample::create(rates[i], flags, 20000, TScFixed::fromRaw(0xC000)));
        const std::vector<uint8_t> data =
            noise(size_t(20000) * tscAudioChannelCount(flags) * tscAudioBytesPerSample(flags), uint32_t(i));
        std::memcpy(samples.back()->getData(), data.data(), data.size());
        TScAudio::playWithPan(samples.back().get(), rates[i] * 1.01f, TScFixed::fromRaw(0xC000),
                              TScFixed::fromRaw(0x4000 * (i % 5)));
    }
    std::vector<uint8_t> block(kFrames * 4);
    for (auto _ : state) {
        mixer->advance(int32_t(block.size()));
        mixer->renderBlock(block.data(), int32_t(block.size()));
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
    samples.clear();
    delete mixer;
    context.audioDevice = nullptr;
    TScCore::setContext(nullptr);
    tscSetPlatform(nullptr);
}
BENCHMARK(BM_MixerAdvanceBlock)->ArgName("quality")->Arg(0)->Arg(1);

const char* const kRoutineNames[16] = {
    "stereo16<-stereo16", "stereo16<-stereo8", "stereo16<-mono16", "stereo16<-mono8",
    "stereo8<-stereo16",  "stereo8<-stereo8",  "stereo8<-mono16",  "stereo8<-mono8",
    "mono16<-stereo16",   "mono16<-stereo8",   "mono16<-mono16",   "mono16<-mono8",
    "mono8<-stereo16",    "mono8<-stereo8",    "mono8<-mono16",    "mono8<-mono8"};
const uint32_t kFormatFlags[4] = {TSCAUDIO_STEREO | TSCAUDIO_16BIT, TSCAUDIO_STEREO, TSCAUDIO_16BIT, 0};

// One tscMixAdd member: a block of frames at unit step from a looping source of the same rate.
void BM_tscMixAdd(benchmark::State& state) {
    const int32_t index = int32_t(state.range(0));
    const uint32_t targetFlags = kFormatFlags[index / 4] | TSCAUDIO_SIGNED;
    const uint32_t sourceFlags = kFormatFlags[index % 4] | TSCAUDIO_SIGNED | TSCAUDIO_LOOP;
    std::vector<uint8_t> target = noise(size_t(kFrames) * 4, 1);
    std::vector<uint8_t> source = noise(size_t(kFrames) * 4, 2);
    TScAudioChannel record;
    record.reset();
    record.data = source.data();
    record.step = 0x10000;
    record.loopEnd = record.length = kFrames;
    const TScMixAddRoutine routine = tscMixAddRoutine(targetFlags, sourceFlags);
    for (auto _ : state) {
        routine(kFrames, 0, 0, target.data(), 0, &record, sourceFlags, kFrames, 0x8000);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetLabel(kRoutineNames[index]);
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_tscMixAdd)->DenseRange(0, 15);

// The same job as the same-format members above: SDL adds one buffer into another of its format.
void BM_SDL_MixAudioFormat(benchmark::State& state) {
    const bool stereo16 = state.range(0) == 0;
    const size_t bytes = stereo16 ? size_t(kFrames) * 4 : size_t(kFrames);
    std::vector<uint8_t> target = noise(bytes, 1);
    std::vector<uint8_t> source = noise(bytes, 2);
    for (auto _ : state) {
        SDL_MixAudioFormat(target.data(), source.data(), stereo16 ? AUDIO_S16LSB : AUDIO_S8, Uint32(bytes),
                           SDL_MIX_MAXVOLUME);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetLabel(stereo16 ? "stereo16<-stereo16 (index 0)" : "mono8<-mono8 (index 15)");
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_SDL_MixAudioFormat)->Arg(0)->Arg(1);

// The ring into a block of the default format, and the physical limit of that copy.
void BM_tscMixWriteStereo16(benchmark::State& state) {
    std::vector<uint8_t> ring = noise(size_t(kFrames) * 4, 3), block(size_t(kFrames) * 4);
    TScAudioChannel record;
    record.reset();
    record.data = ring.data();
    record.step = 0x10000;
    record.loopEnd = record.length = kFrames;
    const uint32_t flags = TSCAUDIO_STEREO | TSCAUDIO_16BIT | TSCAUDIO_SIGNED | TSCAUDIO_LOOP;
    for (auto _ : state) {
        tscMixWriteStereo16(kFrames, 0, 0, block.data(), &record, flags);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_tscMixWriteStereo16);

void BM_memcpyBlock(benchmark::State& state) {
    std::vector<uint8_t> ring = noise(size_t(kFrames) * 4, 3), block(size_t(kFrames) * 4);
    for (auto _ : state) {
        std::memcpy(block.data(), ring.data(), block.size());
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_memcpyBlock);

}  // namespace
