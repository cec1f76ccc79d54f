#pragma once
#include <cstdint>
#include <vector>

#include "engine/audio/TScAudioMixer.h"

namespace tsc_test {

// One output block as the output thread makes it: rendered, then mixed ahead. The block's bytes.
inline std::vector<uint8_t> mixOneBlock(TScAudioMixer* mixer) {
    const TScAudioFormat out = mixer->getOutputFormat();
    std::vector<uint8_t> bytes(size_t(out.length) * out.channels * out.bytesPerSample);
    mixer->lockDevice();
    mixer->renderBlock(bytes.data(), int32_t(bytes.size()));
    mixer->advance(int32_t(bytes.size()));
    mixer->unlockDevice();
    return bytes;
}

}  // namespace tsc_test
