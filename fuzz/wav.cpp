// WAV files from data: the reader over a memory file, then whatever loaded is played for one
// block through a mixer, so every frame the reader promised is read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioMixer.h"
#include "engine/audio/TScAudioSample.h"
#include "engine/core/io/TScFile.h"
#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScPlatform.h"
#include "engine/platform/TScNullAudioSink.h"

namespace {
// A sound output that opens and never asks for a block by itself.
class QuietPlatform : public TScPlatform {
public:
    TScAudioSink* createAudioSink() override {
        return new TScNullAudioSink(TScNullAudioSink::PACING_OFFLINE);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A context that holds only the audio device, over an output whose thread waits for ever:
    // this target drives the mixer by hand.
    static TScAudioMixer* mixer = [] {
        static TScContext context{};
        static QuietPlatform platform;
        TScCore::setContext(&context);
        tscSetPlatform(&platform);
        TScAudioMixer* m = static_cast<TScAudioMixer*>(TScAudio::createDevice());
        const TScAudioFormat format = TScAudioFormat::make(22050.0f, 0xE00, 256);
        m->setOutputFormat(&format, 2, 0);
        return m;
    }();
    if (size > (1u << 20))
        return 0;
    uint8_t* copy = new (std::nothrow) uint8_t[size ? size : 1];
    if (!copy)
        return 0;
    if (size)
        std::memcpy(copy, data, size);
    TScFile* file = TScFile::openMemory("fuzz.wav", copy, int32_t(size));
    if (!file) {
        delete[] copy;
        return 0;
    }
    const uint32_t flags =
        size ? (data[0] & 1u ? TSCAUDIO_SIGNED : 0u) | (data[size - 1] & 1u ? TSCAUDIO_LOOP : 0u) : 0;
    TScAudioSample* sample = TScAudio::readWav(file, flags);
    file->close();
    if (!sample)
        return 0;
    const TScAudioChannel* record = sample->getChannel();
    if (record->length < 0 || record->loopEnd != record->length ||
        (record->length > 0) != (sample->getData() != nullptr))
        std::abort();
    for (int32_t quality = 0; quality < 2; ++quality) {
        mixer->setMixingQuality(quality);
        TScAudio::play(sample);
        std::vector<uint8_t> block(size_t(mixer->getOutputFormat().length) * 4);
        mixer->renderBlock(block.data(), int32_t(block.size()));
        mixer->advance(int32_t(block.size()));
    }
    delete sample;
    return 0;
}
