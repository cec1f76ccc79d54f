/*
 * Builds buffers that own their frames in memory. The shorter creation forms fill in defaults and
 * end in one of two full forms, the one without a sample layout first deriving it from the flags;
 * a single place allocates, and the set-up itself is left to initBuffer.
 */
#include "engine/audio/TScAudioSample.h"

#include <new>

namespace {
const TScFixed kCentre = TScFixed::fromRaw(TSC_FIXED_HALF);
}

// Detaching happens here, while the object is still a whole TScAudioSample, and not after this
// part of it has been destroyed.
TScAudioSample::~TScAudioSample() {
    detachFromDevice();
}

bool TScAudioSample::init(float frequency, uint32_t flags, int32_t length, int32_t bytesPerSample,
                          int32_t channels, TScFixed volume, TScFixed pan, uint16_t priority) {
    // The last argument is what sets a sample apart from a stream, which passes true.
    return initBuffer(frequency, flags, length, bytesPerSample, channels, volume, pan, priority, false);
}

bool TScAudioSample::init(float frequency, uint32_t flags, int32_t length, TScFixed volume, TScFixed pan,
                          uint16_t priority) {
    return init(frequency, flags, length, tscAudioBytesPerSample(flags), tscAudioChannelCount(flags), volume,
                pan, priority);
}

TScAudioSample* TScAudioSample::create(float frequency, uint32_t flags, int32_t length,
                                       int32_t bytesPerSample, int32_t channels, TScFixed volume,
                                       TScFixed pan, uint16_t priority) {
    TScAudioSample* sample = new (std::nothrow) TScAudioSample();
    // The delete runs the destructor on a sample whose set-up failed, so detachFromDevice has to
    // cope with one that never became usable.
    if (sample && !sample->init(frequency, flags, length, bytesPerSample, channels, volume, pan, priority)) {
        delete sample;
        return nullptr;
    }
    return sample;
}

TScAudioSample* TScAudioSample::create(float frequency, uint32_t flags, int32_t length,
                                       int32_t bytesPerSample, int32_t channels, TScFixed volume) {
    return create(frequency, flags, length, bytesPerSample, channels, volume, kCentre, 255);
}

TScAudioSample* TScAudioSample::create(float frequency, uint32_t flags, int32_t length,
                                       int32_t bytesPerSample, int32_t channels, TScFixed volume,
                                       TScFixed pan) {
    return create(frequency, flags, length, bytesPerSample, channels, volume, pan, 255);
}

TScAudioSample* TScAudioSample::create(float frequency, uint32_t flags, int32_t length, TScFixed volume) {
    return create(frequency, flags, length, volume, kCentre, 255);
}

TScAudioSample* TScAudioSample::create(float frequency, uint32_t flags, int32_t length, TScFixed volume,
                                       TScFixed pan) {
    // Volume as the fourth argument selects the six-argument form that ends in a priority, not the
    // one that takes bytes per sample and channels.
    return create(frequency, flags, length, volume, pan, 255);
}

TScAudioSample* TScAudioSample::create(float frequency, uint32_t flags, int32_t length, TScFixed volume,
                                       TScFixed pan, uint16_t priority) {
    return create(frequency, flags, length, tscAudioBytesPerSample(flags), tscAudioChannelCount(flags),
                  volume, pan, priority);
}
