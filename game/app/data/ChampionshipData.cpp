/*
 * Reads a pack's championship keys once into plain arrays and answers lookups from them. The pack
 * must be known to the content registry when create runs; afterwards the model no longer needs it,
 * since the values are copied. Counts are clamped and references checked while reading, so the
 * lookups only have to check the index they are given. awardOpponentPoints takes the league from
 * the current pack progress, finds points for each opponent and adds them there.
 */
#include "game/app/data/ChampionshipData.h"

#include <new>

#include "game/app/GameData.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/PackProgress.h"

namespace {

// Counts take the size of what stores them.
int32_t clampCount(int32_t value, int32_t max) {
    return value < 0 ? 0 : value > max ? max : value;
}

}  // namespace

ChampionshipData* ChampionshipData::create(GameData* gameData, uint16_t packId) {
    ContentPack* pack = gameData->getContentRegistry()->getPack(packId);
    if (!pack)
        return nullptr;
    ChampionshipData* data = new (std::nothrow) ChampionshipData(packId);
    if (data && !data->read(pack)) {
        delete data;
        return nullptr;
    }
    return data;
}

// League holds raw pointers and has no destructor, so the arrays inside each league go before the
// league array itself.
ChampionshipData::~ChampionshipData() {
    for (int32_t i = 0; i < m_leagueCount; ++i) {
        delete[] m_leagues[i].drivers;
        delete[] m_leagues[i].ranks;
    }
    delete[] m_leagues;
    delete[] m_ranks;
    delete[] m_criteria;
}

bool ChampionshipData::read(ContentPack* pack) {
    const int32_t drivers = clampCount(pack->getInt("driver.count"), UINT16_MAX);
    // An opponent's rank is stored 0-based in a byte, so 256 ranks fit as 0 to 255; a pack asking
    // for 300 gets 256.
    const int32_t ranks = clampCount(pack->getInt("championship.rankcount"), UINT8_MAX + 1);
    const int32_t leagues = clampCount(pack->getInt("championship.leaguecount"), UINT8_MAX);
    m_criteria = drivers ? new (std::nothrow) DriverCriteria[drivers] : nullptr;
    m_ranks = ranks ? new (std::nothrow) RankRange[ranks] : nullptr;
    m_leagues = leagues ? new (std::nothrow) League[leagues] : nullptr;
    if ((drivers && !m_criteria) || (ranks && !m_ranks) || (leagues && !m_leagues))
        return false;
    // The counts are set only once all three arrays exist: the destructor walks m_leagueCount
    // leagues and would otherwise follow a null m_leagues. They must also precede readLeague,
    // which checks against m_driverCount and m_rankCount.
    m_driverCount = drivers;
    m_rankCount = ranks;
    m_leagueCount = leagues;
    for (int32_t d = 0; d < drivers; ++d) m_criteria[d] = pack->getDriverCriteria(d);
    for (int32_t r = 0; r < ranks; ++r) {
        m_ranks[r].low = pack->getIndexedInt(r, "championship.rank.%u.scoring.low");
        m_ranks[r].high = pack->getIndexedInt(r, "championship.rank.%u.scoring.high");
    }
    for (int32_t l = 0; l < leagues; ++l) {
        if (!readLeague(pack, l, &m_leagues[l]))
            return false;
    }
    return true;
}

bool ChampionshipData::readLeague(ContentPack* pack, int32_t index, League* league) const {
    const int32_t count =
        clampCount(pack->getIndexedInt(index, "championship.league.%u.opponentcount"), UINT8_MAX);
    league->tournamentPoints = pack->getIndexedInt(index, "championship.league.%u.tournamentpoints");
    if (count == 0)
        return true;
    // Both arrays belong to the league at once, so when one allocation fails the destructor still
    // frees the other.
    league->drivers = new (std::nothrow) uint16_t[count];
    league->ranks = new (std::nothrow) uint8_t[count];
    if (!league->drivers || !league->ranks)
        return false;
    league->opponentCount = static_cast<uint8_t>(count);
    for (int32_t k = 0; k < count; ++k) {
        char key[96];
        tscSnprintf(key, sizeof key, "championship.league.%d.opponent.%d", index + 1, k + 1);
        // The driver number's low byte, as the model stores it.
        const int32_t driver = (pack->getInt(key) & 0xFF) - 1;
        // A value of 5 becomes driver 4, while 0 and 256 both give -1 and end the game.
        // contentError does not return; it gets the 1-based number for its text.
        if (driver < 0 || driver >= m_driverCount)
            pack->contentError(key, driver + 1, m_driverCount);
        tscSnprintf(key, sizeof key, "championship.league.%d.opponent.%d.rank", index + 1, k + 1);
        const int32_t rank = pack->getInt(key) - 1;
        if (rank < 0 || rank >= m_rankCount)
            pack->contentError(key, rank + 1, m_rankCount);
        league->drivers[k] = static_cast<uint16_t>(driver);
        league->ranks[k] = static_cast<uint8_t>(rank);
    }
    return true;
}

const ChampionshipData::League* ChampionshipData::league(int32_t index) const {
    return index >= 0 && index < m_leagueCount ? &m_leagues[index] : nullptr;
}

int32_t ChampionshipData::getOpponentCount(int32_t index) const {
    const League* l = league(index);
    return l ? l->opponentCount : 0;
}

int32_t ChampionshipData::getOpponentDriver(int32_t index, int32_t opponent) const {
    const League* l = league(index);
    return l && opponent >= 0 && opponent < l->opponentCount ? l->drivers[opponent] : -1;
}

int32_t ChampionshipData::getOpponentRank(int32_t index, int32_t opponent) const {
    const League* l = league(index);
    return l && opponent >= 0 && opponent < l->opponentCount ? l->ranks[opponent] : -1;
}

int32_t ChampionshipData::getTournamentPoints(int32_t index) const {
    const League* l = league(index);
    return l ? l->tournamentPoints : 0;
}

ChampionshipData::RankRange ChampionshipData::getRankRange(int32_t rank) const {
    return rank >= 0 && rank < m_rankCount ? m_ranks[rank] : RankRange();
}

const DriverCriteria* ChampionshipData::getDriverCriteria(int32_t driver) const {
    return driver >= 0 && driver < m_driverCount ? &m_criteria[driver] : nullptr;
}

int32_t ChampionshipData::getLeagueBoss(int32_t index) const {
    const League* l = league(index);
    if (!l || l->opponentCount == 0)
        return -1;
    int32_t best = 0;
    for (int32_t k = 1; k < l->opponentCount; ++k) {
        // The strict comparison keeps the first of equals: ranks 3, 1, 1 yield the opponent at
        // position 1.
        if (l->ranks[k] < l->ranks[best])
            best = k;
    }
    return l->drivers[best];
}

void ChampionshipData::awardOpponentPoints(GameData* gameData) const {
    PackProgress* progress = gameData->getCurrentPackProgress();
    const League* l = progress ? league(progress->getLeague()) : nullptr;
    if (!l)
        return;
    for (int32_t k = 0; k < l->opponentCount; ++k) {
        const RankRange range = getRankRange(l->ranks[k]);
        // An empty or reversed range pays exactly low and takes no draw from the generator.
        int32_t points = range.low;
        if (range.high > range.low) {
            // Unsigned arithmetic keeps the subtraction defined even when the range is wider than
            // an int32_t holds. The upper bound is left out: for 100 to 300 the span is 200, a
            // draw of 450 gives 100 + 50 = 150, and 299 is the most.
            const uint32_t span = static_cast<uint32_t>(range.high) - static_cast<uint32_t>(range.low);
            points = static_cast<int32_t>(static_cast<uint32_t>(range.low) + gameData->random() % span);
        }
        progress->addDriverStuntPoints(l->drivers[k], points);
    }
}
