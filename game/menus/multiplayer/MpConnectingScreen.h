#pragma once
// The waiting page of the lobby (layout "menu.multiplayer.connecting"): joining a host (state 67),
// hosting (68) or waiting for the race to start (70). The race moves on by itself once the
// network step is done; "cancel" and back give up and return to the main menu.

#include <cstdint>

#include "game/app/screens/MenuScreen.h"
#include "game/menus/multiplayer/MpScreenSupport.h"

class MpConnectingScreen : public MenuScreen {
public:
    static MpConnectingScreen* create(TScGraphicsDevice* device, TSeGraph* graph);

    // "title" shows "title.text.conn" while joining and "title.text.wait" while hosting or waiting.
    void enter() override;
    void leave() override;
    // The session's host start when it is due.
    void update() override;
    void paint() override;
    void back(TSeGuiComponent* widget, int32_t key) override;
    void onAction(TSeGuiComponent* widget) override;

private:
    MpConnectingScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}
    // The localised text the layout names under the key; null when the key is absent.
    const char* layoutText(const char* key) const;

    ActivityBar m_bar;
};
