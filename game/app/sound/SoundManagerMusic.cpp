// The music half of SoundManager: one tracker module at a time, played from order positions.
#include <new>

#include "engine/audio/TScAudio.h"
#include "engine/audio/xm/TScXmPlayer.h"
#include "engine/core/io/TScResourceDatabase.h"
#include "engine/core/text/TScString.h"
#include "game/app/GameData.h"
#include "game/app/GameTrace.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/sound/SoundManager.h"

namespace {
// Output flags of the module's resource.
constexpr uint32_t kSixteenBit = 0x200;
constexpr uint32_t kStereo = 0x400;
}  // namespace

// Swaps the loaded module for another one. A failed load leaves no music at all, because the old
// module is already gone by the time the new one is tried.
void SoundManager::loadMusic(const char* name, bool rememberOrder) {
    // Asking for the module that is already loaded changes nothing: it plays on, and the
    // remembered order stays as it was even with rememberOrder set.
    if (m_player && m_musicName && name && tscStrcmp(m_musicName, name) == 0)
        return;
    // The position has to be read before unloadMusic deletes the player that holds it.
    if (rememberOrder && m_player)
        m_rememberedOrder = static_cast<int16_t>(m_player->getOrderPosition());
    unloadMusic();
    const TScMusicResource* music = m_stack && name ? m_stack->getMusic(name) : nullptr;
    if (!music || !music->fileName) {
        gameTrace("No music resource %s", name ? name : "(none)");
        return;
    }
    const uint32_t flags = (music->sixteenBit ? kSixteenBit : 0) | (music->stereo ? kStereo : 0);
    TScXmPlayer* player = new (std::nothrow) TScXmPlayer(music->rate, flags, 0);
    if (!player || !player->init() || !player->load(music->fileName)) {
        gameTrace("Cannot load the music %s (%s)", name, music->fileName);
        delete player;
        return;
    }
    // Volume and priority are applied only where the resource says it has them; otherwise the
    // player keeps its own defaults.
    if (music->present & TScMusicResource::HAS_VOLUME)
        TScAudio::setBufferVolume(player, TScFixed::fromRaw(music->volume));
    if (music->present & TScMusicResource::HAS_PRIORITY)
        TScAudio::setBufferPriority(player, music->priority);
    // The members are set only after a successful load, so the other methods need to test just
    // m_player.
    m_player = player;
    m_musicName = tscStrdup(name);
}

void SoundManager::unloadMusic() {
    // Playback stops first, because the player it uses is deleted next.
    stopMusic();
    delete m_player;
    m_player = nullptr;
    delete[] m_musicName;
    m_musicName = nullptr;
}

void SoundManager::playMusic(int16_t order, int32_t state, int16_t loopStart, int16_t loopEnd) {
    const PersistentData* save = m_gameData ? m_gameData->getSaveData() : nullptr;
    if (!m_player || (save && !save->isMusicEnabled()))
        return;
    // A position of -1 is not stored, so the last real one survives for playNextOrder.
    if (m_player->getOrderPosition() != -1)
        m_rememberedOrder = static_cast<int16_t>(m_player->getOrderPosition());
    stopMusic();
    m_player->setOrderPosition(order);
    m_musicChannel = TScAudio::play(m_player);
    m_musicPlaying = true;
    applyMusicVolume();
    m_musicState = state;
    // A bound of -1 keeps the earlier one; playNextOrder passes -1 twice and so stays within the
    // same loop.
    if (loopStart != -1)
        m_loopStart = loopStart;
    if (loopEnd != -1)
        m_loopEnd = loopEnd;
}

void SoundManager::playNextOrder() {
    playMusic(nextOrder(m_rememberedOrder, m_loopStart, m_loopEnd), m_musicState, -1, -1);
}

int32_t SoundManager::getMusicOrder() const {
    return m_player ? m_player->getOrderPosition() : -1;
}

void SoundManager::applyMusicVolume() {
    // The channel volume is the product of the music setting and the volume the module's resource
    // gave its buffer.
    if (m_player)
        TScAudio::setVolume(m_musicChannel, m_musicVolume * TScAudio::getBufferVolume(m_player));
}
