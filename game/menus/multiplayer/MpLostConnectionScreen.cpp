/*
 * Shows the lost connection notice and waits for the player to dismiss it. Entering loads the
 * layout before the base class sets up the page, and leaving runs in the opposite order. The
 * "back" widget and the back key meet in one method, which leaves through the lobby's delayed
 * blank.
 */
#include "game/menus/multiplayer/MpLostConnectionScreen.h"

#include <new>

#include "game/app/GameData.h"
#include "game/app/data/ResourceStack.h"
#include "game/menus/multiplayer/MpScreenSupport.h"

MpLostConnectionScreen* MpLostConnectionScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    MpLostConnectionScreen* screen = new (std::nothrow) MpLostConnectionScreen(device, graph);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

void MpLostConnectionScreen::enter() {
    GameData* data = getGameData();
    loadLayout(data ? data->getResourceStack()->getString("menu.multiplayer.lostconn") : nullptr);
    MenuScreen::enter();
    printLobbyLine("lost");
}

void MpLostConnectionScreen::leave() {
    MenuScreen::leave();
    freeLayout();
}

// Leaves for the next state, unlike the other lobby pages, which use their back state here.
void MpLostConnectionScreen::back(TSeGuiComponent*, int32_t) {
    leaveLobby(*this, getNextState());
}

void MpLostConnectionScreen::onAction(TSeGuiComponent* widget) {
    if (isWidgetNamed(widget, "back"))
        back(widget, 0);
    else
        MenuScreen::onAction(widget);
}
