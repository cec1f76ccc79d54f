#pragma once
// The one line a race leaves on the standard output when its screen ends it, read by end-to-end
// runs and by whoever watches the game's console: the race type, the track, and per racer its
// position, race time and best lap (ms, 0 none), points and whether it was wrecked, e.g.
//   race type=0 track=harbour racers=2 r0=1,192400,62100,300,0 r1=2,0,64000,100,1

#include <cstdint>

class RaceRules;

// Writes the line (with its newline) into `out`, cut to `size`; returns the whole line's length
// without the terminator, also when it was cut.
int32_t formatRaceResultLine(const RaceRules& race, char* out, int32_t size);

// The line a race leaves when its start time is set, in simulation ms, so that two devices can be
// seen to start together, e.g.
//   race start type=3 track=canyon time=18240
// Written and returned like the result line.
int32_t formatRaceStartLine(const RaceRules& race, int32_t startTime, char* out, int32_t size);
