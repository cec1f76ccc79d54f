#pragma once
// A tracker module for the game's music tests: `orders` order entries over one silent pattern of
// 64 rows and one instrument, as the bytes of an XM file.

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace game_test
