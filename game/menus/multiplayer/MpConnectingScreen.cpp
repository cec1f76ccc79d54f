/*
 * Runs the waiting page while a join, a host start or a race start is pending. Entering loads the
 * layout first, because the title's text key is read from it, and leaving frees the layout and the
 * bar's pictures. Each update gives the session a chance to begin hosting. "cancel" and back share
 * one path, which winds down the network side before it asks for the state change.
 */
#include "game/menus/multiplayer/MpConnectingScreen.h"

#include <new>

#include "engine/core/shell/TScCore.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/flow/GameState.h"
#include "game/menus/common/MenuWidgets.h"

MpConnectingScreen* MpConnectingScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    MpConnectingScreen* screen = new (std::nothrow) MpConnectingScreen(device, graph);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

// Two lookups: the layout turns the key into a text key, and the content registry turns that into
// the text. When the registry has no text for it, or there is no game data, the text key itself is
// returned, so the label still shows something.
const char* MpConnectingScreen::layoutText(const char* key) const {
    const char* textKey = getLayout() ? getLayout()->getString(key) : nullptr;
    GameData* data = getGameData();
    const char* text = textKey && data ? data->getContentRegistry()->getText(textKey) : nullptr;
    return text ? text : textKey;
}

void MpConnectingScreen::enter() {
    GameData* data = getGameData();
    loadLayout(data ? data->getResourceStack()->getString("menu.multiplayer.connecting") : nullptr);
    MenuScreen::enter();
    // Without game data the state is -1, which matches neither branch, so the title stays as the
    // layout made it.
    const int32_t state = data ? data->getState() : -1;
    if (state == STATE_MP_JOINING)
        setMenuLabelTextAligned(*this, "title", layoutText("title.text.conn"));
    else if (state == STATE_MP_HOSTING || state == STATE_MP_WAIT_START)
        setMenuLabelTextAligned(*this, "title", layoutText("title.text.wait"));
    // Loaded like the server list's bar; the page itself shows no animation.
    if (data)
        m_bar.load(data->getResourceStack(), "mpconn.", TScCore::getTick());
    MenuScreen::paint();
}

void MpConnectingScreen::leave() {
    MenuScreen::leave();
    freeLayout();
    m_bar.release();
}

void MpConnectingScreen::update() {
    MenuScreen::update();
    startSessionHostIfDue(getGraph());
}

void MpConnectingScreen::paint() {
    MenuScreen::paint();
    TScCore::sleep(20);
}

void MpConnectingScreen::back(TSeGuiComponent*, int32_t) {
    // The role decides what is stopped: a host its advertising, a client its search. Without a
    // multiplayer race, the state change is all that happens.
    if (MultiplayerRace* race = multiplayerRaceOf(getGameData())) {
        if (race->isHost())
            race->stopAdvertising();
        else
            race->stopServerSearch();
        race->disconnect();
        race->clearServerList();
    }
    leaveLobby(*this, getBackState());
}

void MpConnectingScreen::onAction(TSeGuiComponent* widget) {
    if (isWidgetNamed(widget, "cancel"))
        back(widget, 0);
    else
        MenuScreen::onAction(widget);
}
