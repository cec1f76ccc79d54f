/*
 * Reads numbered sound sets from a settings file, keeps one of them loaded, and plays its music
 * and sounds through TScAudio. create copies the settings into tables and loads set 0; selectSet
 * swaps the samples and, when the name differs, the music. A sound number leads to its settings,
 * from there to an effect-channel slot, and the handle kept in that slot is what later stop,
 * volume and frequency calls act on. Fades form a linked list that moves only in update, and each
 * step goes through setSoundVolume.
 */
#include "engine/audio/sets/TSeSoundSetManager.h"

#include <cstring>
#include <new>

#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioSample.h"
#include "engine/audio/xm/TScXmPlayer.h"
#include "engine/core/io/TScSettings.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/core/text/TScString.h"
#include "engine/core/threads/TScLogger.h"

namespace {

// The key made from a pattern and numbers; the buffer holds any of the keys above.
struct Key {
    // The longest key, "set.%d.sound.%d.loopstart" with two ten-digit numbers, takes 41 characters
    // and the terminator.
    char text[64];
    template <typename... Numbers>
    explicit Key(const char* format, Numbers... numbers) {
        tscSnprintf(text, int32_t(sizeof text), format, numbers...);
    }
};

// Null comes back both for null text and for short memory, so callers test the text first to tell
// the two apart.
char* copyText(const char* text) {
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// Product of two 16.16 numbers, taken in 64 bits before the shift: 0.5 x 0.5 is 32768 x 32768 >>
// 16 = 16384, which is 0.25.
TScFixed scaled(TScFixed a, TScFixed b) {
    return TScFixed::fromRaw(tscWrap32((int64_t(a.raw()) * b.raw()) >> 16));
}

}  // namespace

TSeSoundSetManager* TSeSoundSetManager::create(const char* settingsPath) {
    TSeSoundSetManager* manager = new (std::nothrow) TSeSoundSetManager();
    if (!manager)
        return nullptr;
    TScSettings* settings = TScSettings::createFromFile(settingsPath);
    const bool read = settings && manager->readSettings(*settings);
    // The tables hold their own copies of the names, so nothing points into the settings after
    // this.
    delete settings;
    if (!read) {
        delete manager;
        return nullptr;
    }
    manager->m_currentSet = 0;
    manager->loadSet();
    return manager;
}

bool TSeSoundSetManager::readSettings(const TScSettings& settings) {
    // Read before the sets, because readSet checks each sound's channel against this count.
    m_slotCount = settings.getInt("soundEffectChannelCount");
    if (m_slotCount < 0)
        m_slotCount = 0;
    m_soundVolume = TScFixed(settings.getFloat("defaultSoundVolume"));
    m_musicVolume = TScFixed(settings.getFloat("defaultMusicVolume"));
    // The key is looked up as text first, so that an absent rate can be told from a number and
    // replaced by the default.
    m_musicRate = settings.getString("musicSamplingRate") ? settings.getFloat("musicSamplingRate") : 8000.0f;
    m_musicFlags = uint32_t(settings.getInt("musicFlags"));
    if (m_slotCount > 0) {
        // Zeroed, since handle 0 marks a slot that has nothing to control.
        m_slotHandles = new (std::nothrow) uint32_t[size_t(m_slotCount)]();
        if (!m_slotHandles)
            return false;
    }
    const int32_t sets = settings.getInt("set.count");
    if (sets > 0) {
        m_sets = new (std::nothrow) TSeSoundSet[size_t(sets)]();
        if (!m_sets)
            return false;
        m_setCount = sets;
    }
    for (int32_t i = 0; i < m_setCount; ++i)
        if (!readSet(settings, i, &m_sets[i]))
            return false;
    if (m_maxSounds > 0) {
        m_samples = new (std::nothrow) TScAudioSample*[size_t(m_maxSounds)]();
        if (!m_samples)
            return false;
    }
    return true;
}

bool TSeSoundSetManager::readSet(const TScSettings& settings, int32_t index, TSeSoundSet* set) {
    // The temporary Key lives until the end of the whole statement, so its text is still there
    // while getString runs.
    const char* music = settings.getString(Key("set.%d.music", index).text);
    if (music && music[0]) {
        set->musicFileName = copyText(music);
        if (!set->musicFileName)
            return false;
    }
    const int32_t count = settings.getInt(Key("set.%d.sound.count", index).text);
    if (count <= 0)
        return true;
    set->sounds = new (std::nothrow) TSeSoundSetSound[size_t(count)]();
    if (!set->sounds)
        return false;
    set->soundCount = count;
    // The largest count of all sets sizes the one sample table they share: sets of 3 and 7 sounds
    // give 7 entries, and the smaller set leaves the last four null.
    if (count > m_maxSounds)
        m_maxSounds = count;
    for (int32_t s = 0; s < count; ++s) {
        TSeSoundSetSound& sound = set->sounds[s];
        const char* name = settings.getString(Key("set.%d.sound.%d", index, s).text);
        if (name && !(sound.fileName = copyText(name)))
            return false;
        sound.looping = settings.getInt(Key("set.%d.sound.%d.looping", index, s).text) == 1;
        sound.loopStart = settings.getInt(Key("set.%d.sound.%d.loopstart", index, s).text);
        sound.loopEnd = settings.getInt(Key("set.%d.sound.%d.loopend", index, s).text);
        const Key priorityKey("set.%d.sound.%d.priority", index, s);
        sound.priority =
            uint16_t(settings.getString(priorityKey.text) ? settings.getInt(priorityKey.text) : 255);
        const int32_t channel = settings.getInt(Key("set.%d.sound.%d.channel", index, s).text);
        // A channel outside the slots becomes -1, which playSound and the other slot users take as
        // "do nothing"; the set still loads.
        sound.channel = channel >= 0 && channel < m_slotCount ? channel : -1;
        if (sound.channel < 0) {
            char line[160];
            tscSnprintf(
                line, int32_t(sizeof line),
                "Sound set %d, sound %d: effect channel %d does not exist (%d channels); it will not play",
                index, s, channel, m_slotCount);
            TScLogger::log(line, TScLogger::kWarning);
        }
    }
    return true;
}

TSeSoundSetManager::~TSeSoundSetManager() {
    TSeSoundSetManager::destroy();
}

// Samples and music go first, while the sample table still exists. Pointers and counts are reset
// along the way, so a second run, such as the destructor's after an explicit call, finds nothing
// left to free.
void TSeSoundSetManager::destroy() {
    unloadSet();
    unloadMusic();
    delete[] m_slotHandles;
    m_slotHandles = nullptr;
    m_slotCount = 0;
    delete[] m_samples;
    m_samples = nullptr;
    for (int32_t i = 0; i < m_setCount; ++i) {
        for (int32_t s = 0; s < m_sets[i].soundCount; ++s) delete[] m_sets[i].sounds[s].fileName;
        delete[] m_sets[i].sounds;
        delete[] m_sets[i].musicFileName;
    }
    delete[] m_sets;
    m_sets = nullptr;
    m_setCount = 0;
    m_maxSounds = 0;
    clearFades();
}

const TSeSoundSet* TSeSoundSetManager::getSet(int32_t index) const {
    return index >= 0 && index < m_setCount ? &m_sets[index] : nullptr;
}

// Expects an empty sample table, as unloadSet leaves it, because the entries are overwritten
// without being deleted.
void TSeSoundSetManager::loadSet() {
    const TSeSoundSet* set = getSet(m_currentSet);
    if (!set)
        return;
    // The result is not looked at: a set whose music fails to load still gets its sounds.
    loadMusic(set->musicFileName);
    for (int32_t s = 0; s < set->soundCount; ++s) {
        const TSeSoundSetSound& sound = set->sounds[s];
        TScAudioSample* sample = sound.fileName ? TScAudio::loadWav(sound.fileName) : nullptr;
        // Stored even when null, so that a sound that failed to load is skipped by playSound.
        m_samples[s] = sample;
        if (!sample)
            continue;
        if (sound.looping)
            TScAudio::setBufferLooping(sample, true);
        if (sound.loopStart != 0 || sound.loopEnd != 0)
            TScAudio::setBufferLoopPoints(
                sample, sound.loopStart,
                sound.loopEnd != 0 ? sound.loopEnd : TScAudio::getBufferLength(sample));
    }
}

void TSeSoundSetManager::unloadSet() {
    for (int32_t s = 0; s < m_maxSounds; ++s) {
        delete m_samples[s];
        m_samples[s] = nullptr;
    }
    // Fades name sounds by number; one left over would act on the sound with the same number in
    // the next set.
    clearFades();
}

bool TSeSoundSetManager::selectSet(int32_t index) {
    // Checked before anything is unloaded, so a bad index leaves the current set as it was.
    if (index < 0 || index >= m_setCount)
        return false;
    unloadSet();
    m_currentSet = index;
    loadSet();
    return true;
}

bool TSeSoundSetManager::loadMusic(const char* name) {
    if (!name) {
        unloadMusic();
        return true;
    }
    // Two sets with the same music file can follow each other without a break: player, position
    // and handle stay untouched.
    if (m_music && m_musicName && std::strcmp(m_musicName, name) == 0)
        return true;
    unloadMusic();
    m_musicName = copyText(name);
    m_music = new (std::nothrow) TScXmPlayer(m_musicRate, m_musicFlags, 0);
    // Any failure ends in unloadMusic, which leaves name and player null, so a later call with the
    // same name tries again.
    if (!m_musicName || !m_music || !m_music->init() || !m_music->load(name)) {
        unloadMusic();
        return false;
    }
    return true;
}

void TSeSoundSetManager::unloadMusic() {
    if (m_music)
        m_music->setOrderPosition(0);
    // Stopped before the player is deleted, since the player is the source this handle is playing.
    if (m_musicHandle)
        TScAudio::stop(m_musicHandle);
    delete m_music;
    m_music = nullptr;
    delete[] m_musicName;
    m_musicName = nullptr;
    m_musicHandle = 0;
}

void TSeSoundSetManager::playMusic(int32_t order) {
    if (!m_music)
        return;
    m_music->setOrderPosition(order);
    // With a handle already there, the call only jumps to the new order and sets the volume again.
    if (!m_musicHandle)
        m_musicHandle = TScAudio::play(m_music);
    // The switch is 0 or 1, so muted music keeps running at volume 0 and m_musicVolume keeps the
    // value to return to.
    TScAudio::setVolume(m_musicHandle, m_musicVolume * m_musicOn);
}

void TSeSoundSetManager::stopMusic() {
    if (m_musicHandle)
        TScAudio::stop(m_musicHandle);
    m_musicHandle = 0;
}

void TSeSoundSetManager::setMusicVolume(TScFixed volume) {
    m_musicVolume = volume;
    if (m_musicHandle)
        TScAudio::setVolume(m_musicHandle, m_musicVolume * m_musicOn);
}

void TSeSoundSetManager::setMusicMuted(bool muted) {
    m_musicOn = muted ? 0 : 1;
    setMusicVolume(m_musicVolume);
}

void TSeSoundSetManager::setSoundVolumeAll(TScFixed volume) {
    m_soundVolume = volume;
}

const TSeSoundSetSound* TSeSoundSetManager::soundOf(int32_t sound) const {
    const TSeSoundSet* set = getSet(m_currentSet);
    return set && sound >= 0 && sound < set->soundCount ? &set->sounds[sound] : nullptr;
}

int32_t TSeSoundSetManager::slotOf(int32_t sound) const {
    const TSeSoundSetSound* s = soundOf(sound);
    return s ? s->channel : -1;
}

TScAudioSample* TSeSoundSetManager::getSample(int32_t sound) const {
    return soundOf(sound) ? m_samples[sound] : nullptr;
}

uint32_t TSeSoundSetManager::getSlotHandle(int32_t slot) const {
    return slot >= 0 && slot < m_slotCount ? m_slotHandles[slot] : 0;
}

// Worked out at each call, so a sound already playing takes on a new overall volume or mute only
// at its next setSoundVolume, which a running fade makes on every update.
TScFixed TSeSoundSetManager::soundLevel(TScFixed volume) const {
    return scaled(m_soundVolume, volume) * m_soundsOn;
}

void TSeSoundSetManager::playSound(int32_t sound, float frequency, TScFixed volume, bool stopPrevious) {
    const int32_t slot = slotOf(sound);
    TScAudioSample* sample = getSample(sound);
    if (slot < 0 || !sample)
        return;
    if (stopPrevious && m_slotHandles[slot])
        TScAudio::stop(m_slotHandles[slot]);
    const float hz = frequency == 0.0f ? TScAudio::getBufferFrequency(sample) : frequency;
    // The old handle is overwritten even without stopPrevious, and later calls for the slot then
    // reach only the new sound. soundOf cannot be null here, because slotOf gave a slot.
    m_slotHandles[slot] = TScAudio::playWithPriority(
        sample, hz, soundLevel(volume), TScFixed::fromRaw(TSC_FIXED_HALF), soundOf(sound)->priority);
}

void TSeSoundSetManager::playSoundFadeIn(int32_t sound, int32_t durationMs, float frequency, TScFixed target,
                                         bool stopPrevious) {
    if (slotOf(sound) < 0 || !getSample(sound))
        return;
    // Shorter than a millisecond: the target at once.
    if (durationMs < 1 || !addFade(sound, TScFixed::fromRaw(0), target, durationMs, false)) {
        // Also taken when there is no memory for the fade, so the sound is heard at its target
        // instead of staying at 0.
        playSound(sound, frequency, target, stopPrevious);
        return;
    }
    playSound(sound, frequency, TScFixed::fromRaw(0), stopPrevious);
}

bool TSeSoundSetManager::fadeOutSound(int32_t sound, int32_t durationMs, TScFixed startVolume) {
    if (!soundOf(sound))
        return false;
    if (durationMs < 1) {
        setSoundVolume(sound, TScFixed::fromRaw(0));
        stopSound(sound);
        return true;
    }
    // The fade begins at the caller's startVolume, not at the volume now playing; if they differ,
    // the sound jumps at the next update.
    return addFade(sound, startVolume, TScFixed::fromRaw(0), durationMs, true);
}

bool TSeSoundSetManager::addFade(int32_t sound, TScFixed start, TScFixed target, int32_t durationMs,
                                 bool stops) {
    Fade* fade = new (std::nothrow) Fade;
    if (!fade)
        return false;
    // Volume per second: (difference x 1000 x 65536) / (duration x 65536), in 64 bits.
    const int64_t difference = int64_t(target.raw()) - start.raw();
    // From 0 to 1.0 in 2000 ms: 65536 x 1000 / 2000 = 32768, or 0.5 per second. Very small
    // differences over long times round to 0, which update treats as finished.
    const int64_t rate = (difference * 1000 * 65536) / (int64_t(durationMs) * 65536);
    *fade = Fade{sound, start,  target, uint32_t(TScCore::getTick()), TScFixed::fromRaw(tscWrap32(rate)),
                 stops, m_fades};
    m_fades = fade;
    return true;
}

// Acts on whatever was last started on the slot, which may be another sound that shares it.
void TSeSoundSetManager::setSoundVolume(int32_t sound, TScFixed volume) {
    const int32_t slot = slotOf(sound);
    if (slot >= 0 && m_slotHandles[slot])
        TScAudio::setVolume(m_slotHandles[slot], soundLevel(volume));
}

bool TSeSoundSetManager::setSoundFrequency(int32_t sound, float frequency) {
    const int32_t slot = slotOf(sound);
    return slot >= 0 && m_slotHandles[slot] && TScAudio::setFrequency(m_slotHandles[slot], frequency);
}

void TSeSoundSetManager::stopSound(int32_t sound) {
    const int32_t slot = slotOf(sound);
    if (slot < 0)
        return;
    if (m_slotHandles[slot])
        TScAudio::stop(m_slotHandles[slot]);
    m_slotHandles[slot] = 0;
}

void TSeSoundSetManager::update() {
    // Taken once for all fades. The unsigned subtraction below stays right when the clock wraps:
    // from 0xFFFFFFF0 to 0x10 is 32 ms.
    const uint32_t now = uint32_t(TScCore::getTick());
    // Points at the pointer that leads to the current fade, so the head and later entries are
    // unlinked the same way.
    Fade** link = &m_fades;
    while (Fade* fade = *link) {
        // 32-bit milliseconds and a 64-bit product: fades may run for minutes at any rate.
        const int64_t elapsed = int64_t(now - fade->startTime);
        // 65 / 65536 stands in for 1 / 1000 and is slightly smaller: at rate 32768, 2000 ms give
        // 65000 rather than 65536, and 1.0 is reached at 2017 ms.
        const int64_t volume = fade->start.raw() + ((int64_t(fade->rate.raw()) * elapsed * 65) >> 16);
        // A fade too slow to move at all (rate 0) has nothing to wait for.
        const int32_t rate = fade->rate.raw();
        const bool reached =
            rate == 0 || (rate < 0 ? volume <= fade->target.raw() : volume >= fade->target.raw());
        if (reached) {
            // Sets the exact target, as the computed volume may have run past it; this comes
            // before stopSound, which clears the handle.
            setSoundVolume(fade->sound, fade->target);
            if (fade->stops)
                stopSound(fade->sound);
            *link = fade->next;
            // link stays where it is, since it already leads to the next fade.
            delete fade;
            continue;
        }
        // Not yet reached means the volume lies between start and target, so it fits in 32 bits.
        setSoundVolume(fade->sound, TScFixed::fromRaw(tscWrap32(volume)));
        link = &fade->next;
    }
}

void TSeSoundSetManager::clearFades() {
    while (Fade* fade = m_fades) {
        m_fades = fade->next;
        delete fade;
    }
}

int32_t TSeSoundSetManager::getFadeCount() const {
    int32_t count = 0;
    for (const Fade* fade = m_fades; fade; fade = fade->next) ++count;
    return count;
}
