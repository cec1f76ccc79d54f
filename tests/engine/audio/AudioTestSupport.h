#pragma once
// An engine context with nothing in it but the audio device slot, the fake platform (its sound
// sink opens at once and finishes blocks only when told), and helpers that drive the mixer by
// hand: the output thread only refills blocks the fake finishes, so a test that never finishes one
// renders and advances on its own thread without interference.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioMixer.h"
#include "engine/audio/TScAudioSample.h"
#include "engine/audio/TScAudioStream.h"
#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"
#include "engine/platform/TScFakePlatform.h"
#include "tests/engine/audio/MixOneBlock.h"

namespace tsc_test {

inline TScFixed fx(double v) {
    return TScFixed::fromRaw(int32_t(v * 65536.0));
}

// A sample of `frames` frames filled from `values` (signed sample values, one per channel and
// frame, stored in the sample's signedness).
inline std::unique_ptr<TScAudioSample> makeSample(float rate, uint32_t flags,
                                                  const std::vector<int32_t>& values) {
    const int32_t channels = tscAudioChannelCount(flags);
    const int32_t frames = int32_t(values.size()) / channels;
    std::unique_ptr<TScAudioSample> sample(TScAudioSample::create(rate, flags, frames, fx(1.0)));
    if (!sample || frames == 0)
        return sample;
    const uint32_t sign = tscAudioSignMask(flags);
    uint8_t* data = static_cast<uint8_t*>(sample->getData());
    for (size_t i = 0; i < values.size(); ++i) {
        if (flags & TSCAUDIO_16BIT) {
            const uint16_t v = uint16_t(uint32_t(values[i]) ^ sign);
            std::memcpy(data + 2 * i, &v, 2);
        } else {
            data[i] = uint8_t(uint32_t(values[i]) ^ sign);
        }
    }
    return sample;
}

// Signed values of a 16-bit signed stereo or mono buffer.
inline std::vector<int32_t> values16(const uint8_t* data, size_t samples) {
    std::vector<int32_t> out(samples);
    for (size_t i = 0; i < samples; ++i) {
        int16_t v;
        std::memcpy(&v, data + 2 * i, 2);
        out[i] = v;
    }
    return out;
}

// The engine context with the fake platform for the life of the object; tests of any fixture
// use it to drive a mixer.
class AudioHost {
public:
    AudioHost() {
        std::memset(static_cast<void*>(&context), 0, sizeof context);
        TScCore::setContext(&context);
        tscSetPlatform(&fake);
    }
    ~AudioHost() {
        delete context.audioDevice;
        context.audioDevice = nullptr;
        TScCore::setContext(nullptr);
        tscSetPlatform(nullptr);
    }
    AudioHost(const AudioHost&) = delete;
    AudioHost& operator=(const AudioHost&) = delete;

    // A device with the output open (signed 16-bit stereo unless `flags` says otherwise).
    TScAudioMixer* start(int32_t channels = 6, int32_t quality = 0, int32_t ringFrames = 64,
                         uint32_t flags = TSCAUDIO_16BIT | TSCAUDIO_STEREO | TSCAUDIO_SIGNED,
                         float rate = 22050.0f) {
        mixer = static_cast<TScAudioMixer*>(TScAudio::createDevice());
        const TScAudioFormat format = TScAudioFormat::make(rate, flags, ringFrames);
        TScAudio::setOutputFormat(&format, channels, quality);
        return mixer;
    }

    // One block as the output thread makes it: render, then mix ahead. Returns the block's bytes.
    std::vector<uint8_t> block() { return mixOneBlock(mixer); }

    TScContext context;
    TScFakePlatform fake;
    TScAudioMixer* mixer = nullptr;
};

class AudioFixture : public ::testing::Test, protected AudioHost {};

}  // namespace tsc_test
