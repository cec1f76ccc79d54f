/*
 * Sets up a buffer without frames of its own: both init forms end in initBuffer with length 0,
 * ignoring any length passed in, and the mixer obtains frames through render.
 */
#include "engine/audio/TScAudioStream.h"

TScAudioStream::~TScAudioStream() {
    detachFromDevice();
}

bool TScAudioStream::init(float frequency, uint32_t flags, TScFixed volume, TScFixed pan, uint16_t priority) {
    return init(frequency, flags, 0, tscAudioBytesPerSample(flags), tscAudioChannelCount(flags), volume, pan,
                priority);
}

bool TScAudioStream::init(float frequency, uint32_t flags, int32_t, int32_t bytesPerSample, int32_t channels,
                          TScFixed volume, TScFixed pan, uint16_t priority) {
    return initBuffer(frequency, flags, 0, bytesPerSample, channels, volume, pan, priority, true);
}
