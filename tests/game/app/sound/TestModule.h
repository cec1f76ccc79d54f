#pragma once
// A tracker module for the game's music tests: `orders` order entries over one silent pattern of
// 64 rows and one instrument, as the bytes of an XM file; and the order a sound manager's music
// plays once the mixer has rendered.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/TScAudioMixer.h"
#include "engine/core/shell/TScCore.h"
#include "game/app/sound/SoundManager.h"
#include "tests/engine/audio/MixOneBlock.h"
#include "tools/lib/audio/XmWriter.h"

namespace game_test {

inline std::string silentModule(int32_t orders) {
    XmWriter::Module m;
    m.channels = 2;
    m.orders.assign(static_cast<size_t>(orders), 0);
    m.patterns.emplace_back(64, 2);
    XmWriter::Instrument instrument;
    XmWriter::Sample sample;
    sample.frames.assign(64, 0);
    instrument.samples.push_back(sample);
    m.instruments.push_back(instrument);
    const std::vector<uint8_t> bytes = XmWriter::write(m);
    return std::string(bytes.begin(), bytes.end());
}

// The order playing once the mixer has rendered a block (a positioned player stands just before
// its order until its first row).
inline int32_t playedOrder(const SoundManager* sound) {
    tsc_test::mixOneBlock(static_cast<TScAudioMixer*>(TScCore::getAudioDevice()));
    return sound->getMusicOrder();
}

}  // namespace game_test
