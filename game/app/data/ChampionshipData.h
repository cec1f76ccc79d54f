#pragma once
// The static championship model of one pack: ranks with the stunt points their opponents earn per
// race, leagues with their opponents and tournament points, and every driver's criteria for a
// car duel. It also awards the opponents their points after each championship race. Every
// reference in the pack's keys (an opponent's driver or rank) is checked when the model is read:
// one outside its list ends the game with a text naming the pack and the key. GameData owns it.

#include <cstdint>

#include "game/app/data/ContentPack.h"

class GameData;

class ChampionshipData {
public:
    struct RankRange {
        int32_t low = 0;
        int32_t high = 0;
    };

    // The model of the pack; null for an unknown pack or when out of memory.
    static ChampionshipData* create(GameData* gameData, uint16_t packId);
    virtual ~ChampionshipData();

    // Every opponent of the current profile's league earns stunt points from its rank's range.
    void awardOpponentPoints(GameData* gameData) const;
    // The driver of the league's opponent with the smallest rank number (the first on ties);
    // -1 for a league without opponents or none at all.
    int32_t getLeagueBoss(int32_t league) const;

    uint16_t getPackId() const { return m_packId; }
    int32_t getDriverCount() const { return m_driverCount; }
    int32_t getLeagueCount() const { return m_leagueCount; }
    int32_t getRankCount() const { return m_rankCount; }
    // 0, -1 or a zero range outside the lists.
    int32_t getOpponentCount(int32_t league) const;
    int32_t getOpponentDriver(int32_t league, int32_t opponent) const;
    int32_t getOpponentRank(int32_t league, int32_t opponent) const;
    int32_t getTournamentPoints(int32_t league) const;
    RankRange getRankRange(int32_t rank) const;
    // Null beyond the driver count.
    const DriverCriteria* getDriverCriteria(int32_t driver) const;

private:
    struct League {
        uint8_t opponentCount = 0;
        uint16_t* drivers = nullptr;  // 0-based driver indices
        uint8_t* ranks = nullptr;     // 0-based rank indices
        int32_t tournamentPoints = 0;
    };

    explicit ChampionshipData(uint16_t packId) : m_packId(packId) {}
    ChampionshipData(const ChampionshipData&) = delete;
    ChampionshipData& operator=(const ChampionshipData&) = delete;

    bool read(ContentPack* pack);
    bool readLeague(ContentPack* pack, int32_t index, League* league) const;
    const League* league(int32_t index) const;

    uint16_t m_packId;
    int32_t m_driverCount = 0;
    DriverCriteria* m_criteria = nullptr;
    int32_t m_leagueCount = 0;
    League* m_leagues = nullptr;
    int32_t m_rankCount = 0;
    RankRange* m_ranks = nullptr;
};
