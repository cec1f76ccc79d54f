/*
 * Drives the search for hosts and turns the player's choice into hosting or joining. The race owns
 * the list of servers found, while the screen keeps just an index into it, which goes back to 0
 * when it clears that list. The name under that index is read again at each update, so results
 * appear as they arrive. Hosting and joining set up the network side first and then request the
 * waiting page.
 */
#include "game/menus/multiplayer/MpServerListScreen.h"

#include <new>

#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "game/app/GameData.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/flow/GameApp.h"
#include "game/app/flow/GameState.h"
#include "game/menus/common/MenuWidgets.h"

namespace {

constexpr int32_t kDefaultNameLength = 3;
constexpr int32_t kPaintPauseMs = 20;

}  // namespace

// With a limit of 0, "anna-pc" becomes "ANN". The output is also cut to size - 1 characters and is
// terminated whenever size is positive. A null name gives an empty string, and characters outside
// a-z pass unchanged.
void formatHostName(const char* name, int32_t maxLength, char* out, int32_t size) {
    if (size <= 0)
        return;
    const int32_t limit = maxLength > 0 ? maxLength : kDefaultNameLength;
    int32_t n = 0;
    for (; name && name[n] && n < limit && n < size - 1; ++n) {
        const char c = name[n];
        out[n] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    out[n] = '\0';
}

MpServerListScreen* MpServerListScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    MpServerListScreen* screen = new (std::nothrow) MpServerListScreen(device, graph);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

MpServerListScreen::~MpServerListScreen() = default;

void MpServerListScreen::enter() {
    GameData* data = getGameData();
    loadLayout(data ? data->getResourceStack()->getString("menu.multiplayer") : nullptr);
    MenuScreen::enter();
    if (data)
        m_bar.load(data->getResourceStack(), "mpmenu.", TScCore::getTick());
    m_selected = 0;
    // Searching and waiting take long: the display may sleep meanwhile.
    TScCore::setPowerMode(GameApp::kPowerSaving);
    // A race left from an earlier visit is reset and its servers are dropped, which matches the
    // selection set to 0 above.
    if (MultiplayerRace* race = multiplayerRaceOf(data)) {
        race->resetRace();
        race->clearServerList();
    }
    printLobbyLine("servers");
}

void MpServerListScreen::leave() {
    MenuScreen::leave();
    freeLayout();
    m_bar.release();
}

void MpServerListScreen::update() {
    MenuScreen::update();
    MultiplayerRace* race = multiplayerRaceOf(getGameData());
    if (race && getLayout()) {
        char name[80];
        formatHostName(race->getServerName(m_selected), getLayout()->getInt("hostname.maxlength"), name,
                       sizeof name);
        setMenuLabelText(*this, "hostname", name);
    }
    startSessionHostIfDue(getGraph());
}

void MpServerListScreen::paint() {
    // The 2D pass is opened here so that it spans both the widgets and the bar. The bar comes last
    // and so lies over the page.
    TSc2DImageManager* images = tscGetImageManager();
    if (images)
        images->begin2D();
    // The lobby gives the network thread room on a single-core device.
    TScCore::sleep(kPaintPauseMs);
    MenuScreen::paint();
    const MultiplayerRace* race = multiplayerRaceOf(getGameData());
    if (race && race->isSearching() && !race->isSearchFinished())
        m_bar.paint(TScCore::getTick());
    if (images)
        images->end2D();
}

// The search is stopped before the connection is closed, and the state change is requested even
// when there is no race.
void MpServerListScreen::back(TSeGuiComponent*, int32_t) {
    if (MultiplayerRace* race = multiplayerRaceOf(getGameData())) {
        race->stopServerSearch();
        race->disconnect();
    }
    leaveLobby(*this, getBackState());
}

void MpServerListScreen::onAction(TSeGuiComponent* widget) {
    if (isWidgetNamed(widget, "host"))
        host();
    else if (isWidgetNamed(widget, "join"))
        join();
    else if (isWidgetNamed(widget, "refresh"))
        refresh();
    else if (isWidgetNamed(widget, "arrowl"))
        selectHost(-1);
    else if (isWidgetNamed(widget, "arrowr"))
        selectHost(1);
    else
        MenuScreen::onAction(widget);
}

void MpServerListScreen::onControlKeyUp(TSeGuiComponent* widget, int32_t code) {
    MenuScreen::onControlKeyUp(widget, code);
    // The focus is read after the base class has handled the key, so the widget that counts is the
    // one focused by then.
    TSeGuiComponent* focused = getFocusGroup() ? getFocusGroup()->getFocused() : nullptr;
    if (!focused || !isWidgetNamed(focused, "join"))
        return;
    if (code == static_cast<int32_t>(TSC_KEY_LEFT))
        selectHost(-1);
    else if (code == static_cast<int32_t>(TSC_KEY_RIGHT))
        selectHost(1);
}

void MpServerListScreen::selectHost(int32_t step) {
    const MultiplayerRace* race = multiplayerRaceOf(getGameData());
    const int32_t count = race ? race->getServerCount() : 0;
    // With 3 hosts and the first selected, a step of -1 gives (3 + 0 - 1) % 3 = 2, the last. From
    // 2, a step of 1 gives 6 % 3 = 0. The second addition of the count keeps the result from going
    // negative for large backward steps, where % alone would. A count of 0 must not get here, as
    // it would divide by zero.
    if (count > 0)
        m_selected = ((count + m_selected + step) % count + count) % count;
}

// If no race can be created, the page stays as it is. Otherwise the session is opened before it is
// advertised and hosting begins, and this path creates the race itself, while join() and refresh()
// need an existing one.
void MpServerListScreen::host() {
    GameData* data = getGameData();
    MultiplayerRace* race = data ? data->createMultiplayerRace(2, 3, true) : nullptr;
    if (!race)
        return;
    race->openSession(true);
    race->advertiseServer();
    race->startHosting();
    requestMenuState(*this, STATE_MP_HOSTING);
}

void MpServerListScreen::join() {
    MultiplayerRace* race = multiplayerRaceOf(getGameData());
    if (!race || race->getServerCount() == 0)
        return;
    // The search ends first, but the list is kept: joinServer() takes an index into it, so
    // clearing it here would leave m_selected pointing at nothing.
    race->stopServerSearch();
    race->joinServer(m_selected);
    requestMenuState(*this, STATE_MP_JOINING);
}

void MpServerListScreen::refresh() {
    MultiplayerRace* race = multiplayerRaceOf(getGameData());
    if (!race)
        return;
    // The old search is stopped and its results dropped before a new session opens. The selection
    // returns to 0 because the old index could lie beyond the end of the new list.
    race->stopServerSearch();
    race->clearServerList();
    race->openSession(false);
    m_selected = 0;
    race->searchServers();
}
