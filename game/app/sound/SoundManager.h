#pragma once
// The game's one access point to sound: the fifteen effects named by settings keys (loaded at
// start-up, played, tuned and stopped for the menus and the race), the tracker music of the menus
// and the championship bar with order positions and a loop range, the volumes and switches of the
// save data, and the vibration motor. Created and owned by GameData; it owns the effect samples
// and the music player.
//
// Main thread only, with one exception: a stop asked from another thread (the music's event
// listeners run on the audio thread) is only recorded, and the next frame's applyPendingStops
// carries it out.

#include <atomic>
#include <cstdint>
#include <thread>

#include "engine/core/math/TScFixed.h"

class GameData;
class ResourceStack;
class TScAudioSample;
class TScXmPlayer;

enum SoundEffect : int32_t {
    SFX_START_LIGHT_SHORT = 0,
    SFX_START_LIGHT_LONG = 1,
    SFX_MENU_MOVE = 2,
    SFX_MENU_SELECT = 3,
    SFX_ENGINE_IDLE = 4,
    SFX_ENGINE_BASIC = 5,
    SFX_ENGINE_BOTS = 6,
    SFX_STUNT_POINT = 7,
    SFX_OBSTACLE_CRASH = 8,
    SFX_LANDING_BUMP = 9,
    SFX_TIRE_SCREECH = 10,
    SFX_METAL_SCREECH = 11,
    SFX_CROWD_OOH = 12,
    SFX_CROWD_GENERAL = 13,
    SFX_ENGINE_NITRO = 14,
    SFX_COUNT = 15,
};

class SoundManager {
public:
    // The manager with its effects loaded from the stack's sound resources; null when out of
    // memory. Volumes start at 0.75 until the save data's replace them.
    static SoundManager* create(GameData* gameData, ResourceStack* stack);
    virtual ~SoundManager();

    // The settings key of an effect; null for an id out of range.
    static const char* getEffectKey(int32_t id);

    // --- Effects -------------------------------------------------------------------------------
    // A frequency above 0 plays at it, else at the sample's own; a negative volume means the
    // sample's own. Both are scaled by the effects volume. The handle, or 0 when effects are off.
    uint32_t playEffect(int32_t id, float frequency, TScFixed volume);
    // Null for an id out of range or an effect that did not load.
    TScAudioSample* getEffectSample(int32_t id) const;
    // The last channel started for the effect; 0 for none.
    uint32_t getEffectChannel(int32_t id) const;
    // Effects volume x sample volume x volume on the effect's channel.
    void setEffectVolume(int32_t id, TScFixed volume);
    // Effects volume x volume on the effect's channel.
    void setEffectChannelVolume(int32_t id, TScFixed volume);
    // The sample's own frequency plus the offset.
    void setEffectFrequency(int32_t id, float offset);
    // The channel's current frequency plus the offset.
    void shiftEffectFrequency(int32_t id, float offset);
    void setEffectChannelFrequency(int32_t id, float frequency);
    void stopEffect(int32_t id);
    void stopAllEffects();

    // --- Volumes, switches and vibration (16.16 volumes) ----------------------------------------
    // Applies to effects started later.
    void setEffectsVolume(TScFixed volume) { m_effectsVolume = volume; }
    TScFixed getEffectsVolume() const { return m_effectsVolume; }
    // Also applied to the playing music.
    void setMusicVolume(TScFixed volume);
    TScFixed getMusicVolume() const { return m_musicVolume; }
    void setEffectsEnabled(bool on) { m_effectsEnabled = on; }
    bool areEffectsEnabled() const { return m_effectsEnabled; }
    void setVibrationEnabled(bool on) { m_vibrationEnabled = on; }
    bool isVibrationEnabled() const { return m_vibrationEnabled; }
    void setVibrationStrength(TScFixed strength) { m_vibrationStrength = strength; }
    TScFixed getVibrationStrength() const { return m_vibrationStrength; }
    // `steps` of 10 ms at level (0-255) x strength, when vibration is on.
    void vibrate(int32_t steps, int32_t level);
    // The motor level asked for: level x strength (16.16), truncated.
    static int32_t scaleVibration(TScFixed strength, int32_t level) {
        return static_cast<int32_t>((int64_t(strength.raw()) * level) >> 16);
    }

    // --- Music ---------------------------------------------------------------------------------
    // Loads the module of the music resource `name`, unless it is the one loaded (which then plays
    // on). With `rememberOrder` the order position of the module being replaced is remembered.
    void loadMusic(const char* name, bool rememberOrder);
    // Stops and deletes the player.
    void unloadMusic();
    // With the music switch on and a module loaded: plays it from `order` with the caller's
    // `state`; a loop start or end of -1 keeps the stored one.
    void playMusic(int16_t order, int32_t state, int16_t loopStart, int16_t loopEnd);
    // Plays on from the order after the remembered one, wrapped into the loop range.
    void playNextOrder();
    // Stops the music channel; the state becomes 0.
    void stopMusic();
    // Null without a loaded module.
    TScXmPlayer* getMusicPlayer() const { return m_player; }
    const char* getMusicName() const { return m_musicName; }
    // The channel of the playing module; 0 before any.
    uint32_t getMusicChannel() const { return m_musicChannel; }
    // The player's order position; -1 without a module.
    int32_t getMusicOrder() const;
    bool isMusicPlaying() const { return m_musicPlaying; }
    // What the caller of playMusic chose; 0 while stopped.
    int32_t getMusicState() const { return m_musicState; }
    int16_t getRememberedOrder() const { return m_rememberedOrder; }
    int16_t getLoopStart() const { return m_loopStart; }
    // -1 = no loop range.
    int16_t getLoopEnd() const { return m_loopEnd; }
    // The order that follows `remembered` in the range start..end (wrapping within it); without a
    // range (end below 0, or end before start) simply remembered + 1.
    static int16_t nextOrder(int16_t remembered, int16_t start, int16_t end);

    // Carries out the stops asked for from other threads; the frame tick calls it.
    void applyPendingStops();
    // Asks the next applyPendingStops to stop the music: the form for listeners that run on the
    // audio thread. Safe from any thread.
    void requestMusicStop() { m_pendingStops.fetch_or(kStopMusicBit); }

protected:
    SoundManager(GameData* gameData, ResourceStack* stack);

private:
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    void loadEffects();
    void loadEffect(int32_t id);
    bool onMainThread() const { return std::this_thread::get_id() == m_mainThread; }
    // Music volume x the player's own volume on the music channel.
    void applyMusicVolume();
    // Records a stop for the frame tick when called off the main thread; true then.
    bool deferStop(uint32_t bit);

    static constexpr uint32_t kStopMusicBit = 1u << SFX_COUNT;

    GameData* m_gameData;
    ResourceStack* m_stack;
    TScAudioSample* m_samples[SFX_COUNT] = {};
    uint32_t m_channels[SFX_COUNT] = {};
    TScXmPlayer* m_player = nullptr;
    char* m_musicName = nullptr;
    uint32_t m_musicChannel = 0;
    bool m_musicPlaying = false;
    int16_t m_loopStart = -1;
    int16_t m_loopEnd = -1;
    int16_t m_rememberedOrder = 0;
    TScFixed m_effectsVolume;
    TScFixed m_vibrationStrength;
    TScFixed m_musicVolume;
    bool m_effectsEnabled = true;
    bool m_vibrationEnabled = true;
    int32_t m_musicState = 0;
    std::thread::id m_mainThread;
    // Bits 0-14 effects, bit 15 the music.
    std::atomic<uint32_t> m_pendingStops{0};
};
