/*
 * Runs a knock-out bracket stored as one flat slot array, where a racer's position encodes the
 * round. create allocates the slots, start fills in the drivers, and each recordPlayerWin marks
 * results, draws the computer duels and moves the player towards slot 0. getPlayerSlot is the
 * shared map from round to player position, and the opponent lookup and the win bookkeeping count
 * down from it. Rounds run from 3 down to 0, so start has to come before the first recorded win.
 */
#include "game/app/data/TournamentLadder.h"

#include <new>

#include "engine/core/shell/TScCore.h"
#include "game/app/GameData.h"
#include "game/app/GameRandom.h"
#include "game/app/data/ChampionshipData.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PackProgress.h"

TournamentLadder* TournamentLadder::create(int32_t size) {
    if (size < 4 || size > kMaxSize || size % 2 != 0)
        return nullptr;
    // Must match the constructor's slot count. For size 6 it is 6 + 3 + 3 = 12.
    const int32_t count = size + size / 2 + 3;
    Slot* slots = new (std::nothrow) Slot[count];
    if (!slots)
        return nullptr;
    for (int32_t i = 0; i < count; ++i) slots[i] = Slot{kNoDriver, -1, 0, -1};
    TournamentLadder* ladder = new (std::nothrow) TournamentLadder(size, slots);
    // The ladder takes ownership of the slots only once it exists, so a failed allocation frees
    // them here.
    if (!ladder)
        delete[] slots;
    return ladder;
}

TournamentLadder::~TournamentLadder() {
    delete[] m_slots;
}

// For size 6 the player goes from slot 11 to 5, then 2, then 0.
int32_t TournamentLadder::getPlayerSlot(int32_t round) const {
    switch (round) {
        case 3:
            return m_slotCount - 1;
        case 2:
            return (m_slotCount - 1) / 2;
        case 1:
            return 2;
        default:
            return 0;
    }
}

int32_t TournamentLadder::getRacerCount() const {
    switch (m_round) {
        case 3:
        case 1:
            return 2;
        case 2:
            return m_size / 2;
        default:
            return 1;
    }
}

// Opponents sit directly below the player's slot. For size 6 in round 2 the player is at 5, so i =
// 0 and 1 read slots 4 and 3.
int32_t TournamentLadder::getOpponent(int32_t i) const {
    const int32_t player = getPlayerSlot(m_round);
    if ((m_round == 3 || m_round == 1) && i == 0)
        return m_slots[player - 1].driver;
    if (m_round == 2 && i >= 0 && i < m_size / 2 - 1)
        return m_slots[player - 1 - i].driver;
    return kNoDriver;
}

const int32_t* TournamentLadder::getResults(int32_t row) const {
    return row >= 0 && row < kResultRows ? m_results[row] : nullptr;
}

// Rewrites only the drivers; the round, results and finished flag keep their values.
void TournamentLadder::start(GameData* gameData) {
    PackProgress* progress = gameData->getCurrentPackProgress();
    ContentPack* pack = gameData->getCurrentPack();
    const ChampionshipData* championship = gameData->getChampionship();
    const int32_t league = progress ? progress->getLeague() : -1;
    const int32_t opponents = championship ? championship->getOpponentCount(league) : 0;
    // Also keeps the draw below finite: the redraw loop ends only if size - 1 different picks
    // exist.
    if (!pack || opponents < m_size - 1)
        TScCore::fatalError("TournamentLadder::start: too few opponents in league");

    for (int32_t i = 0; i < m_slotCount; ++i) m_slots[i].driver = kNoDriver;
    m_slots[m_slotCount - 1].driver = kPlayer;
    bool drawn[256] = {};
    for (int32_t k = 0; k < m_size - 1; ++k) {
        int32_t pick;
        // Draws again until the pick is new, so no opponent enters twice.
        do {
            pick = static_cast<int32_t>(gameData->random() % static_cast<uint32_t>(opponents));
        } while (drawn[pick]);
        drawn[pick] = true;
        m_slots[m_slotCount - 2 - k].driver = championship->getOpponentDriver(league, pick);
    }

    int32_t boss;
    // League indices start at 0, so league + 1 equals the count only in the last league.
    if (championship->getLeagueCount() == league + 1) {
        boss = pack->getEndOfChampionshipBoss();
        if (boss < 0 || boss >= championship->getDriverCount())
            pack->contentError("championship.endofchampionshipmonster", boss + 1,
                               championship->getDriverCount());
    } else {
        boss = championship->getLeagueBoss(league + 1);
        if (boss < 0) {
            char key[64];
            // The key counts leagues from 1: in league 0 the boss comes from index 1, and the
            // message names league 2.
            tscSnprintf(key, sizeof key, "championship.league.%d.opponentcount", league + 2);
            pack->contentError(key, 0, 0);
        }
    }
    m_slots[1].driver = boss;
}

int32_t TournamentLadder::skillPercent(const OpponentRoster* roster, int32_t driver) {
    const DriverSettings* settings = roster ? roster->getDriver(driver) : nullptr;
    // Skill is 16.16 fixed point: 32768 gives 32768 * 100 >> 16 = 50. The 64-bit product cannot
    // overflow.
    const int32_t percent =
        settings ? static_cast<int32_t>((static_cast<int64_t>(settings->skill) * 100) >> 16) : 0;
    return percent == 0 ? 1 : percent;
}

void TournamentLadder::resolveAiDuels(int32_t round, const OpponentRoster* roster, GameRandom* random) {
    const int32_t pairs = m_size / 2 - 1;
    if (round != 3 || pairs < 1)
        return;
    for (int32_t p = 0, c = m_slotCount - 3; p < pairs; ++p, c -= 2) {
        const int32_t a = skillPercent(roster, m_slots[c].driver);
        const int32_t b = skillPercent(roster, m_slots[c - 1].driver);
        // Skills from data may be negative; the odds need a positive total.
        const int64_t total = static_cast<int64_t>(a) + b;
        const int64_t draw =
            total > 0 ? static_cast<int64_t>(random->next() % static_cast<uint64_t>(total)) : 0;
        // The draw lies in 0 to total - 1 and c wins up to and including a. With a = 60 and b =
        // 40, draws 0 to 60 give c 61 chances in 100.
        const int32_t winner = a < draw ? c - 1 : c;
        const int32_t loser = winner == c ? c - 1 : c;
        m_slots[winner].result = 1;
        m_slots[loser].result = -1;
        m_slots[c / 2].driver = m_slots[winner].driver;
    }
}

int32_t TournamentLadder::recordPlayerWin(int32_t row, const int32_t values[3], const OpponentRoster* roster,
                                          GameRandom* random) {
    if (m_finished)
        return m_round;
    // An invalid row or null values skips only the storing; the win still counts.
    if (row >= 0 && row < kResultRows && values) {
        for (int32_t i = 0; i < 3; ++i) m_results[row][i] = values[i];
    }
    const int32_t player = getPlayerSlot(m_round);
    m_slots[player].result = 1;
    const int32_t beaten = m_round == 2 ? m_size / 2 - 1 : 1;
    for (int32_t i = 1; i <= beaten; ++i) m_slots[player - i].result = -1;
    // Runs before the round is lowered, because the duels are drawn for round 3 only.
    resolveAiDuels(m_round, roster, random);
    --m_round;
    m_slots[getPlayerSlot(m_round)].driver = kPlayer;
    m_finished = m_round == 0;
    return m_round;
}
