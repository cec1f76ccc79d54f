#pragma once
// The game's save data and its file: sound and vibration settings, the current profile and
// language, three profiles, the game-wide unlock flags per pack and the high-score tables.
//
// The file lives in the per-user folder under the plain file name the game settings give. It is
// written whole through a temporary file that replaces the old one only once it is complete, so
// a crash or a full disk never costs the previous save. It is read through a bounded reader: a
// file that is cut short, holds an impossible count, has another version or a broken profile
// does not load; it is then kept beside as "<name>.bad" (with a log line) before the defaults, or
// what was read before a broken score-table list, are saved over it. GameData owns the object.

#include <cstdint>

#include "engine/core/containers/TScHashTable.h"
#include "game/app/data/UnlockStore.h"

class GameData;
class Profile;
class ScoreTableSet;
class TScBoundedReader;
class TScFile;

class PersistentData : public UnlockStore {
public:
    static constexpr uint8_t kVersion = 6;
    static constexpr int32_t kProfileCount = 3;

    enum ReadResult {
        READ_COMPLETE,
        // The score-table list broke off; everything before it and the tables read until then stay.
        READ_PARTIAL,
        // Nothing usable; the object holds the defaults.
        READ_BROKEN,
    };

    // Loads the file `fileName` of the per-user folder. A name that is not a plain file name (or
    // no per-user folder) leaves the game without saving, which is logged; null `fileName` means
    // no file at all. Null only when out of memory. gameData may be null (no audio, no roster).
    static PersistentData* create(GameData* gameData, const char* fileName);
    // Saves first.
    ~PersistentData() override;

    // The lists of the pack, made empty when it has none.
    TScDynamicArray* getCarFlagList(uint16_t packId) override;
    TScDynamicArray* getTrackFlagList(uint16_t packId) override;

    // Writes the whole file; false when there is no file or the write failed (the old file and
    // the data in memory stay).
    bool save();
    void load();
    // The defaults, saved at once.
    void setDefaults();
    // Parses a save file from the file's position to its end; the object holds the result.
    ReadResult read(TScFile* file);
    // The whole file's bytes; false when a write failed.
    bool write(TScFile* file) const;
    // The host path of the file, null without one.
    const char* getPath() const { return m_path; }

    Profile* getProfile(int32_t slot) const;
    int32_t getCurrentProfileSlot() const { return m_currentProfile; }
    // The current slot, or -1; with a slot the roster takes that profile's drivers.
    void selectProfile(int32_t slot);

    bool isSoundEnabled() const { return m_effectsOn != 0; }
    bool isMusicEnabled() const { return m_musicOn != 0; }
    bool isVibrationEnabled() const { return m_vibrationOn != 0; }
    // Turning the last of the two switches off stops the audio; turning one on resumes it.
    void setSoundEnabled(bool on);
    void setMusicEnabled(bool on);
    void setVibrationEnabled(bool on) { m_vibrationOn = on ? 1 : 0; }
    // 16.16 values.
    int32_t getEffectsVolume() const { return m_effectsVolume; }
    void setEffectsVolume(int32_t volume) { m_effectsVolume = volume; }
    int32_t getMusicVolume() const { return m_musicVolume; }
    void setMusicVolume(int32_t volume) { m_musicVolume = volume; }
    int32_t getVibrationStrength() const { return m_vibrationStrength; }
    void setVibrationStrength(int32_t strength) { m_vibrationStrength = strength; }
    uint16_t getLanguage() const { return m_language; }
    void setLanguage(uint16_t language) { m_language = language; }
    ScoreTableSet* getScoreTables() const { return m_scoreTables; }

private:
    using FlagLists = TScHashTable<uint16_t, TScDynamicArray*>;

    explicit PersistentData(GameData* gameData) : m_gameData(gameData) {}
    PersistentData(const PersistentData&) = delete;
    PersistentData& operator=(const PersistentData&) = delete;

    // The defaults without saving; false when out of memory.
    bool resetToDefaults();
    void freeData();
    // Everything before the score tables; false when it is broken.
    bool readHead(TScBoundedReader& reader, uint8_t version);
    static bool readFlagLists(TScBoundedReader& reader, FlagLists* lists);
    TScDynamicArray* listOf(FlagLists* lists, uint16_t packId);
    // Moves the file aside as "<name>.bad", with the reason in the log. When a file that is
    // there cannot be moved, the game goes on without saving rather than overwrite it.
    void keepBrokenFile(const char* reason);
    // Starts or stops the audio when the two sound switches went from all off to some on or back.
    void audioSwitched(bool wasOn);

    GameData* m_gameData;
    char* m_path = nullptr;
    // Why the last read failed, for the log.
    const char* m_readProblem = nullptr;
    Profile* m_profiles[kProfileCount] = {};
    ScoreTableSet* m_scoreTables = nullptr;
    int32_t m_effectsVolume = 0;
    int32_t m_musicVolume = 0;
    int32_t m_vibrationStrength = 0;
    uint8_t m_effectsOn = 0;
    uint8_t m_musicOn = 0;
    uint8_t m_vibrationOn = 0;
    int8_t m_currentProfile = -1;
    uint16_t m_language = 1;
    FlagLists m_carFlags;
    FlagLists m_trackFlags;
};
