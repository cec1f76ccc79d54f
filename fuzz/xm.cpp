// XM modules from data: the loader over a memory file, then a second and a half of the loaded song
// rendered (and once more from an order the input picks), so every index the loader let through
// is used by the sequencer and the synthesis.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/audio/xm/TScXmPlayer.h"
#include "fuzz/FuzzMemoryFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMemoryFiles* files = new FuzzMemoryFiles();
    if (size > (1u << 20) || !files->set({{"fuzz.xm", data, size}}))
        return 0;
    // The last byte picks the output: 16-bit stereo signed, 8-bit mono unsigned, or between.
    static const uint32_t kFormats[4] = {TSCAUDIO_16BIT | TSCAUDIO_STEREO | TSCAUDIO_SIGNED, 0,
                                         TSCAUDIO_16BIT, TSCAUDIO_STEREO | TSCAUDIO_SIGNED};
    const uint32_t flags = kFormats[size ? data[size - 1] & 3 : 0];
    TScXmPlayer player(22050.0f, flags, 1024);
    if (!player.init() || !player.load("fuzz.xm"))
        return 0;
    constexpr int32_t kFrames = 4096;
    std::vector<uint8_t> out(size_t(kFrames) * 4);
    for (int32_t i = 0; i < 8; ++i) player.render(out.data(), kFrames, (i * 1000) % kFrames, kFrames);
    player.setOrderPosition(size > 80 ? data[80] : 0);
    player.render(out.data(), kFrames, 0, kFrames);
    return 0;
}
