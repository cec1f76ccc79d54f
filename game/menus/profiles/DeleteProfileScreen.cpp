/*
 * Asks for confirmation before the current profile is erased, showing its name. Confirming resets
 * the profile and deselects it in the save data, while cancelling and back change nothing. All
 * three then go to the same next state.
 */
#include "game/menus/profiles/DeleteProfileScreen.h"

#include <new>

#include "game/app/GameData.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ResourceStack.h"
#include "game/menus/common/MenuWidgets.h"

DeleteProfileScreen* DeleteProfileScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    DeleteProfileScreen* screen = new (std::nothrow) DeleteProfileScreen(device, graph);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

void DeleteProfileScreen::enter() {
    GameData* data = getGameData();
    loadLayout(data ? data->getResourceStack()->getString("menu.deleteprofile") : nullptr);
    MenuScreen::enter();
    const Profile* profile = data ? data->getCurrentProfile() : nullptr;
    // Without a current profile the name label is left as the layout made it.
    if (profile)
        setMenuLabelText(*this, "name", profile->getName());
}

void DeleteProfileScreen::leave() {
    MenuScreen::leave();
    freeLayout();
}

void DeleteProfileScreen::back(TSeGuiComponent*, int32_t) {
    requestMenuState(*this, getNextState());
}

void DeleteProfileScreen::onAction(TSeGuiComponent* widget) {
    if (isWidgetNamed(widget, "delete")) {
        GameData* data = getGameData();
        if (data) {
            // The profile is reset while it is still the current one, since getCurrentProfile() is
            // how it is found. Deselecting it first could leave nothing to reset.
            if (Profile* profile = data->getCurrentProfile())
                profile->reset();
            data->getSaveData()->selectProfile(-1);
        }
        requestMenuState(*this, getNextState());
    } else if (isWidgetNamed(widget, "cancel")) {
        requestMenuState(*this, getNextState());
    } else {
        MenuScreen::onAction(widget);
    }
}
