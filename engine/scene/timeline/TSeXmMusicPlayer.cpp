/*
 * Turns track numbers into jumps within one XM song played on a single mixer channel.
 */
#include "engine/scene/timeline/TSeXmMusicPlayer.h"

#include "engine/audio/TScAudio.h"
#include "engine/audio/xm/TScXmPlayer.h"

TSeXmMusicPlayer::~TSeXmMusicPlayer() {
    stop();
}

void TSeXmMusicPlayer::play(int32_t track) {
    if (!m_player)
        return;
    m_player->setOrderPosition(track);
    // A handle can outlast its playback, so being nonzero is not enough.
    if (!m_handle || !TScAudio::isPlaying(m_handle))
        m_handle = TScAudio::play(m_player);
}

void TSeXmMusicPlayer::stop() {
    if (m_handle)
        TScAudio::stop(m_handle);
    m_handle = 0;
}
