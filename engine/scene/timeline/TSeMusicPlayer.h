#pragma once
// What a scene timeline plays music through: a track by number, and stop. The owner of the
// timeline supplies one (an XM player behind TSeXmMusicPlayer, or the game's own music system) and
// keeps it; the timeline never owns it.

#include <cstdint>

class TSeMusicPlayer {
public:
    virtual ~TSeMusicPlayer() {}
    // Track 0-255.
    virtual void play(int32_t track) = 0;
    virtual void stop() = 0;
};
