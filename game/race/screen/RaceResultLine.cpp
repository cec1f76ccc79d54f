/*
 * Formats a race as one line of key=value text in the caller's buffer, either at the start or with
 * a group of results for each racer, and returns the length without the terminator.
 */
#include "game/race/screen/RaceResultLine.h"

#include "engine/core/text/TScPrintf.h"
#include "game/race/rules/RaceRules.h"
#include "game/race/track/TrackData.h"

namespace {

const char* trackName(const RaceRules& race) {
    const TrackData* track = race.getTrackData();
    const char* name = track ? track->getTrackName() : "";
    // A null track and an empty name both become a dash, so the track field always has a value.
    return name[0] ? name : "-";
}

}  // namespace

int32_t formatRaceResultLine(const RaceRules& race, char* out, int32_t size) {
    if (!out || size <= 0)
        return 0;
    const uint32_t racers = race.getRacerCount();
    // The formatter counts the terminator too.
    int32_t length = tscSnprintf(out, size, "race type=%d track=%s racers=%u",
                                 static_cast<int32_t>(race.getRaceType()), trackName(race), racers) -
                     1;
    for (uint32_t i = 0; i < racers; ++i) {
        const int32_t racer = static_cast<int32_t>(i);
        const RacerRecord& r = race.getRacer(racer);
        // Keeps the write position inside the buffer once length has outgrown it: with size 64 and
        // length 70, used is 63, leaving one byte.
        const int32_t used = length < size ? length : size - 1;
        length += tscSnprintf(out + used, size - used, " r%d=%u,%u,%u,%d,%d", racer, r.position,
                              race.getFinishTime(racer), race.getBestLapTime(racer), r.totalPoints,
                              race.isRacerWrecked(racer) ? 1 : 0) -
                  1;
    }
    const int32_t used = length < size ? length : size - 1;
    length += tscSnprintf(out + used, size - used, "\n") - 1;
    // Not clamped as used is, so compare it with size before indexing out.
    return length;
}

int32_t formatRaceStartLine(const RaceRules& race, int32_t startTime, char* out, int32_t size) {
    if (!out || size <= 0)
        return 0;
    return tscSnprintf(out, size, "race start type=%d track=%s time=%d\n",
                       static_cast<int32_t>(race.getRaceType()), trackName(race), startTime) -
           1;
}
