#pragma once
// The low-battery notice (layout "menu.lowbattery"): a text that wraps inside its label's
// rectangle and an "ok" button; "ok" and back go on to the next state. The label's own text is
// moved into the screen on entry, so the label draws nothing and the screen prints the text
// clipped to the label.

#include "game/app/screens/MenuScreen.h"

class LowBatteryScreen : public MenuScreen {
public:
    static LowBatteryScreen* create(TScGraphicsDevice* device, TSeGraph* graph);
    ~LowBatteryScreen() override;

    void enter() override;
    void leave() override;
    // The widgets, then the notice inside the "text" label's rectangle.
    void paint() override;
    void back(TSeGuiComponent* widget, int32_t key) override;
    void onAction(TSeGuiComponent* widget) override;

    // The notice moved out of the label; null when there is none.
    const char* getNotice() const { return m_notice; }

private:
    LowBatteryScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}

    char* m_notice = nullptr;
};
