/*
 * "ok" and a carriage return in the text field both end in confirm(), which finds or makes a
 * profile to name, reads the field and asks for the next state. Nothing is written to a profile
 * before that, so "cancel" and back leave its name as it was.
 */
#include "game/menus/profiles/InputNameScreen.h"

#include <new>

#include "engine/gui/widgets/TSeGuiTextField.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ResourceStack.h"
#include "game/menus/common/MenuWidgets.h"

namespace {
constexpr int32_t kCarriageReturn = 13;
}  // namespace

InputNameScreen* InputNameScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    InputNameScreen* screen = new (std::nothrow) InputNameScreen(device, graph);
    // A screen whose init() fails is deleted here, so the caller gets either a ready screen or
    // null.
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

void InputNameScreen::enter() {
    GameData* data = getGameData();
    loadLayout(data ? data->getResourceStack()->getString("menu.inputname") : nullptr);
    MenuScreen::enter();
}

void InputNameScreen::leave() {
    // The reverse of enter(): the layout is there for both base calls.
    MenuScreen::leave();
    freeLayout();
}

void InputNameScreen::back(TSeGuiComponent*, int32_t) {
    requestMenuState(*this, getBackState());
}

void InputNameScreen::onAction(TSeGuiComponent* widget) {
    if (isWidgetNamed(widget, "ok"))
        confirm();
    else if (isWidgetNamed(widget, "cancel"))
        back(widget, 0);
    else
        MenuScreen::onAction(widget);
}

void InputNameScreen::onChar(TSeGuiComponent* widget, int32_t ch) {
    if (ch == kCarriageReturn && isWidgetNamed(widget, "name"))
        confirm();
}

void InputNameScreen::confirm() {
    GameData* data = getGameData();
    if (!data)
        return;
    PersistentData* save = data->getSaveData();
    if (!data->getCurrentProfile()) {
        // Selected like any slot, so that the roster takes the profile's drivers.
        save->selectProfile(0);
        if (Profile* first = save->getProfile(0))
            first->setInUse();
    }
    // Asked for again, since the block above may just have made profile 0 current.
    Profile* profile = data->getCurrentProfile();
    if (!profile)
        return;
    const TSeGuiTextField* field = menuTextField(*this, "name");
    const char* name = field ? field->getText() : nullptr;
    if (!name || !*name) {
        // An empty field takes the registry's text; if that is missing too, the key itself becomes
        // the name.
        const char* fallback = data->getContentRegistry()->getText("m.defaultname");
        name = fallback ? fallback : "m.defaultname";
    }
    profile->setName(name);
    requestMenuState(*this, getNextState());
}
