/*
 * Plays sound effects through one sample and one remembered channel per effect id, and scales
 * their volume by a common effects volume. create loads the samples, playEffect starts one and
 * stores its channel, and the tuning methods then act on that channel until stopEffect clears it.
 * Stops asked for on another thread become bits in an atomic mask, which applyPendingStops turns
 * back into ordinary stops on the main thread. Music shares this deferral and has its own volume
 * and playing state.
 */
#include "game/app/sound/SoundManager.h"

#include <new>

#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioSample.h"
#include "engine/core/io/TScResourceDatabase.h"
#include "engine/core/shell/TScCore.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ResourceStack.h"

namespace {

// Indexed by SoundEffect, so the order must match that enum.
const char* const kEffectKeys[SFX_COUNT] = {
    "sound.startlight.short", "sound.startlight.long",      "sound.menu.move",
    "sound.menu.select",      "sound.engine.idle",          "sound.engine.basic",
    "sound.engine.bots",      "sound.stuntpoint",           "sound.car.obstacle.crash",
    "sound.car.landing.bump", "sound.tire.screech.asphalt", "sound.metal.screech",
    "sound.crowd.ooh",        "sound.crowd.general",        "sound.engine.nitro",
};

// 0.75 in 16.16, as 0xC000 / 0x10000.
constexpr int32_t kThreeQuarters = 0xC000;

bool validId(int32_t id) {
    return id >= 0 && id < SFX_COUNT;
}

}  // namespace

// Effects that fail to load do not make creation fail; their slots stay null.
SoundManager* SoundManager::create(GameData* gameData, ResourceStack* stack) {
    SoundManager* manager = new (std::nothrow) SoundManager(gameData, stack);
    if (manager)
        manager->loadEffects();
    return manager;
}

// The constructing thread is recorded as the main thread, so the manager must be created on the
// thread that later runs the frame tick.
SoundManager::SoundManager(GameData* gameData, ResourceStack* stack)
    : m_gameData(gameData),
      m_stack(stack),
      m_effectsVolume(TScFixed::fromRaw(kThreeQuarters)),
      m_vibrationStrength(TScFixed::fromRaw(kThreeQuarters)),
      m_musicVolume(TScFixed::fromRaw(kThreeQuarters)),
      m_mainThread(std::this_thread::get_id()) {}

SoundManager::~SoundManager() {
    unloadMusic();
    for (TScAudioSample*& sample : m_samples) {
        // Playback of the sample is stopped before its memory goes away.
        if (sample)
            TScAudio::stopBuffer(sample);
        delete sample;
        sample = nullptr;
    }
}

const char* SoundManager::getEffectKey(int32_t id) {
    return validId(id) ? kEffectKeys[id] : nullptr;
}

void SoundManager::loadEffects() {
    for (int32_t id = 0; id < SFX_COUNT; ++id) loadEffect(id);
}

// Leaves the slot null when there is no resource, no file name or no loadable file. The present
// bits tell which settings the resource gives; the others keep what the sample was loaded with.
void SoundManager::loadEffect(int32_t id) {
    const TScSoundResource* sound = m_stack ? m_stack->getSound(kEffectKeys[id]) : nullptr;
    if (!sound || !sound->fileName)
        return;
    TScAudioSample* sample = TScAudio::loadWav(sound->fileName);
    if (!sample) {
        gameTrace("Cannot load the sound %s (%s)", kEffectKeys[id], sound->fileName);
        return;
    }
    if (sound->present & TScSoundResource::HAS_FREQUENCY)
        TScAudio::setBufferFrequency(sample, sound->frequency);
    if (sound->present & TScSoundResource::HAS_VOLUME)
        TScAudio::setBufferVolume(sample, TScFixed::fromRaw(sound->volume));
    if (sound->present & TScSoundResource::HAS_PAN)
        TScAudio::setBufferPan(sample, TScFixed::fromRaw(sound->pan));
    if (sound->present & TScSoundResource::HAS_PRIORITY)
        TScAudio::setBufferPriority(sample, sound->priority);
    if (sound->present & TScSoundResource::HAS_LOOPING)
        TScAudio::setBufferLooping(sample, true);
    int32_t loopStart = 0;
    int32_t loopEnd = 0;
    // Both points are set together, so the sample's own are read first to fill in whichever the
    // resource omits. With sample points 0 and 5000 and only an end of 4000 given, the loop
    // becomes 0 to 4000.
    TScAudio::getBufferLoopPoints(sample, &loopStart, &loopEnd);
    if (sound->present & TScSoundResource::HAS_LOOP_START)
        loopStart = sound->loopStart;
    if (sound->present & TScSoundResource::HAS_LOOP_END)
        loopEnd = sound->loopEnd;
    TScAudio::setBufferLoopPoints(sample, loopStart, loopEnd);
    m_samples[id] = sample;
}

uint32_t SoundManager::playEffect(int32_t id, float frequency, TScFixed volume) {
    if (!m_effectsEnabled || !validId(id))
        return 0;
    TScAudioSample* sample = m_samples[id];
    uint32_t handle = 0;
    if (frequency > 0.0f) {
        // A negative raw volume is the mark for the sample's own volume. At an effects volume of
        // 0.75, a base of 0.5 plays at 0.375.
        const TScFixed base = volume.raw() < 0 ? TScAudio::getBufferVolume(sample) : volume;
        handle = TScAudio::playWithVolume(sample, frequency, base * m_effectsVolume);
    } else {
        handle = TScAudio::play(sample);
        TScAudio::setVolume(handle, m_effectsVolume * TScAudio::getBufferVolume(sample));
    }
    // A sound still playing from an earlier call goes on unmanaged.
    m_channels[id] = handle;
    return handle;
}

TScAudioSample* SoundManager::getEffectSample(int32_t id) const {
    return validId(id) ? m_samples[id] : nullptr;
}

uint32_t SoundManager::getEffectChannel(int32_t id) const {
    return validId(id) ? m_channels[id] : 0;
}

void SoundManager::setEffectVolume(int32_t id, TScFixed volume) {
    // The channel test also covers the id, since getEffectChannel gives 0 for one out of range;
    // the arrays are indexed only after it. The other channel setters rely on the same test.
    if (getEffectChannel(id) != 0)
        TScAudio::setVolume(m_channels[id],
                            m_effectsVolume * TScAudio::getBufferVolume(m_samples[id]) * volume);
}

void SoundManager::setEffectChannelVolume(int32_t id, TScFixed volume) {
    if (getEffectChannel(id) != 0)
        TScAudio::setVolume(m_channels[id], m_effectsVolume * volume);
}

// Always starts from the sample's frequency, so repeated calls do not add up: an offset of 1000 on
// a 22050 sample gives 23050 each time.
void SoundManager::setEffectFrequency(int32_t id, float offset) {
    if (getEffectChannel(id) != 0)
        TScAudio::setFrequency(m_channels[id], TScAudio::getBufferFrequency(m_samples[id]) + offset);
}

// Starts from the channel's present frequency, so repeated calls accumulate.
void SoundManager::shiftEffectFrequency(int32_t id, float offset) {
    if (getEffectChannel(id) != 0)
        TScAudio::setFrequency(m_channels[id], TScAudio::getFrequency(m_channels[id]) + offset);
}

void SoundManager::setEffectChannelFrequency(int32_t id, float frequency) {
    if (getEffectChannel(id) != 0)
        TScAudio::setFrequency(m_channels[id], frequency);
}

void SoundManager::stopEffect(int32_t id) {
    // The id is checked before the shift so that the bit stays within the effect bits. Off the
    // main thread, the channel stays untouched until the pending stops are applied.
    if (!validId(id) || deferStop(1u << id))
        return;
    if (m_channels[id] != 0)
        TScAudio::stop(m_channels[id]);
    m_channels[id] = 0;
}

void SoundManager::stopAllEffects() {
    for (int32_t id = 0; id < SFX_COUNT; ++id) stopEffect(id);
}

void SoundManager::setMusicVolume(TScFixed volume) {
    m_musicVolume = volume;
    // While nothing plays, the volume is only stored.
    if (m_musicPlaying)
        applyMusicVolume();
}

void SoundManager::vibrate(int32_t steps, int32_t level) {
    // Level 200 at strength 0.75 asks the motor for 150.
    if (m_vibrationEnabled)
        TScCore::vibrate(steps, scaleVibration(m_vibrationStrength, level));
}

void SoundManager::stopMusic() {
    if (deferStop(kStopMusicBit))
        return;
    if (m_musicPlaying)
        TScAudio::stop(m_musicChannel);
    // The channel number is kept, so the playing flag, not the channel, tells whether music is
    // running.
    m_musicPlaying = false;
    m_musicState = 0;
}

// For the range 4 to 7, a remembered 5 gives 6 and 7 wraps to 4. A remembered 0, below the range,
// gives offset -3, which becomes 1 and so order 5.
int16_t SoundManager::nextOrder(int16_t remembered, int16_t start, int16_t end) {
    if (end < 0 || end < start)
        return static_cast<int16_t>(remembered + 1);
    const int32_t span = int32_t(end) - start + 1;
    // Wrapped into the range from either side.
    int32_t offset = (int32_t(remembered) - start + 1) % span;
    // The remainder takes the sign of the dividend in C++, so an order below the start can leave a
    // negative offset.
    if (offset < 0)
        offset += span;
    return static_cast<int16_t>(start + offset);
}

bool SoundManager::deferStop(uint32_t bit) {
    if (onMainThread())
        return false;
    // An atomic OR keeps bits set by other threads at the same time; asking twice for the same
    // stop before the next tick has the effect of one.
    m_pendingStops.fetch_or(bit);
    return true;
}

// Must run on the main thread: elsewhere stopEffect and stopMusic would only record the same bits
// again.
void SoundManager::applyPendingStops() {
    // Reading and clearing in one step means a stop requested during this call is not lost but
    // waits for the next one.
    const uint32_t stops = m_pendingStops.exchange(0);
    if (stops == 0)
        return;
    for (int32_t id = 0; id < SFX_COUNT; ++id) {
        if (stops & (1u << id))
            stopEffect(id);
    }
    if (stops & kStopMusicBit)
        stopMusic();
}
