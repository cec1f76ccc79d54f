#pragma once
// The full difficulty choice (state 9, layout "menu.selectdifficulty"): "easy", "normal" and
// "hard" set the race's difficulty and go on to the next state. The button of the race's current
// difficulty holds the focus on entry. Back does nothing: a difficulty must be chosen.

#include "game/app/screens/MenuScreen.h"

class DifficultyScreen : public MenuScreen {
public:
    static DifficultyScreen* create(TScGraphicsDevice* device, TSeGraph* graph);

    void enter() override;
    void leave() override;
    void onAction(TSeGuiComponent* widget) override;

private:
    DifficultyScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}
};
