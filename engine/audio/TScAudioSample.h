#pragma once
// A buffer whose frames lie in memory. The creation forms differ only in the defaults they fill in
// (pan 0.5, priority 255, bytes per sample and channels from the flags); each returns a new sample
// or null, never a half-made one.

#include "engine/audio/TScAudioBuffer.h"

class TScAudioSample : public TScAudioBuffer {
public:
    TScAudioSample() = default;
    // Stops every channel playing the sample before its memory goes.
    ~TScAudioSample() override;

    static TScAudioSample* create(float frequency, uint32_t flags, int32_t length, int32_t bytesPerSample,
                                  int32_t channels, TScFixed volume, TScFixed pan, uint16_t priority);
    static TScAudioSample* create(float frequency, uint32_t flags, int32_t length, int32_t bytesPerSample,
                                  int32_t channels, TScFixed volume);
    static TScAudioSample* create(float frequency, uint32_t flags, int32_t length, int32_t bytesPerSample,
                                  int32_t channels, TScFixed volume, TScFixed pan);
    static TScAudioSample* create(float frequency, uint32_t flags, int32_t length, TScFixed volume);
    static TScAudioSample* create(float frequency, uint32_t flags, int32_t length, TScFixed volume,
                                  TScFixed pan);
    static TScAudioSample* create(float frequency, uint32_t flags, int32_t length, TScFixed volume,
                                  TScFixed pan, uint16_t priority);

    // Set up a constructed sample in place; false when out of memory.
    bool init(float frequency, uint32_t flags, int32_t length, TScFixed volume, TScFixed pan,
              uint16_t priority);
    bool init(float frequency, uint32_t flags, int32_t length, int32_t bytesPerSample, int32_t channels,
              TScFixed volume, TScFixed pan, uint16_t priority);

    // The frames (null for a sample of length 0). Writers hold the buffer's lock (TScAudio::lock)
    // while the sample may be playing.
    void* getData() const { return getChannel() ? getChannel()->data : nullptr; }
};
