#pragma once
// Modules for the XM player's tests, written with the tools' XmWriter into a scratch data root,
// and players that load them and render tick by tick.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/xm/TScXmPlayer.h"
#include "tests/engine/core/FileTestSupport.h"
#include "tools/lib/audio/XmWriter.h"

namespace tsc_test {

constexpr uint32_t kXmStereo16 = TSCAUDIO_16BIT | TSCAUDIO_STEREO | TSCAUDIO_SIGNED;
constexpr uint32_t kXmMono16 = TSCAUDIO_16BIT | TSCAUDIO_SIGNED;

// An 8-bit sample of `frames` frames whose values come from `value(frame)`.
template <typename Value>
XmWriter::Sample xmSample(int32_t frames, Value value, bool sixteenBit = false) {
    XmWriter::Sample s;
    s.sixteenBit = sixteenBit;
    for (int32_t i = 0; i < frames; ++i) s.frames.push_back(int16_t(value(i)));
    return s;
}

// One instrument of one sample that every note plays.
inline XmWriter::Instrument xmInstrument(const XmWriter::Sample& sample) {
    XmWriter::Instrument instrument;
    instrument.name = "instrument";
    instrument.samples.push_back(sample);
    return instrument;
}

// A sample long enough for any test, looping forward over all of it.
inline XmWriter::Sample xmLoopingSample() {
    XmWriter::Sample s = xmSample(4000, [](int32_t i) { return (i * 7) % 200 - 100; });
    s.loop = 1;
    s.loopStart = 0;
    s.loopLength = 4000;
    return s;
}

// One order of one pattern whose cells are given row by row for `channels` channels.
inline XmWriter::Module xmModule(int32_t channels, int32_t rows, uint16_t speed = 6) {
    XmWriter::Module m;
    m.name = "test";
    m.channels = channels;
    m.tempo = speed;
    m.orders = {0};
    m.patterns.emplace_back(rows, channels);
    m.instruments.push_back(xmInstrument(xmLoopingSample()));
    return m;
}

class XmFixture : public ::testing::Test {
protected:
    // Writes the module as "song.xm" and loads it into a new initialised player.
    std::unique_ptr<TScXmPlayer> load(const std::vector<uint8_t>& bytes, float rate = 22050.0f,
                                      uint32_t flags = kXmStereo16, const char* name = "song.xm") {
        files.put(name, bytes);
        std::unique_ptr<TScXmPlayer> player(new TScXmPlayer(rate, flags, 0));
        if (!player->init())
            return nullptr;
        loaded = player->load(name);
        return player;
    }
    std::unique_ptr<TScXmPlayer> load(const XmWriter::Module& m, float rate = 22050.0f,
                                      uint32_t flags = kXmStereo16) {
        return load(XmWriter::write(m), rate, flags);
    }

    // Renders `frames` frames of 16-bit output and returns the signed values.
    static std::vector<int16_t> render(TScXmPlayer* player, int32_t frames) {
        const int32_t channels = tscAudioChannelCount(player->getOutputFlags());
        std::vector<int16_t> out(size_t(frames) * channels);
        if (frames > 0)
            player->render(out.data(), frames, 0, frames);
        return out;
    }
    // Renders exactly one tick: its first frame starts it (and may change its length).
    static void tick(TScXmPlayer* player) {
        render(player, 1);
        render(player, player->getSamplesPerTick() - 1);
    }

    ScratchFileSystem files;
    bool loaded = false;
};

}  // namespace tsc_test
