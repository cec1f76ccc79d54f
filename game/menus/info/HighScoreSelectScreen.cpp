/*
 * Lets the player choose a record table and a track, stores both in the game data and asks for the
 * table screen. Left and Right move m_trackPosition, and openTable passes it on when a table is
 * picked. A layout may also have a main and an upload panel; enter checks for them once, and the
 * panel handling depends on the flag it sets. Only one of the two is shown at a time.
 */
#include "game/menus/info/HighScoreSelectScreen.h"

#include <new>

#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentList.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/data/ScoreTable.h"
#include "game/app/flow/GameState.h"
#include "game/app/sound/SoundManager.h"
#include "game/menus/common/MenuPicker.h"
#include "game/menus/common/MenuWidgets.h"
#include "game/menus/setup/QuickRaceScreen.h"

namespace {

// Indexed by PANEL_MAIN and PANEL_UPLOAD, so the order must match these constants.
const char* const kPanels[] = {"mainpanel", "uploadpanel"};

}  // namespace

HighScoreSelectScreen* HighScoreSelectScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    HighScoreSelectScreen* screen = new (std::nothrow) HighScoreSelectScreen(device, graph);
    // A failed allocation skips this branch and is returned as null below.
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

void HighScoreSelectScreen::enter() {
    GameData* data = getGameData();
    if (!data)
        return;
    loadLayout(data->getResourceStack()->getString("menu.selecthighscores"));
    MenuScreen::enter();
    m_list = menuContentList(data);
    // Set only when both panels exist, because showPanel uses the widgets without checking them
    // for null.
    m_hasPanels = menuWidget(*this, kPanels[PANEL_MAIN]) && menuWidget(*this, kPanels[PANEL_UPLOAD]);
    if (m_hasPanels) {
        showPanel(PANEL_MAIN);
        if (TSeGuiComponent* background = menuWidget(*this, "background"))
            background->setKeysWithoutFocus(true);
    }
    // Each visit begins with the first track again.
    m_trackPosition = 0;
    playSound(SFX_MENU_MOVE);
}

void HighScoreSelectScreen::leave() {
    MenuScreen::leave();
    freeLayout();
    // The list is only borrowed; without it changeTrack counts zero tracks.
    m_list = nullptr;
}

void HighScoreSelectScreen::back(TSeGuiComponent*, int32_t) {
    // From the upload panel, back returns to the main panel first; a second back leaves the
    // screen.
    if (m_hasPanels && m_panelShown == PANEL_UPLOAD)
        showPanel(PANEL_MAIN);
    else
        requestMenuState(*this, getBackState());
}

void HighScoreSelectScreen::onAction(TSeGuiComponent* widget) {
    struct Table {
        const char* name;
        RecordKind kind;
    };
    // These three tables are kept per track and open at the chosen position; the hall of fame
    // below has no track and passes 0.
    static const Table kTables[] = {
        {"laptimes", RECORD_BEST_LAP},
        {"racetimes", RECORD_RACE_TIME},
        {"stuntjumps", RECORD_STUNT_POINTS},
    };
    for (const Table& table : kTables) {
        if (isWidgetNamed(widget, table.name)) {
            openTable(static_cast<uint8_t>(table.kind), m_trackPosition);
            return;
        }
    }
    if (isWidgetNamed(widget, "halloffame")) {
        openTable(static_cast<uint8_t>(RECORD_HALL_OF_FAME), 0);
    } else if (isWidgetNamed(widget, "back")) {
        requestMenuState(*this, getBackState());
    } else if (isWidgetNamed(widget, "upload")) {
        if (m_hasPanels)
            showPanel(PANEL_UPLOAD);
    } else if (isWidgetNamed(widget, "uploadcancel")) {
        if (m_hasPanels)
            showPanel(PANEL_MAIN);
    } else if (isWidgetNamed(widget, "uploadok")) {
        if (m_hasPanels)
            TScCore::fatalError("Score upload error!");
    } else {
        MenuScreen::onAction(widget);
    }
}

void HighScoreSelectScreen::onControlKeyDown(TSeGuiComponent* widget, int32_t code) {
    const bool left = code == static_cast<int32_t>(TSC_KEY_LEFT);
    const bool right = code == static_cast<int32_t>(TSC_KEY_RIGHT);
    // Read before the base handles the key, since that may change the lock; a key pressed while
    // locked must not change the track.
    const bool locked = isNavigationLocked();
    MenuScreen::onControlKeyDown(widget, code);
    // Only these two widgets step the track, but the choice also counts for the stunt jumps table.
    if (!locked && (left || right) &&
        (isWidgetNamed(widget, "laptimes") || isWidgetNamed(widget, "racetimes")))
        changeTrack(left ? -1 : 1);
}

void HighScoreSelectScreen::changeTrack(int32_t step) {
    const int32_t position = stepPicker(m_list ? m_list->getTrackCount() : 0, m_trackPosition, step);
    // A negative position means there is nothing to step to: the track stays and no sound is
    // played.
    if (position < 0)
        return;
    m_trackPosition = static_cast<uint8_t>(position);
    playSound(SFX_MENU_MOVE);
}

void HighScoreSelectScreen::showPanel(int32_t panel) {
    if (!m_hasPanels || panel < PANEL_MAIN || panel > PANEL_UPLOAD)
        return;
    // Switching both panels off first means the old one need not be known, and showing the current
    // panel again works too.
    for (const char* name : kPanels) {
        TSeGuiComponent* each = menuWidget(*this, name);
        each->setEnabled(false);
        each->setVisible(false);
    }
    TSeGuiComponent* shown = menuWidget(*this, kPanels[panel]);
    shown->setEnabled(true);
    shown->setVisible(true);
    // Comes after the switch, because the focus may still be on a widget of the panel just
    // disabled and should find one that is enabled.
    if (getFocusGroup())
        getFocusGroup()->focusNext();
    m_panelShown = panel;
}

void HighScoreSelectScreen::openTable(uint8_t kind, uint8_t position) {
    // Stored before the state is requested, so the selection is in place when the table screen
    // starts.
    if (GameData* data = getGameData())
        data->setHighScoreSelection(kind, position);
    requestMenuState(*this, STATE_HIGH_SCORE_TABLE);
}
