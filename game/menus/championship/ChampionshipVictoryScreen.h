#pragma once
// The end of a won championship (state 44): the player as stunt champion with the career totals.
// The first key or tap after one that began on this screen clears the pack's championship
// progress, saves and moves on to the victory credits; a release whose press came before the
// screen (the key that ended the last dialogue) is ignored.

#include <cstdint>

#include "engine/core/math/TScRectangle.h"
#include "game/app/screens/MenuScreen.h"

class TScFontPrinter;

class ChampionshipVictoryScreen : public MenuScreen {
public:
    static ChampionshipVictoryScreen* create(TScGraphicsDevice* device, TSeGraph* graph);

    void enter() override;
    void leave() override;
    void paint() override;
    bool onPointerDown(int32_t x, int32_t y) override;
    bool onPointerUp(int32_t x, int32_t y) override;
    bool onControlKeyDown(int32_t code) override;
    bool onControlKeyUp(int32_t code) override;
    using MenuScreen::onControlKeyDown;
    using MenuScreen::onControlKeyUp;
    using MenuScreen::onPointerDown;
    using MenuScreen::onPointerUp;

    bool isInputStarted() const { return m_inputStarted; }

private:
    ChampionshipVictoryScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}
    // The progress of the pack starts anew, the save is written, the credits follow.
    void finish();

    TScRectangle m_namePosition;
    TScRectangle m_championPosition;
    int32_t m_numbersX = 0;
    TScFontPrinter* m_printer = nullptr;
    bool m_inputStarted = false;
};
