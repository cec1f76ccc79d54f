#pragma once
// One numbered sound set of a TSeSoundSetManager: an XM music file and the WAV sounds, each with
// its loop settings, effect-channel slot and priority. Owned by the manager.

#include <cstdint>

struct TSeSoundSetSound {
    char* fileName;  // new[] text, null when the key is absent
    bool looping;
    int32_t loopStart;
    int32_t loopEnd;  // 0: the sample's length
    int32_t channel;  // effect-channel slot, -1 when the settings named none that exists
    uint16_t priority;
};

struct TSeSoundSet {
    char* musicFileName;  // new[] text, null for none
    int32_t soundCount;
    TSeSoundSetSound* sounds;  // owned
};
