/*
 * Ties the race rules to a knock-out ladder: the ladder's round decides how many racers are made,
 * and the end of each race is reported back to it. setupRound reads the ladder's present round, so
 * it has to run again once a win has moved the ladder on.
 */
#include "game/race/rules/TournamentRace.h"

#include <new>

#include "game/app/GameData.h"
#include "game/app/data/TournamentLadder.h"

TournamentRace::TournamentRace(int32_t laps, TSeGraph* graph)
    : RaceRules(RACE_TOURNAMENT, graph), m_laps(laps) {}

TournamentRace* TournamentRace::create(int32_t ladderSize, int32_t laps, TSeGraph* graph) {
    TournamentRace* race = new (std::nothrow) TournamentRace(laps, graph);
    if (!race)
        return nullptr;
    GameData* data = race->getGameData();
    if (data && race->setupRacers(1, laps))
        race->m_ladder = TournamentLadder::create(ladderSize);
    // Still null after missing game data, a failed racer setup or a failed ladder, so this one
    // test covers all three.
    if (!race->m_ladder) {
        delete race;
        return nullptr;
    }
    race->m_ladder->start(data);
    return race;
}

TournamentRace::~TournamentRace() {
    delete m_ladder;
}

void TournamentRace::setupRound() {
    if (m_ladder)
        setupRacers(m_ladder->getRacerCount(), m_laps);
}

void TournamentRace::start() {
    ++m_roundCounter;
    armStartLight();
}

bool TournamentRace::end() {
    const bool won = RaceRules::end();
    if (!m_ladder)
        return won;
    if (!won) {
        m_ladder->recordPlayerLoss();
        return won;
    }
    GameData* data = getGameData();
    // The player's track, best lap and points, passed by position in the array, so their order
    // matters.
    const int32_t results[3] = {getTrackIndex(), static_cast<int32_t>(getBestLapTime(0)), getRacerPoints(0)};
    m_ladder->recordPlayerWin(m_roundCounter, results, data ? data->getOpponentRoster() : nullptr,
                              data ? data->getRandom() : nullptr);
    return won;
}

bool TournamentRace::isLadderFinished() const {
    return m_ladder && m_ladder->isFinished();
}

int32_t TournamentRace::getLadderWinner() const {
    return m_ladder ? m_ladder->getWinner() : -1;
}
