#pragma once
// The notice that the peer is gone (states 69, lost in the lobby, and 76, the race aborted;
// layout "menu.multiplayer.lostconn"): "back" and back return to the main menu.

#include <cstdint>

#include "game/app/screens/MenuScreen.h"

class MpLostConnectionScreen : public MenuScreen {
public:
    static MpLostConnectionScreen* create(TScGraphicsDevice* device, TSeGraph* graph);

    void enter() override;
    void leave() override;
    void back(TSeGuiComponent* widget, int32_t key) override;
    void onAction(TSeGuiComponent* widget) override;

private:
    MpLostConnectionScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}
};
