#pragma once
// The screen of the blank state, shown between two screens while a delayed state request runs
// out: it only clears the display to black. It loads no layout and has no widgets, so it ignores
// every key and pointer event.

#include "game/app/screens/MenuScreen.h"

class BlankScreen : public MenuScreen {
public:
    // Null when memory runs out or the screen cannot be set up on the device.
    static BlankScreen* create(TScGraphicsDevice* device, TSeGraph* graph);

    void enter() override {}
    void leave() override {}
    void update() override {}
    // Black, depth 1.0, colour and depth cleared.
    void paint() override;

private:
    BlankScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}
};
