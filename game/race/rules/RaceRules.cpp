// RaceRules: construction and set-up, laps, positions, times, drivers and the track's keys. The
// scoring side is in RaceRulesScoring.cpp.
#include "game/race/rules/RaceRules.h"

#include <new>

#include "engine/audio/xm/TScXmPlayer.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/core/text/TScString.h"
#include "engine/scene/graph/TSeGraph.h"
#include "game/app/GameData.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/sound/SoundManager.h"
#include "game/race/car/Car.h"
#include "game/race/nodes/StartLightNode.h"
#include "game/race/rules/RaceAccess.h"
#include "game/race/track/TrackData.h"

namespace {

// Keys made from the game's own formats with a 1-based number stay far below this.
constexpr int32_t kKeyBytes = 96;

// The driver lists of the three difficulties in the pack's data.
const char* driverListKey(int32_t difficulty) {
    // Any value other than normal and hard falls to the easy list, so the result is never null.
    switch (difficulty) {
        case DIFFICULTY_NORMAL:
            return "drivers.normal";
        case DIFFICULTY_HARD:
            return "drivers.hard";
        default:
            return "drivers.easy";
    }
}

// A null or empty text counts as blank too, which lets the driver draw pass a missing list
// straight in.
bool isBlank(const char* text) {
    for (; text && *text; ++text) {
        if (*text != ' ' && *text != '\t')
            return false;
    }
    return true;
}

}  // namespace

// Without a data hub the settings pointer stays null and neither numbers nor formats are read;
// later users of the pointer test it first. The race also registers itself with the music player,
// which ties its lifetime to the removal in the destructor.
RaceRules::RaceRules(RaceType type, TSeGraph* graph)
    : m_raceType(type), m_graph(graph), m_pickedDrivers(sizeof(DriverSettings*)) {
    GameData* data = getGameData();
    m_settings = data ? data->getResourceStack() : nullptr;
    if (m_settings) {
        m_jumpMinimum = TScFixed(m_settings->getFloat("jump.min.duration"));
        m_jumpPointsFactor = TScFixed(m_settings->getFloat("jump.points.mul"));
        m_crowdThreshold = m_settings->getInt("crowd.shout.threshold");
        readMessageFormats();
    }
    SoundManager* sound = getSoundManager();
    if (TScXmPlayer* player = sound ? sound->getMusicPlayer() : nullptr)
        player->addEventListener(TScXmEvent::make(-1, -1, -1, kMusicEndEffect), this);
}

RaceRules::~RaceRules() {
    SoundManager* sound = getSoundManager();
    // The player was given a pointer to this object, so it is taken off before the race's data
    // goes.
    if (TScXmPlayer* player = sound ? sound->getMusicPlayer() : nullptr)
        player->removeEventListener(this);
    release();
    freeMessageFormats();
}

GameData* RaceRules::getGameData() const {
    return gameDataOf(m_graph);
}

SoundManager* RaceRules::getSoundManager() const {
    GameData* data = getGameData();
    return data ? data->getSoundManager() : nullptr;
}

Car* RaceRules::getCar(int32_t racer) const {
    return m_trackData ? m_trackData->getCar(racer) : nullptr;
}

// --- Music -------------------------------------------------------------------------------------

void RaceRules::onEvent(uint32_t, uint32_t, uint32_t, TScXmPlayer*) {
    onMusicEvent();
}

void RaceRules::onMusicEvent() {
    if (SoundManager* sound = getSoundManager())
        sound->requestMusicStop();
}

// --- Message formats ---------------------------------------------------------------------------

char* RaceRules::readFormat(const char* key, const char* conversions, int32_t* displayMs) {
    int32_t number = 0;
    // With a conversions string the checked lookup is used, because such a text later serves as a
    // printf format and its conversions must match the arguments passed. When no text is found,
    // the display time is left untouched.
    const char* text = conversions ? m_settings->getCheckedFormatted(key, conversions, &number)
                                   : m_settings->getFormatted(key, &number);
    if (!text)
        return nullptr;
    *displayMs = number;
    // A copy: pack texts come and go with their packs while the race lives.
    return tscStrdup(text);
}

void RaceRules::readMessageFormats() {
    m_stuntJump.text = readFormat("game.stuntjump", "d,d,s", &m_stuntJump.displayMs);
    m_stuntBonus.text = readFormat("game.stuntjump2", "d", &m_stuntJump.displayMs);
    m_stuntMultiplier.text = readFormat("game.stuntmultiplier", "d,d", &m_stuntMultiplier.displayMs);
    m_totalPoints.text = readFormat("game.totalpoints", "d", &m_totalPoints.displayMs);
    m_lapCompleted.text = readFormat("game.lapcompleted", "d,d,s", &m_lapCompleted.displayMs);
    // Shown as they are (copied as "%s"), never used as formats.
    m_carWrecked.text = readFormat("game.carwrecked", nullptr, &m_carWrecked.displayMs);
    // Both wreck texts share the display time of m_carWrecked, and wreckCar uses it for both.
    m_carWreckedContinue.text = readFormat("game.carwrecked.continue", nullptr, &m_carWrecked.displayMs);
}

void RaceRules::freeMessageFormats() {
    for (MessageFormat* f : {&m_stuntJump, &m_stuntBonus, &m_stuntMultiplier, &m_totalPoints, &m_lapCompleted,
                             &m_carWrecked, &m_carWreckedContinue}) {
        // Deleting a null text is harmless, so formats that were never found need no test, and
        // clearing the pointer allows a second call.
        delete[] f->text;
        f->text = nullptr;
    }
}

// --- Set-up ------------------------------------------------------------------------------------

void RaceRules::release() {
    if (m_racers) {
        // The stamps hang off the records, so they go first, and the loop needs the racer count,
        // which is why that is zeroed only further down.
        for (uint32_t i = 0; i < m_racerCount; ++i) delete[] m_racers[i].lapStamps;
        delete[] m_racers;
        m_racers = nullptr;
    }
    m_messages.release();
    m_pickedDrivers.clear();
    m_racerCount = 0;
    m_lapCount = 0;
    m_startTime = 0;
}

// Builds a fresh field of racers and drops the old one, along with the track pointer, so
// setTrackData has to be called again afterwards. On failure nothing is kept and the racer count
// is 0.
bool RaceRules::setupRacers(int32_t racers, int32_t laps) {
    m_trackData = nullptr;
    release();
    if (racers < 1 || racers > kMaxRacers || laps < 1) {
        // The records, driver slots and position tables hold kMaxRacers racers, the stamps a lap.
        gameTrace("A race of %d racers and %d laps is held to 1..%d racers and at least 1 lap", racers, laps,
                  kMaxRacers);
        // Out-of-range requests are pulled to the nearest limit and the race goes on: 0 racers
        // become 1 and 0 laps become 1.
        racers = racers < 1 ? 1 : (racers > kMaxRacers ? kMaxRacers : racers);
        laps = laps < 1 ? 1 : laps;
    }
    // The trailing parentheses zero the records, so every lapStamps pointer starts null and
    // release can run after a failure partway through the loop below.
    m_racers = new (std::nothrow) RacerRecord[racers]();
    bool ok = m_racers != nullptr;
    if (ok)
        m_racerCount = static_cast<uint32_t>(racers);
    for (int32_t i = 0; ok && i < racers; ++i) {
        RacerRecord& r = m_racers[i];
        // One stamp more than laps: entry 0 is the start and entry n the end of lap n, so a race
        // of 3 laps holds 4 stamps.
        r.lapStamps = new (std::nothrow) int32_t[laps + 1]();
        ok = r.lapStamps != nullptr;
        // The start stamp counts from the beginning, so this number is also the lap the racer is
        // on.
        r.lapStampCount = 1;
        // Racers start in index order, racer 0 in position 1. Positions must stay a permutation of
        // 1 to the racer count, because updatePosition finds a rival by its position.
        r.position = static_cast<uint32_t>(i + 1);
        r.stuntMultiplier = 1;
    }
    ok = ok && m_messages.allocate() && m_pickedDrivers.allocate(kPickedCapacity);
    if (!ok) {
        release();
        return false;
    }
    m_lapCount = static_cast<uint32_t>(laps);
    readPositionTables();
    // Pack id 0 means no track is chosen, and that is what the track getters test; setTrack has to
    // follow before they give values.
    m_trackPackId = 0;
    m_trackIndex = 255;
    for (int32_t& place : m_recordPlaces) place = -1;
    return true;
}

void RaceRules::readPositionTables() {
    // Clearing every place first makes places beyond the current field worth 0, and leaves no
    // values from an earlier, larger field.
    for (int32_t n = 0; n < kMaxRacers; ++n) {
        m_positionMultipliers[n] = 0;
        m_finishPoints[n] = 0;
    }
    if (!m_settings)
        return;
    const int32_t m = static_cast<int32_t>(m_racerCount);
    char key[kKeyBytes];
    // The settings are keyed by place and field size: in a field of 4, the second place reads
    // "game.position.multiplier.2.of.4" into entry 1.
    for (int32_t n = 1; n <= m; ++n) {
        tscSnprintf(key, kKeyBytes, "game.position.multiplier.%d.of.%d", n, m);
        m_positionMultipliers[n - 1] = m_settings->getInt(key);
        tscSnprintf(key, kKeyBytes, "game.finish.points.%d.of.%d", n, m);
        m_finishPoints[n - 1] = m_settings->getInt(key);
    }
    // A racer alone without a multiplier of its own borrows the one for leading a field of two.
    if (m == 1 && m_positionMultipliers[0] == 0)
        m_positionMultipliers[0] = m_settings->getInt("game.position.multiplier.1.of.2");
}

int32_t RaceRules::getPositionMultiplier(uint32_t position) const {
    return position >= 1 && position <= kMaxRacers ? m_positionMultipliers[position - 1] : 0;
}

int32_t RaceRules::getFinishPoints(uint32_t position) const {
    return position >= 1 && position <= kMaxRacers ? m_finishPoints[position - 1] : 0;
}

void RaceRules::setTrackData(TrackData* trackData) {
    // The pointer is stored before the start actions run, so whatever they ask of the race already
    // finds the track.
    m_trackData = trackData;
    if (trackData)
        trackData->runStartActions();
}

void RaceRules::armStartLight() {
    StartLightNode* light = m_trackData ? m_trackData->getStartLight() : nullptr;
    if (!light)
        return;
    const int32_t delay = m_settings ? m_settings->getInt("race.start.delay") : 0;
    // The delay counts from now to the race start, not to the first lamp. If the lamps need longer
    // than that, the start light puts the start later.
    light->arm(m_graph->getTime() + delay);
}

void RaceRules::startClock(int32_t time) {
    m_startTime = time;
    // Stamp 0 gets the start time for every racer, so the first lap is measured from the start. A
    // start time of 0 reads as not started in the lap and time methods.
    for (uint32_t i = 0; i < m_racerCount; ++i) m_racers[i].lapStamps[0] = time;
    if (!m_trackData)
        return;
    for (int32_t i = 0; i < TrackData::kMaxCars; ++i) {
        if (Car* car = m_trackData->getCar(i))
            car->onRaceStart();
    }
}

// Ends a racer's race without a finish stamp or finish points. The finished flag makes
// lapCompleted ignore the racer from here on. The index is not checked, so the racer must exist.
void RaceRules::wreckCar(int32_t racer) {
    RacerRecord& r = m_racers[racer];
    r.finished = 1;
    r.wrecked = 1;
    if (Car* car = getCar(racer))
        car->switchToAutopilot();
    // The texts are for the player alone; computer cars wreck without a message.
    if (racer != 0)
        return;
    if (m_carWrecked.text)
        showMessage(RACE_MESSAGE_WRECKED, m_carWrecked.displayMs, m_carWrecked.text);
    if (m_carWreckedContinue.text)
        showMessage(RACE_MESSAGE_WRECKED_CONTINUE, m_carWrecked.displayMs, m_carWreckedContinue.text);
}

bool RaceRules::end() {
    const RacerRecord& player = m_racers[0];
    m_playerWon = player.finished && player.position == 1 && !player.wrecked ? 1 : 0;
    return m_playerWon != 0;
}

// --- Laps and times ----------------------------------------------------------------------------

void RaceRules::lapCompleted(int32_t time, int32_t racer) {
    RacerRecord& r = m_racers[racer];
    // Finished racers must stop here: the final stamp fills the last entry of the array, so one
    // more lap would write past it.
    if (m_startTime == 0 || r.finished)
        return;
    // In a race of 3 laps the count goes from 1 to 2, 3 and 4, and the third lap writes entry 3.
    // The stamp has to be stored before the last lap time is asked for.
    ++r.lapStampCount;
    r.lapStamps[r.lapStampCount - 1] = time;
    const uint32_t lapTime = getLastLapTime(racer);
    // A best time of 0 means no lap so far, so the first lap is taken as it is.
    if (r.bestLapTime == 0 || lapTime < r.bestLapTime)
        r.bestLapTime = lapTime;
    // Having more stamps than laps means the last lap is done. The finish returns before the lap
    // text, so that text appears only for the laps before it.
    if (r.lapStampCount > m_lapCount) {
        finishRacer(racer);
        return;
    }
    if (racer == 0) {
        char timeText[16];
        formatRaceTime(lapTime, timeText, sizeof timeText);
        showFormatted(m_lapCompleted, m_lapCompleted.displayMs, static_cast<int32_t>(r.lapStampCount - 1),
                      static_cast<int32_t>(m_lapCount), timeText);
    }
}

void RaceRules::finishRacer(int32_t racer) {
    RacerRecord& r = m_racers[racer];
    r.finished = 1;
    if (Car* car = getCar(racer))
        car->switchToAutopilot();
    // Adding as unsigned lets an overflow wrap instead of being undefined.
    r.totalPoints = static_cast<int32_t>(static_cast<uint32_t>(r.totalPoints) +
                                         static_cast<uint32_t>(getFinishPoints(r.position)));
    if (racer != 0)
        return;
    // Both lookups depend on earlier steps: lapCompleted has already updated the best lap, and the
    // finished flag set above is what makes getFinishTime return a time.
    m_recordPlaces[RECORD_BEST_LAP] = findRecordPlace(RECORD_BEST_LAP, r.bestLapTime);
    if (!r.wrecked)
        m_recordPlaces[RECORD_RACE_TIME] = findRecordPlace(RECORD_RACE_TIME, getFinishTime(0));
}

int32_t RaceRules::getCurrentLap(int32_t racer) const {
    const int32_t count = getLapStampCount(racer);
    const int32_t laps = getLapCount();
    // The stamp count equals the running lap, so no stamps give lap 1, and the extra stamp at the
    // finish is held to the last lap: 4 stamps in a race of 3 laps give 3.
    return count < 1 ? 1 : (count > laps ? laps : count);
}

// Laps count from 1, and a lap not yet completed gives 0. With stamps 5000 and 47000, lap 1 took
// 42000 ms.
uint32_t RaceRules::getLapTime(int32_t racer, int32_t lap) const {
    const RacerRecord& r = m_racers[racer];
    if (lap <= 0 || static_cast<uint32_t>(lap) >= r.lapStampCount)
        return 0;
    return static_cast<uint32_t>(r.lapStamps[lap]) - static_cast<uint32_t>(r.lapStamps[lap - 1]);
}

uint32_t RaceRules::getLastLapTime(int32_t racer) const {
    // The stamp count less one is the last completed lap; during the first lap that is 0, for
    // which getLapTime returns 0.
    return getLapTime(racer, getLapStampCount(racer) - 1);
}

uint32_t RaceRules::getFinishTime(int32_t racer) const {
    const RacerRecord& r = m_racers[racer];
    // A wreck finishes without the last stamp: no race time then.
    if (!r.finished || r.lapStampCount <= m_lapCount)
        return 0;
    return static_cast<uint32_t>(r.lapStamps[m_lapCount]) - static_cast<uint32_t>(m_startTime);
}

uint32_t RaceRules::getCurrentLapTime(int32_t now, int32_t racer) const {
    const RacerRecord& r = m_racers[racer];
    if (m_startTime == 0)
        return 0;
    // A finished racer's display stands still on the last completed lap instead of running on.
    if (r.finished)
        return getLastLapTime(racer);
    return static_cast<uint32_t>(now) - static_cast<uint32_t>(r.lapStamps[r.lapStampCount - 1]);
}

uint32_t RaceRules::getElapsedTime(int32_t now, int32_t racer) const {
    if (m_startTime == 0)
        return 0;
    if (m_racers[racer].finished)
        return getFinishTime(racer);
    return static_cast<uint32_t>(now) - static_cast<uint32_t>(m_startTime);
}

void formatRaceTime(uint32_t ms, char* buffer, int32_t size) {
    // 83456 ms gives 1 minute, 23 seconds and 45 hundredths, written as "01:23:45"; the last digit
    // of the milliseconds is dropped, not rounded.
    tscSnprintf(buffer, size, "%.2d:%.2d:%.2d", static_cast<int32_t>(ms / 60000 % 99),
                static_cast<int32_t>(ms / 1000 % 60), static_cast<int32_t>(ms / 10 % 100));
}

// --- Positions and checkpoints -----------------------------------------------------------------

int32_t RaceRules::getNextCheckpoint(int32_t racer) const {
    const int32_t next = m_racers[racer].checkpointProgress + 1;
    const int32_t groups = m_trackData ? m_trackData->getCheckpointGroupCount() : 0;
    // The group after the last is the first again: with 8 groups and progress 7, the next is 0.
    return next == groups ? 0 : next;
}

void RaceRules::setCheckpoint(int32_t racer, int32_t checkpoint) {
    // Progress is stored in 16 bits, the same width it gets in the key that updatePosition
    // compares, and the position is brought up to date at once.
    m_racers[racer].checkpointProgress = static_cast<int16_t>(checkpoint);
    updatePosition(racer);
}

int32_t RaceRules::findRacerAtPosition(uint32_t position) const {
    for (uint32_t i = 0; i < m_racerCount; ++i) {
        if (m_racers[i].position == position)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void RaceRules::updatePosition(int32_t racer) {
    // Laps first, then checkpoints: the progress key of a racer.
    auto key = [this](int32_t i) {
        // The lap sits above the 16 checkpoint bits, so 2 stamps with checkpoint 3 (131075) beat 1
        // stamp with checkpoint 9 (65545). The cast keeps a negative checkpoint from spilling into
        // the lap bits.
        return (m_racers[i].lapStampCount << 16) | static_cast<uint16_t>(m_racers[i].checkpointProgress);
    };
    RacerRecord& r = m_racers[racer];
    // Climbs one place per pass until the racer ahead is level, further on or finished. Ties leave
    // the order as it is, and a finished racer cannot lose its place here.
    while (r.position > 1) {
        const int32_t ahead = findRacerAtPosition(r.position - 1);
        if (ahead < 0 || m_racers[ahead].finished || key(racer) <= key(ahead))
            return;
        // The two changes are one swap and belong together; otherwise two racers would share a
        // position and findRacerAtPosition would return the lower index.
        --r.position;
        ++m_racers[ahead].position;
    }
}

// --- Drivers -----------------------------------------------------------------------------------

void RaceRules::setRacerDriver(int32_t racer, DriverSettings* driver) {
    // The limit is the table size, not the current racer count, and release does not touch this
    // table, so drivers outlast a new set-up of the racers.
    if (racer >= 0 && racer < kMaxRacers)
        m_drivers[racer] = driver;
}

DriverSettings* RaceRules::getRacerDriver(int32_t racer) const {
    return racer >= 0 && racer < kMaxRacers ? m_drivers[racer] : nullptr;
}

TScFixed RaceRules::getRacerSkill(int32_t racer) const {
    const DriverSettings* d = getRacerDriver(racer);
    return TScFixed::fromRaw(d ? d->skill : 0);
}

TScFixed RaceRules::getRacerAccuracy(int32_t racer) const {
    const DriverSettings* d = getRacerDriver(racer);
    return TScFixed::fromRaw(d ? d->accuracy : 0);
}

TScFixed RaceRules::getRacerNitroHappiness(int32_t racer) const {
    const DriverSettings* d = getRacerDriver(racer);
    return TScFixed::fromRaw(d ? d->nitroHappiness : 0);
}

TScFixed RaceRules::getRacerAggression(int32_t racer) const {
    const DriverSettings* d = getRacerDriver(racer);
    return TScFixed::fromRaw(d ? d->aggression : 0);
}

void RaceRules::setDifficulty(uint8_t difficulty) {
    m_difficulty = difficulty;
    // Forgetting the earlier picks first makes the whole list available again. Racer 0, the
    // player, keeps its driver. The loop runs over the current field, so setupRacers must come
    // before this call, and a racer for whom no driver is found gets null.
    clearPickedDrivers();
    for (uint32_t racer = 1; racer < m_racerCount; ++racer) m_drivers[racer] = pickRandomDriver(difficulty);
}

const char* RaceRules::getDifficultyText() const {
    static const char* const kKeys[] = {"m.easy", "m.normal", "m.hard"};
    GameData* data = getGameData();
    // The test also guards the table index: the value is unsigned, so only the upper end needs
    // checking.
    if (!data || m_difficulty > DIFFICULTY_HARD)
        return nullptr;
    return data->getContentRegistry()->getText(kKeys[m_difficulty]);
}

DriverSettings* RaceRules::pickRandomDriver(int32_t difficulty) {
    GameData* data = getGameData();
    ContentPack* pack = data ? data->getCurrentPack() : nullptr;
    // The pack's own list: another pack's data may stand on the settings stack too.
    const GameResourceDatabase* packData = pack ? pack->getResource() : nullptr;
    const char* list = packData ? packData->getString(driverListKey(difficulty)) : nullptr;
    // No numbers to draw from: nothing to draw.
    if (isBlank(list))
        return nullptr;
    const OpponentRoster* roster = data->getOpponentRoster();
    // Draws are random and may hit drivers already picked, so the number of tries is bounded; a
    // list with fewer drivers than opponents would otherwise never let the loop end.
    for (int32_t draw = 0; draw < kMaxDriverDraws; ++draw) {
        // The list's numbers start at 1 and the roster at 0. A number without a driver simply uses
        // up one try.
        DriverSettings* driver = roster->getDriver(pickFromList(list, data->getRandom()) - 1);
        // The list stores pointers as its elements, so it is searched and extended through the
        // address of the pointer. This keeps one driver from being drawn for two cars.
        if (driver && m_pickedDrivers.find(&driver) < 0) {
            m_pickedDrivers.add(&driver);
            return driver;
        }
    }
    return nullptr;
}

// --- Track -------------------------------------------------------------------------------------

void RaceRules::setTrack(uint16_t packId, uint8_t trackIndex) {
    m_trackPackId = packId;
    m_trackIndex = trackIndex;
}

// The format must hold exactly one unsigned conversion, which receives the track number counted
// from 1: track index 0 turns "track.%u.gravity" into "track.1.gravity". The lookup goes to the
// track's own pack rather than the settings stack, and gives null when no track is set or its pack
// is not found.
const char* RaceRules::getTrackKey(const char* format) const {
    GameData* data = getGameData();
    ContentPack* pack =
        m_trackPackId != 0 && data ? data->getContentRegistry()->getPack(m_trackPackId) : nullptr;
    if (!pack)
        return nullptr;
    char key[kKeyBytes];
    tscSnprintf(key, kKeyBytes, format, static_cast<uint32_t>(m_trackIndex) + 1);
    GameResourceDatabase* database = pack->getResource();
    return database ? database->getString(key) : nullptr;
}

TScFixed RaceRules::getTrackFixed(const char* format) const {
    const char* text = getTrackKey(format);
    // A missing key gives 0, so callers cannot tell it from a value of 0 in the data.
    return text ? TScFixed(tscParseFloat(text)) : TScFixed::fromRaw(0);
}

int32_t RaceRules::getTrackInt(const char* format) const {
    return tscParseInt(getTrackKey(format));
}

bool RaceRules::getGradientSky(GradientSky& out) const {
    // The output is filled before the first return, so the caller has defined values even when the
    // answer is false.
    out = GradientSky{0, 0, 0, 0, TScFixed(1.4f), TScFixed::fromRaw(0), TScFixed::fromRaw(0)};
    if (m_trackPackId == 0 || getTrackInt("track.%u.gradient.skybox.enabled") == 0)
        return false;
    out.sky = static_cast<uint32_t>(getTrackInt("track.%u.gradient.sky"));
    out.horizon = static_cast<uint32_t>(getTrackInt("track.%u.gradient.horizon"));
    out.ground = static_cast<uint32_t>(getTrackInt("track.%u.gradient.ground"));
    out.corners = static_cast<uint32_t>(getTrackInt("track.%u.gradient.corners"));
    out.shadeHeight = getTrackFixed("track.%u.gradient.shade.height");
    out.horizonPosition = getTrackFixed("track.%u.gradient.horizon.pos");
    out.radius = getTrackFixed("track.%u.gradient.radius");
    return true;
}

bool RaceRules::getPhysicsParams(TrackPhysics& out) const {
    // Without a track the output is left untouched, so the caller's own values stand. With one,
    // every field listed here is overwritten, and keys that are missing become 0.
    if (m_trackPackId == 0)
        return false;
    out.gravity = getTrackFixed("track.%u.gravity");
    out.linearDamping = getTrackFixed("track.%u.linear.damping");
    out.angularDamping = getTrackFixed("track.%u.angular.damping");
    out.carRestitution = getTrackFixed("track.%u.restitution.coefficient.car.to.car");
    out.restitution = getTrackFixed("track.%u.restitution.coefficient");
    out.slidingFriction = getTrackFixed("track.%u.sliding.friction");
    out.staticFriction = getTrackFixed("track.%u.static.friction");
    return true;
}

void RaceRules::getLodLimits(TScFixed& perspective, TScFixed& texturing) const {
    // Track segments ask for these limits in their init, so setTrack has to run before the level's
    // segments are created; without a track both limits are 0.
    perspective = getTrackFixed("track.%u.perspective.lod.limit");
    texturing = getTrackFixed("track.%u.texturing.lod.limit");
}

// --- Timed messages ----------------------------------------------------------------------------

void RaceRules::showMessage(int32_t kind, int32_t displayMs, const char* text) {
    // The expiry is a moment on the engine tick, not on the scene time that laps use, and
    // getMessage compares it with the same clock. A text shown at tick 10000 for 2000 ms is
    // readable until just before 12000.
    m_messages.show(kind, static_cast<uint32_t>(TScCore::getTick()) + static_cast<uint32_t>(displayMs), text);
}

const char* RaceRules::getMessage(int32_t slot) {
    // Reading is not passive: an expired slot is emptied and the texts behind it move up, so a
    // caller going through the slots can see them shift between calls.
    return m_messages.get(slot, static_cast<uint32_t>(TScCore::getTick()));
}
