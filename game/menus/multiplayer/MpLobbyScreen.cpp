/*
 * Lets the player pick a car, and the host a track, by stepping positions in one content list
 * built from the packs both devices share. Entering finds the positions of the race's present
 * choices and shows them. The host's track changes are announced through the race, and the client
 * polls the announcement at each update, copying it into its own race. The list is cached in the
 * game data, so the car and track pages can be visited without building it again.
 */
#include "game/menus/multiplayer/MpLobbyScreen.h"

#include <new>

#include "engine/core/math/TScFixed.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentList.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/flow/GameState.h"
#include "game/app/sound/SoundManager.h"
#include "game/menus/common/MenuPicker.h"
#include "game/menus/common/MenuWidgets.h"
#include "game/menus/common/RaceSetup.h"
#include "game/menus/multiplayer/MpScreenSupport.h"

MpLobbyScreen* MpLobbyScreen::create(TScGraphicsDevice* device, TSeGraph* graph, bool host) {
    MpLobbyScreen* screen = new (std::nothrow) MpLobbyScreen(device, graph, host);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

// Needs game data, which enter() checks before calling. A new list is handed to the game data,
// where the next call finds it, so the screen's pointer is borrowed and must not be deleted here.
ContentList* MpLobbyScreen::sharedContentList() const {
    GameData* data = getGameData();
    if (ContentList* cached = data->getContentList())
        return cached;
    const MultiplayerRace* race = multiplayerRaceOf(data);
    ContentRegistry* registry = data->getContentRegistry();
    ContentList* list = ContentList::create(data->getSaveData(), registry);
    for (int32_t i = 0; list && race && i < race->getSharedPackCount(); ++i) {
        // A shared id for which the registry has no pack is passed over, so the list can hold
        // fewer packs than the race counts.
        if (ContentPack* pack = registry->getPack(race->getSharedPackId(i)))
            list->addPack(pack);
    }
    data->setContentList(list);
    return list;
}

void MpLobbyScreen::enter() {
    GameData* data = getGameData();
    loadLayout(data ? data->getResourceStack()->getString(m_host ? "menu.multiplayer.host"
                                                                 : "menu.multiplayer.client")
                    : nullptr);
    MenuScreen::enter();
    if (!data)
        return;
    m_list = sharedContentList();
    MultiplayerRace* race = multiplayerRaceOf(data);
    const DriverSettings* player = race ? race->getRacerDriver(0) : nullptr;
    // Racer 0 supplies the car to start from. A car that is not in the list gives a negative
    // position, which becomes 0 below.
    m_carPosition = m_list && player ? m_list->findCar(player->packId, player->car) : 0;
    if (m_carPosition < 0)
        m_carPosition = 0;
    changeCar(0);
    if (m_host) {
        m_trackPosition =
            m_list && race ? m_list->findTrack(race->getTrackPackId(), race->getTrackIndex()) : 0;
        if (m_trackPosition < 0)
            m_trackPosition = 0;
        // A step of 0 keeps the position but still runs the whole change, so the client is told
        // the starting track without the host touching an arrow.
        changeTrack(0);
    }
    // The announced pack id is 16 bits and the track 8 bits, both unsigned, so neither can equal
    // -1. The first update therefore fills in the track name.
    m_shownPackId = -1;
    m_shownTrack = -1;
    m_entryTime = TScCore::getTick();
    printLobbyLine(m_host ? "host" : "client");
}

void MpLobbyScreen::leave() {
    MenuScreen::leave();
    freeLayout();
    m_list = nullptr;
}

void MpLobbyScreen::update() {
    MenuScreen::update();
    if (!m_host)
        showAnnouncedTrack();
}

void MpLobbyScreen::showAnnouncedTrack() {
    MultiplayerRace* race = multiplayerRaceOf(getGameData());
    if (!race)
        return;
    const uint16_t packId = race->getAnnouncedTrackPackId();
    const uint8_t track = race->getAnnouncedTrackIndex();
    // The race takes the announced track at each update, before the early return below, which
    // spares the label alone. Moving this after the return would tie the race's track to what the
    // label last showed.
    race->setTrack(packId, track);
    if (packId == m_shownPackId && track == m_shownTrack)
        return;
    m_shownPackId = packId;
    m_shownTrack = track;
    // The label takes its name from the list. Without a list the entry is null and the label gets
    // no text.
    int32_t position = m_list ? m_list->findTrack(packId, track) : -1;
    if (position < 0)
        position = 0;
    const ContentListEntry* entry = m_list ? m_list->getTrack(position) : nullptr;
    setMenuLabelText(*this, "trackname", entry ? entry->name : nullptr);
}

// The way out is requested first and the race is left afterwards. The request carries a delay, so
// this call finishes before the state changes.
void MpLobbyScreen::back(TSeGuiComponent*, int32_t) {
    leaveLobby(*this, getBackState());
    if (MultiplayerRace* race = multiplayerRaceOf(getGameData()))
        race->leave();
}

// "back" is tested ahead of the entry lock and works at once. The lock holds back everything else,
// the arrows and the base class's widgets included. Entered at tick 5000, a tap at 5999 gives 999
// and is dropped, while one at 6000 gives 1000 and acts.
void MpLobbyScreen::onAction(TSeGuiComponent* widget) {
    if (isWidgetNamed(widget, "back")) {
        back(widget, 0);
        return;
    }
    // A tap that brought the player here must not also start the race.
    if (tscSub32(TScCore::getTick(), m_entryTime) < kStartLockMs)
        return;
    MultiplayerRace* race = multiplayerRaceOf(getGameData());
    if (isWidgetNamed(widget, "start")) {
        requestMenuState(*this, getNextState());
        if (race)
            race->sendCarChoice();
    } else if (isWidgetNamed(widget, "car")) {
        requestMenuState(*this, m_host ? STATE_MP_HOST_CAR : STATE_MP_CLIENT_CAR);
    } else if (m_host && isWidgetNamed(widget, "track")) {
        requestMenuState(*this, STATE_MP_HOST_TRACK);
    } else if (isWidgetNamed(widget, "arrowlcar") || isWidgetNamed(widget, "arrowrcar")) {
        changeCar(isWidgetNamed(widget, "arrowlcar") ? -1 : 1);
    } else if (m_host && (isWidgetNamed(widget, "arrowltrack") || isWidgetNamed(widget, "arrowrtrack"))) {
        changeTrack(isWidgetNamed(widget, "arrowltrack") ? -1 : 1);
    } else {
        MenuScreen::onAction(widget);
    }
}

void MpLobbyScreen::onControlKeyDown(TSeGuiComponent* widget, int32_t code) {
    const int32_t step = code == static_cast<int32_t>(TSC_KEY_LEFT)    ? -1
                         : code == static_cast<int32_t>(TSC_KEY_RIGHT) ? 1
                                                                       : 0;
    // The focus and the navigation lock are read before the base class handles the key, since that
    // call may change them. The step then applies to the widget that had the focus when the key
    // went down.
    TSeGuiComponent* focused = getFocusGroup() ? getFocusGroup()->getFocused() : nullptr;
    const bool locked = isNavigationLocked();
    MenuScreen::onControlKeyDown(widget, code);
    if (step == 0 || locked || !focused)
        return;
    if (isWidgetNamed(focused, "car"))
        changeCar(step);
    else if (m_host && isWidgetNamed(focused, "track"))
        changeTrack(step);
}

void MpLobbyScreen::changeCar(int32_t step) {
    if (stepCarChoice(*this, m_list, m_carPosition, step))
        playSound(SFX_MENU_MOVE);
}

void MpLobbyScreen::changeTrack(int32_t step) {
    GameData* data = getGameData();
    // Without a list the count is 0, and the code relies on a negative answer for that: past the
    // return below, the list is used without another check.
    const int32_t position = stepPicker(m_list ? m_list->getTrackCount() : 0, m_trackPosition, step);
    if (!data || position < 0)
        return;
    m_trackPosition = position;
    const ContentListEntry* track = m_list->getTrack(position);
    setMenuLabelText(*this, "trackname", track->name);
    if (MultiplayerRace* race = multiplayerRaceOf(data))
        race->announceTrack(track->packId, track->index);
    playSound(SFX_MENU_MOVE);
}
