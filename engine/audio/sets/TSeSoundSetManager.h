#pragma once
// A ready-made sound front end for games that describe their audio in a settings file: numbered
// sound sets, each an XM music file and a list of WAV sounds, one set loaded at a time. Sounds
// play on numbered effect-channel slots (a new sound on a slot may cut the one before), fade in
// and out by the engine clock, and music and sounds have their own volume and mute switch.
//
// Settings keys (%d is a 0-based number): "soundEffectChannelCount", "defaultSoundVolume",
// "defaultMusicVolume", "musicSamplingRate" (8000.0 when absent), "musicFlags", "set.count",
// "set.%d.music", "set.%d.sound.count", "set.%d.sound.%d" with ".looping", ".loopstart",
// ".loopend", ".channel" and ".priority" (255 when absent).
//
// The caller owns the manager (create / delete); the manager owns its sets, samples, music
// player and fades. Everything runs on the main thread; update() once per frame.

#include <cstdint>

#include "engine/audio/sets/TSeSoundSet.h"
#include "engine/core/math/TScFixed.h"

class TScAudioSample;
class TScSettings;
class TScXmPlayer;

class TSeSoundSetManager {
public:
    // Null when the settings file cannot be loaded or memory is short. Set 0 is loaded.
    static TSeSoundSetManager* create(const char* settingsPath);
    virtual ~TSeSoundSetManager();

    // Frees the handle table, unloads the set and the music, frees the sets and the fades.
    virtual void destroy();
    // Loads the current set's music, then its sounds.
    virtual void loadSet();
    // Deletes the current set's samples and empties the fade list.
    virtual void unloadSet();
    // False for an index past the sets; otherwise the current set is replaced by it.
    virtual bool selectSet(int32_t index);
    // Positions the music at the order and plays it when it is not playing yet.
    virtual void playMusic(int32_t order);
    virtual void stopMusic();
    // Plays a sound of the current set on its slot; a frequency of exactly 0.0 is the sample's
    // own. Numbers outside the set, and sounds without a slot or a sample, play nothing.
    virtual void playSound(int32_t sound, float frequency, TScFixed volume, bool stopPrevious);
    // Plays the sound at volume 0 and fades it to the target over the duration.
    virtual void playSoundFadeIn(int32_t sound, int32_t durationMs, float frequency, TScFixed target,
                                 bool stopPrevious);
    // The result of TScAudio::setFrequency on the sound's slot; false when the slot plays nothing.
    virtual bool setSoundFrequency(int32_t sound, float frequency);
    // The slot's volume: sounds on x sound volume x volume.
    virtual void setSoundVolume(int32_t sound, TScFixed volume);
    virtual void stopSound(int32_t sound);
    // Fades from the start volume to 0 over the duration, then stops; false for a bad number.
    virtual bool fadeOutSound(int32_t sound, int32_t durationMs, TScFixed startVolume);
    virtual void setMusicVolume(TScFixed volume);
    // For sounds played from now on.
    virtual void setSoundVolumeAll(TScFixed volume);
    // Advances the fades.
    virtual void update();

    // Null unloads; the name of the music already loaded keeps it playing.
    bool loadMusic(const char* name);
    void unloadMusic();
    void setMusicMuted(bool muted);
    bool isMusicMuted() const { return m_musicOn == 0; }
    // Applies to sounds played from now on.
    void setSoundsMuted(bool muted) { m_soundsOn = muted ? 0 : 1; }
    bool isSoundsMuted() const { return m_soundsOn == 0; }

    // Inspection.
    int32_t getSetCount() const { return m_setCount; }
    int32_t getCurrentSet() const { return m_currentSet; }
    const TSeSoundSet* getSet(int32_t index) const;
    int32_t getSlotCount() const { return m_slotCount; }
    uint32_t getSlotHandle(int32_t slot) const;
    TScAudioSample* getSample(int32_t sound) const;
    TScXmPlayer* getMusicPlayer() const { return m_music; }
    uint32_t getMusicHandle() const { return m_musicHandle; }
    TScFixed getMusicVolume() const { return m_musicVolume; }
    TScFixed getSoundVolume() const { return m_soundVolume; }
    float getMusicRate() const { return m_musicRate; }
    uint32_t getMusicFlags() const { return m_musicFlags; }
    int32_t getFadeCount() const;

    TSeSoundSetManager(const TSeSoundSetManager&) = delete;
    TSeSoundSetManager& operator=(const TSeSoundSetManager&) = delete;

private:
    struct Fade {
        int32_t sound;
        TScFixed start;
        TScFixed target;
        uint32_t startTime;  // engine clock, ms
        TScFixed rate;       // volume per second
        bool stops;          // a fade-out: the sound stops at the end
        Fade* next;
    };

    TSeSoundSetManager() = default;
    bool readSettings(const TScSettings& settings);
    bool readSet(const TScSettings& settings, int32_t index, TSeSoundSet* set);
    // The sound of the current set, or null for a number outside it.
    const TSeSoundSetSound* soundOf(int32_t sound) const;
    // The sound's slot, or -1 when the number or its slot is bad.
    int32_t slotOf(int32_t sound) const;
    TScFixed soundLevel(TScFixed volume) const;
    bool addFade(int32_t sound, TScFixed start, TScFixed target, int32_t durationMs, bool stops);
    void clearFades();

    int32_t m_setCount = 0;
    TSeSoundSet* m_sets = nullptr;
    int32_t m_currentSet = 0;
    int32_t m_maxSounds = 0;
    int32_t m_slotCount = 0;
    uint32_t* m_slotHandles = nullptr;
    TScAudioSample** m_samples = nullptr;
    TScXmPlayer* m_music = nullptr;
    char* m_musicName = nullptr;
    uint32_t m_musicHandle = 0;
    TScFixed m_musicVolume = TScFixed::fromRaw(TSC_FIXED_ONE);
    TScFixed m_soundVolume = TScFixed::fromRaw(TSC_FIXED_ONE);
    float m_musicRate = 8000.0f;
    uint32_t m_musicFlags = 0;
    int32_t m_musicOn = 1;
    int32_t m_soundsOn = 1;
    Fade* m_fades = nullptr;
};
