// The XM player rendering 60 s of a 32-channel module, as a real-time factor (seconds of sound
// per second of work) beside libxmp's xmp_play_buffer on the same module and rate, and the
// slowest 2048-frame block in milliseconds against its 93 ms budget at 22050 Hz.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <xmp.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/xm/TScXmPlayer.h"
#include "engine/core/io/TScFileSystem.h"
#include "tools/lib/audio/XmWriter.h"

namespace {

// Both benchmarks render 60 s of the same generated module in blocks of 2048 frames, timing each
// block as well as the whole run. The engine's player loads the module by name from a temporary
// data root, while libxmp loads the bytes from memory; loading stays outside the timed loop. Each
// iteration restarts the song, and the slowest block is kept over all iterations.
constexpr int32_t kChannels = 32;
constexpr int32_t kSeconds = 60;
constexpr int32_t kBlock = 2048;

// 32 channels busy all the time: notes on every other row over looping 8- and 16-bit samples,
// with envelopes, volume slides, portamento and panning; speed 6 at 125 BPM is 7.68 s a pattern
// pass, so the orders loop the song for 60 s and more.
std::vector<uint8_t> busyModule() {
    XmWriter::Module m;
    m.name = "bench";
    m.channels = kChannels;
    // Ten orders of 7.68 s make 76.8 s, so the 60 s render ends before the song does.
    m.orders = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1};
    for (int32_t i = 0; i < 4; ++i) {
        XmWriter::Instrument ins;
        XmWriter::Sample s;
        s.sixteenBit = i % 2 == 1;
        const int32_t frames = 2000 + 700 * i;
        // A sawtooth that steps by 7 + i per frame. Its range of -128 to 127 becomes -32 to 31 for
        // 8-bit samples and -3200 to 3175 for 16-bit ones.
        for (int32_t f = 0; f < frames; ++f)
            s.frames.push_back(int16_t(((f * (7 + i)) % 256 - 128) * (s.sixteenBit ? 100 : 1) / 4));
        s.loop = uint8_t(1 + i % 2);
        // The loop ends at about five sixths of the sample, inside its data: with 2000 frames it
        // starts at 666 and ends at 1666.
        s.loopStart = uint32_t(frames / 3);
        s.loopLength = uint32_t(frames / 2);
        ins.samples = {s};
        ins.volume = {{{0, 64}, {8, 48}, {40, 32}, {120, 0}}, 2, 0, 0, 3};
        ins.fadeout = 800;
        m.instruments.push_back(ins);
    }
    for (int32_t p = 0; p < 4; ++p) {
        m.patterns.emplace_back(64, kChannels);
        for (int32_t row = 0; row < 64; ++row)
            for (int32_t c = 0; c < kChannels; ++c) {
                XmWriter::Cell& cell = m.patterns.back().at(row, c);
                // Half of the channels start a note on each row, and the other half carry effects.
                // Notes run from 25 to 84, within XM's 96, and instruments from 1 to 4, since XM
                // counts them from one. The largest panning value, 31 * 8 = 248, still fits its
                // byte.
                if ((row + c) % 2 == 0)
                    cell = {uint8_t(25 + (row * 3 + c * 5 + p) % 60), uint8_t(1 + c % 4), 0, 0, 0};
                else
                    cell = {0, 0, uint8_t(0x60 + c % 4), uint8_t(c % 3 == 0 ? 0x1 : 0x8),
                            uint8_t(c % 3 == 0 ? 2 : c * 8)};
            }
    }
    return XmWriter::write(m);
}

const std::vector<uint8_t>& module() {
    // Built on the first call and then shared, so both players get identical bytes.
    static const std::vector<uint8_t> bytes = busyModule();
    return bytes;
}

// A data root holding the module as "bench.xm" for the benchmark's life.
class ModuleFolder {
public:
    ModuleFolder() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/tessera-bench-XXXXXX";
        root = mkdtemp(pattern) ? pattern : "";
        XmWriter::save(root + "/bench.xm", module());
        fs.setDataRoot(root.c_str());
        TScFileSystem::setCurrent(&fs);
    }
    ~ModuleFolder() {
        // The global pointer is cleared before fs, which it points to, is destroyed.
        TScFileSystem::setCurrent(nullptr);
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
    TScFileSystem fs;
};

void BM_XmPlayerRender60s(benchmark::State& state) {
    const float rate = float(state.range(0));
    // Declared before the player, so the file system is destroyed after it.
    ModuleFolder folder;
    std::unique_ptr<TScXmPlayer> player(
        new TScXmPlayer(rate, TSCAUDIO_16BIT | TSCAUDIO_STEREO | TSCAUDIO_SIGNED, 0));
    if (!player->init() || !player->load("bench.xm")) {
        state.SkipWithError("the module does not load");
        return;
    }
    // At 22050 Hz this is 1323000 frames. The loop renders whole blocks, 646 of them, which
    // overshoots by 8 frames.
    const int32_t total = int32_t(rate) * kSeconds;
    std::vector<int16_t> block(size_t(kBlock) * 2);
    double slowest = 0.0;
    for (auto _ : state) {
        // Without this, later iterations would continue into other parts of the song and time
        // different work.
        player->setOrderPosition(0);
        for (int32_t done = 0; done < total; done += kBlock) {
            const auto start = std::chrono::steady_clock::now();
            player->render(block.data(), kBlock, 0, kBlock);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            slowest = ms > slowest ? ms : slowest;
        }
        benchmark::DoNotOptimize(block.data());
    }
    // The rate divides the seconds of sound by elapsed time: an iteration that takes 0.5 s gives a
    // factor of 120.
    state.counters["realtime_factor"] =
        benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["slowest_block_ms"] = slowest;
    // The time a block lasts when played: 92.9 ms at 22050 Hz and 46.4 ms at 44100 Hz.
    state.counters["block_budget_ms"] = 1000.0 * kBlock / rate;
}
BENCHMARK(BM_XmPlayerRender60s)->Arg(22050)->Arg(44100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibxmpPlayBuffer60s(benchmark::State& state) {
    const int32_t rate = int32_t(state.range(0));
    xmp_context context = xmp_create_context();
    std::vector<uint8_t> bytes = module();
    if (xmp_load_module_from_memory(context, bytes.data(), long(bytes.size())) != 0) {
        xmp_free_context(context);
        state.SkipWithError("libxmp refuses the module");
        return;
    }
    std::vector<int16_t> block(size_t(kBlock) * 2);
    double slowest = 0.0;
    for (auto _ : state) {
        // The player settings below must follow this call, as libxmp accepts them only while
        // playing.
        xmp_start_player(context, rate, 0);
        xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
        xmp_set_player(context, XMP_PLAYER_DSP, 0);
        for (int32_t done = 0; done < rate * kSeconds; done += kBlock) {
            const auto start = std::chrono::steady_clock::now();
            // The size is in bytes, 8192 for 2048 stereo frames of 16 bits. The final 0 turns off
            // libxmp's loop limit.
            xmp_play_buffer(context, block.data(), int(block.size() * sizeof(int16_t)), 0);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            slowest = ms > slowest ? ms : slowest;
        }
        xmp_end_player(context);
        benchmark::DoNotOptimize(block.data());
    }
    xmp_release_module(context);
    xmp_free_context(context);
    state.counters["realtime_factor"] =
        benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["slowest_block_ms"] = slowest;
}
BENCHMARK(BM_LibxmpPlayBuffer60s)->Arg(22050)->Arg(44100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
