#pragma once
// What the paged choices (the car and the track choice) share: "previous" and "next" page, "ok"
// and back go on to the next state, and Left and Right page while "ok" has the focus. The screen
// says what a page step does.

#include <cstdint>

#include "engine/core/shell/TScKeys.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "game/app/screens/MenuScreen.h"
#include "game/menus/common/MenuWidgets.h"

template <typename Screen>
class PagedChoiceScreen : public Screen {
public:
    using Screen::Screen;

    void back(TSeGuiComponent*, int32_t) override { requestMenuState(*this, this->getNextState()); }

    void onAction(TSeGuiComponent* widget) override {
        if (this->isWidgetNamed(widget, "previous"))
            page(-1);
        else if (this->isWidgetNamed(widget, "next"))
            page(1);
        else if (this->isWidgetNamed(widget, "ok"))
            requestMenuState(*this, this->getNextState());
        else
            Screen::onAction(widget);
    }

    void onControlKeyDown(TSeGuiComponent* widget, int32_t code) override {
        // Read before the base moves the focus or locks navigation.
        TSeGuiComponent* focused = this->getFocusGroup() ? this->getFocusGroup()->getFocused() : nullptr;
        const bool locked = this->isNavigationLocked();
        Screen::onControlKeyDown(widget, code);
        if (locked || !focused || !this->isWidgetNamed(focused, "ok"))
            return;
        if (code == static_cast<int32_t>(TSC_KEY_LEFT))
            page(-1);
        else if (code == static_cast<int32_t>(TSC_KEY_RIGHT))
            page(1);
    }
    using MenuScreen::onControlKeyDown;

    virtual void page(int32_t step) = 0;
};
