#pragma once
// The knock-out bracket of a league's final tournament. n racers start: the player and n - 1
// league opponents drawn at random. In round 3 the player races one of them while the other
// first-round pairs are decided by a skill-weighted draw; in round 2 the player races the
// first-round winners; in round 1 the boss waiting in the final (the next league's boss, or the
// championship's final boss in the last league); slot 0 then holds the winner.
//
// Slots (S = n + n / 2 + 3): the player starts at S - 1 against S - 2; the pair (c, c - 1) for
// c = S - 3, S - 5, ... sends its winner to c / 2; the player moves to (S - 1) / 2, then 2; the
// boss waits at 1. The tournament race mode owns the ladder.

#include <cstdint>

class GameData;
class GameRandom;
class OpponentRoster;

class TournamentLadder {
public:
    static constexpr int32_t kNoDriver = -1;
    static constexpr int32_t kPlayer = -2;
    static constexpr int32_t kResultRows = 3;
    static constexpr int32_t kMaxSize = 64;

    struct Slot {
        int32_t driver;  // driver index, kNoDriver or kPlayer
        int32_t reserved0;
        int32_t result;  // 0 open, 1 won, -1 lost
        int32_t reserved1;
    };

    // A ladder for `size` racers (even, 4 to kMaxSize); null otherwise or when out of memory.
    static TournamentLadder* create(int32_t size);
    ~TournamentLadder();

    // Draws the opponents of the current profile's league and sets the final's boss; fatal
    // "TournamentLadder::start: too few opponents in league" when the league has fewer than
    // size - 1 opponents.
    void start(GameData* gameData);
    // The player won the current round: its results go to `row`, its opponents lose, the other
    // duels of the round are drawn, and the player moves on. Nothing once the ladder is finished.
    // Returns the new round.
    int32_t recordPlayerWin(int32_t row, const int32_t values[3], const OpponentRoster* roster,
                            GameRandom* random);
    // A lost round ends the tournament without changing the ladder.
    void recordPlayerLoss() {}
    // Round 3 only: each computer pair's winner, drawn with odds (A + 1) / (A + B) for skills A
    // (at c) and B (at c - 1) in percent, moves to c / 2.
    void resolveAiDuels(int32_t round, const OpponentRoster* roster, GameRandom* random);

    int32_t getSize() const { return m_size; }
    int32_t getSlotCount() const { return m_slotCount; }
    int32_t getRound() const { return m_round; }
    bool isFinished() const { return m_finished; }
    // Racers in the current round: 2, n / 2, 2, then 1.
    int32_t getRacerCount() const;
    int32_t getPlayerSlot(int32_t round) const;
    const Slot* getSlots() const { return m_slots; }
    int32_t getWinner() const { return m_slots[0].driver; }
    // The player's i-th opponent in the current round; -1 when there is none.
    int32_t getOpponent(int32_t i) const;
    const int32_t* getResults(int32_t row) const;

private:
    TournamentLadder(int32_t size, Slot* slots)
        : m_slotCount(size + size / 2 + 3), m_size(size), m_slots(slots) {}
    TournamentLadder(const TournamentLadder&) = delete;
    TournamentLadder& operator=(const TournamentLadder&) = delete;

    // A driver's skill in percent for the draw; 0 counts as 1.
    static int32_t skillPercent(const OpponentRoster* roster, int32_t driver);

    int32_t m_slotCount;
    int32_t m_size;
    int32_t m_round = 3;
    bool m_finished = false;
    Slot* m_slots;
    int32_t m_results[kResultRows][3] = {};
};
