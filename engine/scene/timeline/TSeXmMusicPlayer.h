#pragma once
// A timeline music player over an XM player: a track is an order position of the loaded song,
// played on one mixer channel that the first play opens and stop closes. The XM player is the
// caller's and must outlive this object.

#include <cstdint>

#include "engine/scene/timeline/TSeMusicPlayer.h"

class TScXmPlayer;

class TSeXmMusicPlayer : public TSeMusicPlayer {
public:
    explicit TSeXmMusicPlayer(TScXmPlayer* player) : m_player(player) {}
    // Stops the channel it opened.
    ~TSeXmMusicPlayer() override;

    // Positions the song at the order and starts it when it is not playing.
    void play(int32_t track) override;
    void stop() override;
    // The mixer handle of the playing song, 0 when stopped (or without an audio device).
    uint32_t getHandle() const { return m_handle; }

private:
    TSeXmMusicPlayer(const TSeXmMusicPlayer&) = delete;
    TSeXmMusicPlayer& operator=(const TSeXmMusicPlayer&) = delete;

    TScXmPlayer* m_player;
    uint32_t m_handle = 0;
};
