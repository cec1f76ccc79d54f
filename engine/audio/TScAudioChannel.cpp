/*
 * Creates, copies and ends the records that describe one sound, and turns a frequency into a
 * mixing step.
 */
#include "engine/audio/TScAudioChannel.h"

#include <new>

#include "engine/core/threads/TScMutex.h"

// The step is 16.16 fixed point, in source frames per output frame: 22050 Hz into 44100 Hz gives
// 0.5 x 65536 = 32768.
uint32_t tscAudioStep(float frequency, float outputRate) {
    const double step = static_cast<double>(frequency) / static_cast<double>(outputRate) * 65536.0;
    // Written so that NaN falls into the first branch.
    if (!(step >= 1.0))
        return 0;
    // Clamping first also catches infinity, as converting a double that does not fit to uint32_t
    // is undefined.
    if (step >= static_cast<double>(TSCAUDIO_MAX_STEP))
        return TSCAUDIO_MAX_STEP;
    return static_cast<uint32_t>(step);
}

void TScAudioChannel::reset() {
    handle = 0;
    position = 0;
    step = 0;
    fraction = 0;
    loopStart = 0;
    loopEnd = 0;
    data = nullptr;
    volume = TScFixed::fromRaw(TSC_FIXED_ONE);
    pan = TScFixed::fromRaw(TSC_FIXED_HALF);
    priority = 255;
    frequency = 0.0f;
    flags = 0;
    length = 0;
    bytesPerSample = 0;
    channels = 0;
    lock = nullptr;
}

TScAudioChannel* TScAudioChannel::create(float frequency, uint32_t flags, int32_t length,
                                         int32_t bytesPerSample, int32_t channels, TScFixed volume,
                                         TScFixed pan, uint16_t priority) {
    TScAudioChannel* record = new (std::nothrow) TScAudioChannel;
    if (!record)
        return nullptr;
    record->reset();
    record->lock = TScMutex::create();
    // A record without a mutex is never handed out by create.
    if (!record->lock) {
        delete record;
        return nullptr;
    }
    record->frequency = frequency;
    record->flags = flags;
    record->length = length;
    record->bytesPerSample = bytesPerSample;
    record->channels = channels;
    record->volume = volume;
    record->pan = pan;
    record->priority = priority;
    return record;
}

TScAudioChannel* TScAudioChannel::create(float frequency, uint32_t flags, int32_t length, TScFixed volume,
                                         TScFixed pan, uint16_t priority) {
    return create(frequency, flags, length, tscAudioBytesPerSample(flags), tscAudioChannelCount(flags),
                  volume, pan, priority);
}

void TScAudioChannel::destroy(TScAudioChannel* record) {
    if (!record)
        return;
    // The record owns its mutex; the sample data is left to the buffer.
    delete record->lock;
    delete record;
}

void TScAudioChannel::copyFrom(const TScAudioChannel& other) {
    *this = other;
    // The mutex belongs to the source record, so sharing the pointer would lead to deleting it
    // twice.
    lock = nullptr;
}

void TScAudioChannel::computeStep(float outputRate) {
    step = tscAudioStep(frequency, outputRate);
}

// Handle and data stay in place; only the playing flag and the position change.
void TScAudioChannel::end() {
    flags &= ~TSCAUDIO_PLAYING;
    position = 0;
}
