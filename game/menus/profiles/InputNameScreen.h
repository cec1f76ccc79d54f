#pragma once
// The name entry of the first profile (state 3), a renamed profile (50) and a new profile (51),
// layout "menu.inputname": a text field "name" fed by the on-screen keyboard, "ok" and "cancel".
// Confirming ("ok", or a carriage return typed into the field) names the current profile, making
// profile 0 current and in use when there is none (so its drivers load like a selected
// profile's); an empty name becomes the default name. "cancel" and back go to the back state.

#include <cstdint>

#include "game/app/screens/MenuScreen.h"

class InputNameScreen : public MenuScreen {
public:
    static InputNameScreen* create(TScGraphicsDevice* device, TSeGraph* graph);

    void enter() override;
    void leave() override;
    void back(TSeGuiComponent* widget, int32_t key) override;
    void onAction(TSeGuiComponent* widget) override;
    void onChar(TSeGuiComponent* widget, int32_t ch) override;
    using MenuScreen::onChar;

    void confirm();

private:
    InputNameScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}
};
