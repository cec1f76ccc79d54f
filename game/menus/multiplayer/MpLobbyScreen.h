#pragma once
// The two lobbies of a two-device race: the client's (state 62, layout "menu.multiplayer.client")
// chooses a car and shows the track the host chose; the host's (state 63, layout
// "menu.multiplayer.host") chooses car and track, and every track change reaches the client.
// Cars and tracks come from the packs both devices share. "start" (not within a second of
// entering) moves on to the wait for the race and sends the car choice; "back" leaves the race.

#include <cstdint>

#include "game/app/screens/MenuScreen.h"

class ContentList;

class MpLobbyScreen : public MenuScreen {
public:
    static constexpr int32_t kStartLockMs = 1000;

    static MpLobbyScreen* create(TScGraphicsDevice* device, TSeGraph* graph, bool host);

    void enter() override;
    void leave() override;
    // The client follows the host's track choice.
    void update() override;
    void back(TSeGuiComponent* widget, int32_t key) override;
    void onAction(TSeGuiComponent* widget) override;
    void onControlKeyDown(TSeGuiComponent* widget, int32_t code) override;
    using MenuScreen::onControlKeyDown;

    // Each steps by `step` (0 only shows it) and plays the move sound.
    void changeCar(int32_t step);
    // The host's: the race's track, told to the client.
    void changeTrack(int32_t step);

    bool isHost() const { return m_host; }
    int32_t getCarPosition() const { return m_carPosition; }
    int32_t getTrackPosition() const { return m_trackPosition; }

private:
    MpLobbyScreen(TScGraphicsDevice* device, TSeGraph* graph, bool host)
        : MenuScreen(device, graph), m_host(host) {}
    // The cached content list, or a new one of the shared packs.
    ContentList* sharedContentList() const;
    void showAnnouncedTrack();

    bool m_host;
    ContentList* m_list = nullptr;
    int32_t m_carPosition = 0;
    int32_t m_trackPosition = 0;
    int32_t m_shownPackId = -1;
    int32_t m_shownTrack = -1;
    int32_t m_entryTime = 0;
};
