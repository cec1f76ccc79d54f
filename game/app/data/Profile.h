#pragma once
// One of the save data's three player profiles: a name, the last quick-race choices, the
// championship pack the main menu shows, the player's personal records and one PackProgress per
// championship pack played. As an UnlockStore its lists are those of its pack progress, so a
// profile keeps no unlocks for packs without a championship. The save data owns the profiles.

#include <cstdint>

#include "engine/core/containers/TScHashTable.h"
#include "game/app/data/SaveFormat.h"
#include "game/app/data/UnlockStore.h"

class GameData;
class PackProgress;
class TScBoundedReader;

class Profile : public UnlockStore {
public:
    static constexpr uint8_t kRecordVersion = 13;
    static constexpr int32_t kMaxNameLength = save_format::kMaxNameLength;

    // A reset profile; null when out of memory. gameData may be null where no pack is read.
    static Profile* create(GameData* gameData);
    ~Profile() override;

    TScDynamicArray* getCarFlagList(uint16_t packId) override;
    TScDynamicArray* getTrackFlagList(uint16_t packId) override;

    // Drops every record and pack progress, clears the name, sets the defaults; not in use.
    void reset();
    bool isInUse() const { return m_inUse != 0; }
    void setInUse() { m_inUse = 1; }

    // Reads the record (after a reset); false for another record version or a broken record.
    bool load(TScBoundedReader& reader);
    void save(save_format::Writer& out) const;

    // The progress in a championship pack, made (and reset) on the first query; a progress that
    // is not loaded is reset. Null for a pack without a championship or unknown.
    PackProgress* getPackProgress(uint16_t packId);
    // The progress if the profile has one, without making or resetting it.
    PackProgress* findPackProgress(uint16_t packId) const;

    bool getRecord(uint32_t key, uint32_t* value) const;
    void setRecord(uint32_t key, uint32_t value);
    // Records of the pack go back to "none": -1 for times, 0 for points.
    void resetPackRecords(uint16_t packId);

    const char* getName() const { return m_name; }
    // Keeps at most kMaxNameLength characters.
    void setName(const char* name);
    uint16_t getCurrentPack() const { return m_currentPack; }
    void setCurrentPack(uint16_t packId) { m_currentPack = packId; }
    uint16_t getQuickRaceCarPack() const { return m_quickRaceCarPack; }
    // Car index in the low byte, flag bit in the high byte.
    uint16_t getQuickRaceCar() const { return m_quickRaceCar; }
    void setQuickRaceCar(uint16_t packId, uint16_t car) {
        m_quickRaceCarPack = packId;
        m_quickRaceCar = car;
    }
    uint16_t getQuickRaceTrackPack() const { return m_quickRaceTrackPack; }
    uint8_t getQuickRaceTrack() const { return m_quickRaceTrack; }
    void setQuickRaceTrack(uint16_t packId, uint8_t track) {
        m_quickRaceTrackPack = packId;
        m_quickRaceTrack = track;
    }
    uint8_t getDifficulty() const { return m_difficulty; }
    void setDifficulty(uint8_t difficulty) { m_difficulty = difficulty; }

private:
    explicit Profile(GameData* gameData) : m_gameData(gameData) {}
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    void dropPackProgress();
    // Stores the progress (owned from now on); false (and deleted) when out of memory.
    bool addPackProgress(PackProgress* progress);

    GameData* m_gameData;
    TScHashTable<uint32_t, uint32_t> m_records;
    TScHashTable<uint16_t, PackProgress*> m_progress;
    uint16_t m_currentPack = 1;
    char m_name[kMaxNameLength + 1] = {};
    uint16_t m_quickRaceCarPack = 1;
    uint16_t m_quickRaceCar = 0;
    uint16_t m_quickRaceTrackPack = 1;
    uint8_t m_quickRaceTrack = 0;
    uint8_t m_difficulty = 0;
    uint8_t m_inUse = 0;
};
