#pragma once
// The confirmation of a profile's deletion (state 49, layout "menu.deleteprofile"): the label
// "name" shows the current profile's name; "delete" resets that profile and leaves the game
// without a current one; "delete", "cancel" and back all return to the next state.

#include <cstdint>

#include "game/app/screens/MenuScreen.h"

class DeleteProfileScreen : public MenuScreen {
public:
    static DeleteProfileScreen* create(TScGraphicsDevice* device, TSeGraph* graph);

    void enter() override;
    void leave() override;
    void back(TSeGuiComponent* widget, int32_t key) override;
    void onAction(TSeGuiComponent* widget) override;

private:
    DeleteProfileScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}
};
