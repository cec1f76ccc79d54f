#pragma once
// The race mode of a championship tournament (RaceType 2): one knock-out round at a time against
// the opponents the ladder pairs with the player. It lives for the whole tournament: each round
// makes new racer records (setupRound), and each won round moves the player up the ladder, which
// the mode owns. GameData makes it (createTournamentRace).

#include <cstdint>

#include "game/race/rules/RaceRules.h"

class TournamentLadder;

class TournamentRace : public RaceRules {
public:
    // The mode with one racer and a started ladder of `ladderSize`; null when the ladder cannot be
    // made (or out of memory).
    static TournamentRace* create(int32_t ladderSize, int32_t laps, TSeGraph* graph);
    // Deletes the ladder.
    ~TournamentRace() override;

    bool isRaceOver() const override { return isRacerFinished(0); }
    bool canPause() const override { return true; }
    // Counts the round, then arms the start light.
    void start() override;
    // The player-won flag, reported to the ladder: a win moves the player on with the round's
    // results, a loss changes nothing.
    bool end() override;

    // Racer records for the ladder's current round (2, half the ladder, 2 racers).
    virtual void setupRound();
    // Owned by the mode. Virtual, so that the application's tests can stand in a ladder.
    virtual TournamentLadder* getLadder() const { return m_ladder; }
    void setRacerCount(int32_t racers) { setupRacers(racers, m_laps); }
    bool isLadderFinished() const;
    int32_t getLadderWinner() const;
    // Races started so far minus one: the first race is round 0.
    int32_t getRoundCounter() const { return m_roundCounter; }

protected:
    // A mode without ladder (tests of the application stand one in).
    TournamentRace(int32_t laps, TSeGraph* graph);

private:
    TournamentLadder* m_ladder = nullptr;
    int32_t m_roundCounter = -1;
    int32_t m_laps;
};
