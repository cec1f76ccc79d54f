#pragma once
// A profile's progress in one championship pack: points, league, episode and wins, the state,
// car and stunt points of every championship driver, the cars and tracks unlocked in that
// championship, the best jump and the car chosen for tournaments and duels. The owning profile
// deletes it.

#include <cstdint>

#include "engine/core/containers/TScDynamicArray.h"

class ContentPack;
class Profile;
class TScBoundedReader;

namespace save_format {
class Writer;
}

class PackProgress {
public:
    // Bytes of a driver's state: name index, menu image index, dialogue image index, active
    // state, beaten flag.
    static constexpr int32_t kDriverStateBytes = 5;

    // Not loaded, no event track; null when out of memory.
    static PackProgress* create(uint16_t packId);
    virtual ~PackProgress();

    // A fresh start in the pack: counters 0, drivers from the pack with newly drawn cars, the
    // default car and the free tracks unlocked, and the profile's records of this pack cleared.
    // False when out of memory (the progress is then not loaded).
    bool reset(ContentPack* pack, Profile* profile);
    // Reads the record (its pack id first); false when it is broken.
    bool load(TScBoundedReader& reader);
    void save(save_format::Writer& out) const;

    bool isLoaded() const { return m_loaded; }
    // The victory screen marks a won championship so, and the next query resets it.
    void setLoaded(bool loaded) { m_loaded = loaded; }
    uint16_t getPackId() const { return m_packId; }

    uint32_t getPoints() const { return m_points; }
    void setPoints(uint32_t points) { m_points = points; }
    // Wraps around in 32 bits.
    void addPoints(int32_t amount) { m_points += static_cast<uint32_t>(amount); }
    uint16_t getEpisode() const { return m_episode; }
    // Taken only below the league's episode count.
    void setEpisode(int32_t episode, ContentPack* pack);
    // One episode on, up to the league's last.
    void advanceEpisode(ContentPack* pack);
    uint16_t getWins() const { return m_wins; }
    void setWins(uint16_t wins) { m_wins = wins; }
    uint8_t getLeague() const { return m_league; }
    void setLeague(uint8_t league) { m_league = league; }
    int16_t getEventTrack() const { return m_eventTrack; }
    int16_t getPreviousEventTrack() const { return m_previousEventTrack; }
    // The old track, unless none, becomes the previous one.
    void setEventTrack(int16_t track);
    bool getAdvanceFlag() const { return m_advance != 0; }
    void setAdvanceFlag(bool on) { m_advance = on ? 1 : 0; }
    bool isTournamentWon() const { return m_tournamentWon != 0; }
    void setTournamentWon(bool won) { m_tournamentWon = won ? 1 : 0; }
    bool getCarWager() const { return m_carWager; }
    void setCarWager(bool on) { m_carWager = on; }
    uint32_t getPointsWager() const { return m_pointsWager; }
    void setPointsWager(uint32_t points) { m_pointsWager = points; }
    uint32_t getBestStuntJump() const { return m_bestStuntJump; }
    void setBestStuntJump(uint32_t points) { m_bestStuntJump = points; }
    // Car index in the low byte, flag bit in the high byte.
    uint16_t getChampionshipCar() const { return m_championshipCar; }
    void setChampionshipCar(uint16_t car) { m_championshipCar = car; }

    int32_t getDriverCount() const { return m_driverCount; }
    // Five zero bytes beyond the driver count.
    void getDriverState(int32_t driver, uint8_t out[kDriverStateBytes]) const;
    void setDriverState(int32_t driver, const uint8_t state[kDriverStateBytes]);
    bool isDriverBeaten(int32_t driver) const;
    void setDriverBeaten(int32_t driver, uint8_t beaten);
    // 0 beyond the driver count; setters ignore such drivers.
    uint16_t getDriverCar(int32_t driver) const;
    void setDriverCar(int32_t driver, uint16_t car);
    uint32_t getDriverStuntPoints(int32_t driver) const;
    void setDriverStuntPoints(int32_t driver, uint32_t points);
    void addDriverStuntPoints(int32_t driver, int32_t amount);

    TScDynamicArray* getCarFlags() { return &m_carFlags; }
    TScDynamicArray* getTrackFlags() { return &m_trackFlags; }
    uint8_t getCarFlag(int32_t car) const;
    uint8_t getTrackFlag(int32_t track) const;
    void setCarFlag(int32_t car, int32_t bit, bool on);
    void unlockTrack(int32_t track);

private:
    explicit PackProgress(uint16_t packId) : m_carFlags(1), m_trackFlags(1), m_packId(packId) {}
    PackProgress(const PackProgress&) = delete;
    PackProgress& operator=(const PackProgress&) = delete;

    // Room for `count` drivers, all zero; false when out of memory (no drivers then).
    bool allocateDrivers(int32_t count);
    void freeDrivers();
    bool hasDriver(int32_t driver) const { return driver >= 0 && driver < m_driverCount; }
    int32_t episodeCount(ContentPack* pack) const;

    bool m_loaded = false;
    uint32_t m_points = 0;
    uint16_t m_episode = 0;
    uint16_t m_wins = 0;
    int32_t m_driverCount = 0;
    uint8_t* m_driverStates = nullptr;  // kDriverStateBytes per driver
    uint16_t* m_driverCars = nullptr;
    uint32_t* m_driverStuntPoints = nullptr;
    TScDynamicArray m_carFlags;
    TScDynamicArray m_trackFlags;
    uint16_t m_championshipCar = 0;
    uint16_t m_packId;
    uint8_t m_league = 0;
    uint8_t m_reserved = 0;
    int16_t m_eventTrack = -1;
    uint8_t m_advance = 0;
    bool m_carWager = false;
    uint32_t m_pointsWager = 0;
    uint8_t m_tournamentWon = 0;
    uint32_t m_bestStuntJump = 0;
    int16_t m_previousEventTrack = -1;
};
