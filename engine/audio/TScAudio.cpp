/*
 * Each function fetches the current device anew and hands its arguments on unchanged, so replacing
 * or removing the device takes effect from the next call. Nothing is cached, checked or converted
 * on the way. Functions that return a value give a neutral one when there is no device, which a
 * caller cannot always tell from a real answer. createDevice is the exception: it swaps the device
 * held by the context, and the rest of the calls then reach the new mixer.
 */
#include "engine/audio/TScAudio.h"

#include "engine/audio/TScAudioDevice.h"
#include "engine/audio/TScAudioMixer.h"
#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"

namespace {
// Callers keep the result in a local, so the null test and the call use the same pointer. No lock
// is taken here, so nothing in this file stops another thread from replacing the device in
// between.
TScAudioDevice* device() {
    return TScCore::getAudioDevice();
}
}  // namespace

// Device pointers kept from before this call are dangling afterwards. The old device goes even if
// no new one can be made, which leaves the context without a device.
TScAudioDevice* TScAudio::createDevice() {
    TScContext* context = TScCore::getContext();
    if (context && context->audioDevice) {
        // Buffers deleted while the old device goes must not reach it any more.
        TScAudioDevice* old = context->audioDevice;
        context->audioDevice = nullptr;
        // The context pointer is already null, so a forgetBuffer call made during this delete
        // finds no device and does nothing.
        delete old;
    }
    // The old device is gone before the new one is made, so the two never exist side by side.
    TScAudioMixer* mixer = TScAudioMixer::create();
    if (mixer && context) {
        context->audioDevice = mixer;
        // Set together with the pointer, so a stored mixer has a matching way to be destroyed. The
        // delete goes through the base type.
        context->foreign.destroyAudioDevice = [](TScAudioDevice* d) { delete d; };
    }
    // Without a context the mixer is not stored anywhere here, so dropping this result would leak
    // it.
    return mixer;
}

void* TScAudio::lock(TScAudioBuffer* buffer) {
    TScAudioDevice* d = device();
    // Null also means that there is no device, so test the result before writing through it.
    return d ? d->lock(buffer) : nullptr;
}

void TScAudio::unlock(TScAudioBuffer* buffer) {
    // Goes to the device that is current now. A createDevice between lock and unlock would send
    // the unlock to a different device from the one that gave the lock.
    if (TScAudioDevice* d = device())
        d->unlock(buffer);
}

uint32_t TScAudio::play(TScAudioBuffer* buffer) {
    TScAudioDevice* d = device();
    // Without a device the handle is 0, and the calls that take a handle then do nothing with it
    // either.
    return d ? d->play(buffer) : 0;
}

// This and the longer play forms each add one explicit value; what is not passed is left to the
// device.
uint32_t TScAudio::playAtFrequency(TScAudioBuffer* buffer, float frequency) {
    TScAudioDevice* d = device();
    return d ? d->playAtFrequency(buffer, frequency) : 0;
}

uint32_t TScAudio::playWithVolume(TScAudioBuffer* buffer, float frequency, TScFixed volume) {
    TScAudioDevice* d = device();
    return d ? d->playWithVolume(buffer, frequency, volume) : 0;
}

uint32_t TScAudio::playWithPan(TScAudioBuffer* buffer, float frequency, TScFixed volume, TScFixed pan) {
    TScAudioDevice* d = device();
    return d ? d->playWithPan(buffer, frequency, volume, pan) : 0;
}

uint32_t TScAudio::playWithPriority(TScAudioBuffer* buffer, float frequency, TScFixed volume, TScFixed pan,
                                    int32_t priority) {
    TScAudioDevice* d = device();
    return d ? d->playWithPriority(buffer, frequency, volume, pan, priority) : 0;
}

bool TScAudio::stop(uint32_t handle) {
    TScAudioDevice* d = device();
    // The && skips the call when there is no device, so false can mean either that or that the
    // device itself answered false. The other bool functions work the same way.
    return d && d->stop(handle);
}

bool TScAudio::stopBuffer(TScAudioBuffer* buffer) {
    TScAudioDevice* d = device();
    return d && d->stopBuffer(buffer);
}

void TScAudio::stopAll() {
    if (TScAudioDevice* d = device())
        d->stopAll();
}

bool TScAudio::pause(uint32_t handle) {
    TScAudioDevice* d = device();
    return d && d->pause(handle);
}

bool TScAudio::pauseBuffer(TScAudioBuffer* buffer) {
    TScAudioDevice* d = device();
    return d && d->pauseBuffer(buffer);
}

void TScAudio::pauseAll() {
    if (TScAudioDevice* d = device())
        d->pauseAll();
}

bool TScAudio::resume(uint32_t handle) {
    TScAudioDevice* d = device();
    return d && d->resume(handle);
}

bool TScAudio::resumeBuffer(TScAudioBuffer* buffer) {
    TScAudioDevice* d = device();
    return d && d->resumeBuffer(buffer);
}

void TScAudio::resumeAll() {
    if (TScAudioDevice* d = device())
        d->resumeAll();
}

int32_t TScAudio::getBufferLength(TScAudioBuffer* buffer) {
    TScAudioDevice* d = device();
    // A length of 0 may just mean that there is no device, so guard any division by it.
    return d ? d->getBufferLength(buffer) : 0;
}

void TScAudio::setBufferLength(TScAudioBuffer* buffer, int32_t frames) {
    if (TScAudioDevice* d = device())
        d->setBufferLength(buffer, frames);
}

bool TScAudio::isLooping(uint32_t handle) {
    TScAudioDevice* d = device();
    return d && d->isLooping(handle);
}

bool TScAudio::isBufferLooping(TScAudioBuffer* buffer) {
    TScAudioDevice* d = device();
    return d && d->isBufferLooping(buffer);
}

bool TScAudio::setLooping(uint32_t handle, bool on) {
    TScAudioDevice* d = device();
    return d && d->setLooping(handle, on);
}

void TScAudio::setBufferLooping(TScAudioBuffer* buffer, bool on) {
    if (TScAudioDevice* d = device())
        d->setBufferLooping(buffer, on);
}

// Without a device neither start nor end is written, so the caller should initialise both before
// the call. The same holds for getBufferLoopPoints.
void TScAudio::getLoopPoints(uint32_t handle, int32_t* start, int32_t* end) {
    if (TScAudioDevice* d = device())
        d->getLoopPoints(handle, start, end);
}

void TScAudio::getBufferLoopPoints(TScAudioBuffer* buffer, int32_t* start, int32_t* end) {
    if (TScAudioDevice* d = device())
        d->getBufferLoopPoints(buffer, start, end);
}

bool TScAudio::setLoopPoints(uint32_t handle, int32_t start, int32_t end) {
    TScAudioDevice* d = device();
    return d && d->setLoopPoints(handle, start, end);
}

bool TScAudio::setBufferLoopPoints(TScAudioBuffer* buffer, int32_t start, int32_t end) {
    TScAudioDevice* d = device();
    return d && d->setBufferLoopPoints(buffer, start, end);
}

float TScAudio::getFrequency(uint32_t handle) {
    TScAudioDevice* d = device();
    // 0 is not a usable rate: code that scales the current frequency and sets it again gets 0 if
    // the device was absent at the time of reading.
    return d ? d->getFrequency(handle) : 0.0f;
}

float TScAudio::getBufferFrequency(TScAudioBuffer* buffer) {
    TScAudioDevice* d = device();
    return d ? d->getBufferFrequency(buffer) : 0.0f;
}

bool TScAudio::setFrequency(uint32_t handle, float frequency) {
    TScAudioDevice* d = device();
    return d && d->setFrequency(handle, frequency);
}

void TScAudio::setBufferFrequency(TScAudioBuffer* buffer, float frequency) {
    if (TScAudioDevice* d = device())
        d->setBufferFrequency(buffer, frequency);
}

TScFixed TScAudio::getVolume(uint32_t handle) {
    TScAudioDevice* d = device();
    // The neutral volume is silence, not full volume. Saving it without a device and restoring it
    // once one exists would mute the sound.
    return d ? d->getVolume(handle) : TScFixed::fromRaw(0);
}

TScFixed TScAudio::getBufferVolume(TScAudioBuffer* buffer) {
    TScAudioDevice* d = device();
    return d ? d->getBufferVolume(buffer) : TScFixed::fromRaw(0);
}

bool TScAudio::setVolume(uint32_t handle, TScFixed volume) {
    TScAudioDevice* d = device();
    return d && d->setVolume(handle, volume);
}

void TScAudio::setBufferVolume(TScAudioBuffer* buffer, TScFixed volume) {
    if (TScAudioDevice* d = device())
        d->setBufferVolume(buffer, volume);
}

TScFixed TScAudio::getMasterVolume() {
    TScAudioDevice* d = device();
    return d ? d->getMasterVolume() : TScFixed::fromRaw(0);
}

void TScAudio::setMasterVolume(TScFixed volume) {
    if (TScAudioDevice* d = device())
        d->setMasterVolume(volume);
}

TScFixed TScAudio::getPan(uint32_t handle) {
    TScAudioDevice* d = device();
    // Raw 0 is not the pan a fresh channel record starts with, which is TSC_FIXED_HALF, so do not
    // take this fallback for a centred sound.
    return d ? d->getPan(handle) : TScFixed::fromRaw(0);
}

TScFixed TScAudio::getBufferPan(TScAudioBuffer* buffer) {
    TScAudioDevice* d = device();
    return d ? d->getBufferPan(buffer) : TScFixed::fromRaw(0);
}

bool TScAudio::setPan(uint32_t handle, TScFixed pan) {
    TScAudioDevice* d = device();
    return d && d->setPan(handle, pan);
}

void TScAudio::setBufferPan(TScAudioBuffer* buffer, TScFixed pan) {
    if (TScAudioDevice* d = device())
        d->setBufferPan(buffer, pan);
}

int32_t TScAudio::getPriority(uint32_t handle) {
    TScAudioDevice* d = device();
    // The fallback 0 differs from the 255 that a reset channel record holds.
    return d ? d->getPriority(handle) : 0;
}

int32_t TScAudio::getBufferPriority(TScAudioBuffer* buffer) {
    TScAudioDevice* d = device();
    return d ? d->getBufferPriority(buffer) : 0;
}

bool TScAudio::setPriority(uint32_t handle, int32_t priority) {
    TScAudioDevice* d = device();
    return d && d->setPriority(handle, priority);
}

void TScAudio::setBufferPriority(TScAudioBuffer* buffer, int32_t priority) {
    if (TScAudioDevice* d = device())
        d->setBufferPriority(buffer, priority);
}

int32_t TScAudio::getChannelCount() {
    TScAudioDevice* d = device();
    // 0 without a device, so a loop over the channels simply does not run.
    return d ? d->getChannelCount() : 0;
}

bool TScAudio::setChannelCount(int32_t count) {
    TScAudioDevice* d = device();
    return d && d->setChannelCount(count);
}

bool TScAudio::isPlaying(uint32_t handle) {
    TScAudioDevice* d = device();
    return d && d->isPlaying(handle);
}

bool TScAudio::setPosition(uint32_t handle, int32_t frame) {
    TScAudioDevice* d = device();
    return d && d->setPosition(handle, frame);
}

int32_t TScAudio::getPosition(uint32_t handle) {
    TScAudioDevice* d = device();
    // 0 is also the position of a sound at its very start, so it does not show whether anything
    // plays; isPlaying answers that.
    return d ? d->getPosition(handle) : 0;
}

TScAudioFormat TScAudio::getBufferFormat(TScAudioBuffer* buffer) {
    TScAudioDevice* d = device();
    return d ? d->getBufferFormat(buffer) : TScAudioFormat::none();
}

TScAudioFormat TScAudio::getOutputFormat() {
    TScAudioDevice* d = device();
    return d ? d->getOutputFormat() : TScAudioFormat::none();
}

TScAudioFormat TScAudio::setOutputFormat(const TScAudioFormat* format, int32_t channelCount,
                                         int32_t quality) {
    TScAudioDevice* d = device();
    // The format pointer is passed on untested, since null is a valid argument here. Use the
    // returned format rather than the requested one.
    return d ? d->setOutputFormat(format, channelCount, quality) : TScAudioFormat::none();
}

TScAudioFormat TScAudio::getDefaultOutputFormat() {
    TScAudioDevice* d = device();
    return d ? d->getDefaultOutputFormat() : TScAudioFormat::none();
}

void TScAudio::resumeOutput() {
    if (TScAudioDevice* d = device())
        d->resumeOutput();
}

void TScAudio::suspendOutput() {
    if (TScAudioDevice* d = device())
        d->suspendOutput();
}

void TScAudio::renderMix(TScAudioBuffer* buffer, int32_t position, int32_t count) {
    if (TScAudioDevice* d = device())
        d->renderMix(buffer, position, count);
}

// Called by TScAudioBuffer before its memory is replaced. With no device there is nothing to
// clear, so doing nothing is enough.
void TScAudio::forgetBuffer(TScAudioBuffer* buffer) {
    if (TScAudioDevice* d = device())
        d->forgetBuffer(buffer);
}
