#pragma once
// The main menu (state 4, layout "menu.main"): the hub from which the quick race, the
// championship, the information screens and the quit credits are reached. It chooses the
// championship (content pack) the championship bar opens, and when nobody has touched the game
// for "demomode.delay" milliseconds (60 s when that is missing or below 1) it sets up a demo race
// of two computer drivers. Widget activations, pointer events and engine-key presses restart the
// idle time; key releases do not.

#include <cstdint>

#include "game/app/screens/MenuScreen.h"

class MainMenuScreen : public MenuScreen {
public:
    static constexpr int32_t kDefaultDemoDelay = 60000;

    static MainMenuScreen* create(TScGraphicsDevice* device, TSeGraph* graph);

    void enter() override;
    void leave() override;
    // After the base update: the demo once the idle time has run out.
    void update() override;
    void paint() override;
    // Focuses "quit" when the layout has one, else leaves for the quit credits at once.
    void back(TSeGuiComponent* widget, int32_t key) override;

    void onAction(TSeGuiComponent* widget) override;
    void onPointerDown(TSeGuiComponent* widget, int32_t x, int32_t y) override;
    void onPointerUp(TSeGuiComponent* widget, int32_t x, int32_t y) override;
    void onPointerMove(TSeGuiComponent* widget, int32_t x, int32_t y) override;
    // Left and right on "championship" change the championship.
    void onControlKeyDown(TSeGuiComponent* widget, int32_t code) override;
    using MenuScreen::onControlKeyDown;
    using MenuScreen::onPointerDown;
    using MenuScreen::onPointerMove;
    using MenuScreen::onPointerUp;

    // A single race of two racers and three laps with the profile's quick-race car, track and
    // difficulty, then the quick race menu.
    void prepareQuickRace();
    // The profile's championship pack moves by `step` through the championship packs; the label
    // "championshipname" names it and the roster takes its drivers. Nothing without a
    // championship pack or a profile.
    void changeChampionship(int32_t step);
    // The demo race: a random difficulty for both computer drivers, a random track of the
    // profile's pack, only the packs it uses loaded, then the demo's loading state. Without a race
    // mode or a track nothing starts and the idle time begins again.
    void startDemo();

    uint32_t getLastInputTime() const { return m_lastInput; }
    int32_t getDemoDelay() const { return m_demoDelay; }

private:
    MainMenuScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}
    void touched();

    uint32_t m_lastInput = 0;
    int32_t m_demoDelay = kDefaultDemoDelay;
};
