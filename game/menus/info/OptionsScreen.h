#pragma once
// The options (state 82, layout "menu.options"): the effects and music volumes and switches, the
// language, and the ways to the options credits (state 83) and to the profiles (state 48). Every
// change goes at once to the sound manager and into the save data (which the game writes when
// it ends). A language change shows one darkened frame first, since reloading every text table
// takes a while: requested, darkened at the next paint, changed at the next update. Widgets the
// layout disables are drawn faded with the "background" picture.

#include <cstdint>

#include "game/app/screens/MenuScreen.h"

class OptionsScreen : public MenuScreen {
public:
    // 0.125 in 16.16: one volume key step.
    static constexpr int32_t kVolumeStep = 8192;
    static constexpr int32_t kFullVolume = 0x10000;

    enum LanguagePhase : int32_t {
        LANGUAGE_IDLE = 0,
        LANGUAGE_DARKENED = 1,
        LANGUAGE_REQUESTED = 2,
    };

    static OptionsScreen* create(TScGraphicsDevice* device, TSeGraph* graph);

    // The sliders, check boxes and language name show the saved options.
    void enter() override;
    void leave() override;
    // After the base update: a darkened language change is carried out.
    void update() override;
    // The widgets, the disabled ones faded, then the darkening of a requested language change.
    void paint() override;
    void back(TSeGuiComponent* widget, int32_t key) override;

    void onAction(TSeGuiComponent* widget) override;
    // The released volume slider applies its value.
    void onPointerUp(TSeGuiComponent* widget, int32_t x, int32_t y) override;
    // Left and right on "fxbut" and "musicbut" step their volume, on "language" the language.
    void onControlKeyDown(TSeGuiComponent* widget, int32_t code) override;
    using MenuScreen::onControlKeyDown;
    using MenuScreen::onPointerUp;

    // The sliders' volumes, and each switch that is 0 or 1 (-1 keeps it), to the sound manager
    // and the save data; then the select sound.
    void apply(int32_t music, int32_t effects);
    // Moves the named volume slider by `step` (16.16), kept within 0 .. 1.0, and applies.
    void stepVolume(const char* slider, int32_t step);
    // A language change by -1 or +1, carried out over the next paint and update.
    void requestLanguageStep(int32_t step);
    int32_t getLanguagePhase() const { return m_languagePhase; }

private:
    OptionsScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}
    // The button inverts its check box and applies the switch the box showed before: a ticked
    // box meant "off", so the switch is now on.
    void toggleSwitch(const char* checkBox, bool music);
    void changeLanguage();
    void showLanguageName();

    int32_t m_languagePhase = LANGUAGE_IDLE;
    int32_t m_languageStep = 0;
};
