// RaceRules: the score side. Points for jumps with the bonus and multiplier that level actions put
// on the next jump, the texts, jingle and crowd that reward a jump, the record places, and the
// repairs and nitro of level actions.
#include <cstdarg>

#include "engine/core/math/TScFixed.h"
#include "engine/core/text/TScPrintf.h"
#include "game/app/GameData.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/ScoreTable.h"
#include "game/app/sound/SoundManager.h"
#include "game/race/car/Car.h"
#include "game/race/rules/RaceRules.h"

namespace {

// Tables the race creates hold this many entries of "-".
constexpr int32_t kTableEntries = 5;

// The integer part of factor x t^2, both products 64-bit with 16.16 truncation; the final shift is
// arithmetic, so a negative factor rounds down.
int32_t jumpPoints(TScFixed factor, TScFixed airTime) {
    const int32_t scaled = (factor * (airTime * airTime)).raw();
    return scaled >> 16;
}

}  // namespace

bool RaceRules::scoreJump(TScFixed airTime, int32_t racer) {
    if (airTime <= m_jumpMinimum)
        return false;
    RacerRecord& r = m_racers[racer];
    const int32_t jump = jumpPoints(m_jumpPointsFactor, airTime);
    const int32_t m = getPositionMultiplier(r.position);
    // A position that multiplies by 0 forfeits the bonus too; either way the jump uses it up.
    const int32_t bonus = m > 0 ? r.pendingStuntBonus : 0;
    r.pendingStuntBonus = 0;
    const uint32_t k = r.stuntMultiplier;
    r.stuntMultiplier = 1;
    const int32_t points = tscMulInt32(tscAdd32(bonus, tscMulInt32(m, jump)), static_cast<int32_t>(k));
    r.totalPoints = tscAdd32(r.totalPoints, points);
    if (static_cast<uint32_t>(points) > r.bestJumpPoints) {
        r.bestJumpPoints = static_cast<uint32_t>(points);
        if (racer == 0)
            m_recordPlaces[RECORD_STUNT_POINTS] = findRecordPlace(RECORD_STUNT_POINTS, r.bestJumpPoints);
    }
    if (racer != 0)
        return true;
    SoundManager* sound = getSoundManager();
    if (sound && !isRaceOver())
        sound->playMusic(kJingleOrder, kJingleState, -1, -1);
    if (points > m_crowdThreshold)
        playCrowd();
    showJumpTexts(k, bonus, m, jump, points);
    return true;
}

void RaceRules::playCrowd() {
    GameData* data = getGameData();
    SoundManager* sound = data ? data->getSoundManager() : nullptr;
    if (!sound)
        return;
    sound->playEffect(SFX_CROWD_OOH, 0.0f, TScFixed::fromInt(-1));
    // Up to 500 Hz either way, so that no two cheers sound alike.
    const uint32_t r = data->random() & 0xFFFF;
    sound->setEffectFrequency(SFX_CROWD_OOH, static_cast<float>(r) / 65536.0f * 1000.0f - 500.0f);
}

void RaceRules::showJumpTexts(uint32_t multiplier, int32_t bonus, int32_t position, int32_t jump,
                              int32_t points) {
    char bonusText[kTextBytes] = "";
    if (bonus != 0 && m_stuntBonus.text)
        tscSnprintf(bonusText, kTextBytes, m_stuntBonus.text, bonus);
    if (multiplier > 1)
        showFormatted(m_stuntMultiplier, m_stuntMultiplier.displayMs, static_cast<int32_t>(multiplier),
                      bonus);
    showFormatted(m_stuntJump, m_stuntJump.displayMs, position, jump, bonusText);
    showFormatted(m_totalPoints, m_totalPoints.displayMs, points);
}

void RaceRules::showFormatted(const MessageFormat& format, int32_t displayMs, ...) {
    if (!format.text)
        return;
    char text[kTextBytes];
    va_list args;
    va_start(args, displayMs);
    tscVsnprintf(text, kTextBytes, format.text, args);
    va_end(args);
    showMessage(RACE_MESSAGE_GENERAL, displayMs, text);
}

int32_t RaceRules::findRecordPlace(RecordKind kind, uint32_t value) const {
    GameData* data = getGameData();
    ScoreTableSet* tables = data && data->getSaveData() ? data->getSaveData()->getScoreTables() : nullptr;
    if (!tables)
        return -1;
    const bool times = kind != RECORD_STUNT_POINTS;
    ScoreTable* table = tables->getTable(makeRecordKey(m_trackIndex, kind, m_trackPackId),
                                         times ? 0xFFFFFFFFu : 0, kTableEntries, "-");
    if (!table)
        return -1;
    return table->findRank(value, times ? scoreLowerIsBetter : scoreHigherIsBetter);
}

int32_t RaceRules::getRecordPlace(RecordKind kind) const {
    return kind >= RECORD_BEST_LAP && kind <= RECORD_STUNT_POINTS ? m_recordPlaces[kind] : -1;
}

void RaceRules::addPoints(int32_t racer, int32_t points) {
    m_racers[racer].totalPoints = tscAdd32(m_racers[racer].totalPoints, points);
}

void RaceRules::addStuntBonus(int32_t racer, int32_t points) {
    m_racers[racer].pendingStuntBonus = tscAdd32(m_racers[racer].pendingStuntBonus, points);
}

void RaceRules::setStuntMultiplier(int32_t racer, uint32_t multiplier) {
    m_racers[racer].stuntMultiplier = multiplier;
}

void RaceRules::repairCar(int32_t racer, TScFixed amount) {
    if (Car* car = getCar(racer))
        car->repair(amount);
}

void RaceRules::addNitro(int32_t racer, TScFixed amount) {
    if (Car* car = getCar(racer))
        car->addNitro(amount);
}
