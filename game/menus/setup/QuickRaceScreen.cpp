/*
 * Steps the car, track and difficulty of the pending race in place. On entry the list positions
 * are looked up from the race mode and the player's driver settings, then the three change methods
 * run with step 0 to fill the labels. The track and difficulty steps write straight to the race
 * mode, so the positions kept here are only cursors into the content list. Starting the race
 * copies the choice to the profile, loads the packs and then asks for the loading state.
 */
#include "game/menus/setup/QuickRaceScreen.h"

#include <new>

#include "engine/core/shell/TScKeys.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentList.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/flow/GameState.h"
#include "game/app/sound/SoundManager.h"
#include "game/menus/common/MenuPicker.h"
#include "game/menus/common/MenuWidgets.h"
#include "game/menus/common/RaceSetup.h"

namespace {

// Sizes the key table, bounds the check in difficultyName and is the count changeDifficulty steps
// through, so a further level also needs its key in that table.
constexpr int32_t kDifficulties = 3;
// Pack ids are 16-bit; the registry is walked through them in ascending order.
constexpr int32_t kHighestPackId = 0xFFFF;

}  // namespace

ContentList* menuContentList(GameData* data) {
    if (!data)
        return nullptr;
    // The list is built on the first call only; later calls get the one kept in GameData.
    if (ContentList* cached = data->getContentList())
        return cached;
    ContentRegistry* registry = data->getContentRegistry();
    ContentList* list = ContentList::create(data->getSaveData(), registry);
    if (!list)
        return nullptr;
    int32_t found = 0;
    // Stops as soon as every registered pack has been found: with three packs of ids 1, 2 and 7
    // the walk ends after 7. The counter is 32 bits wide because a 16-bit one would wrap at 65535
    // and never pass the limit. Id 0 is not asked for.
    for (int32_t id = 1; id <= kHighestPackId && found < registry->getPackCount(); ++id) {
        if (ContentPack* pack = registry->getPack(static_cast<uint16_t>(id))) {
            list->addPack(pack);
            ++found;
        }
    }
    // Handed over only once filled, so GameData does not hold a half-built list.
    data->setContentList(list);
    return list;
}

const char* difficultyName(GameData* data, int32_t difficulty) {
    static const char* const kKeys[kDifficulties] = {"m.easy", "m.normal", "m.hard"};
    if (!data || difficulty < 0 || difficulty >= kDifficulties)
        return nullptr;
    // With a race mode the text is that of the race's own difficulty, and the argument is only
    // range-checked. The race must therefore be given a new difficulty before its name is asked
    // for, as changeDifficulty does.
    if (const RaceRules* race = data->getRaceMode())
        return race->getDifficultyText();
    const char* text = data->getContentRegistry()->getText(kKeys[difficulty]);
    // A missing text shows as its key, for example "m.easy", so the result is null only for the
    // cases refused above.
    return text ? text : kKeys[difficulty];
}

QuickRaceScreen* QuickRaceScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    QuickRaceScreen* screen = new (std::nothrow) QuickRaceScreen(device, graph);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

void QuickRaceScreen::enter() {
    GameData* data = getGameData();
    loadLayout(data ? data->getResourceStack()->getString("menu.quickrace") : nullptr);
    MenuScreen::enter();
    // Must come before the lookups below, which search this list; without a list the positions
    // fall back to 0.
    m_list = menuContentList(data);
    const RaceRules* race = data ? data->getRaceMode() : nullptr;
    const DriverSettings* player = playerDriver(data);
    m_carPosition = m_list && player ? m_list->findCar(player->packId, player->car) : 0;
    m_trackPosition = m_list && race ? m_list->findTrack(race->getTrackPackId(), race->getTrackIndex()) : 0;
    m_difficulty = race ? race->getDifficulty() : 0;
    changeCar(0);
    changeTrack(0);
    changeDifficulty(0);
}

void QuickRaceScreen::leave() {
    MenuScreen::leave();
    freeLayout();
    // Only the pointer is dropped, since the list belongs to GameData and outlives the visit.
    m_list = nullptr;
}

void QuickRaceScreen::back(TSeGuiComponent*, int32_t) {
    requestMenuState(*this, getBackState());
}

void QuickRaceScreen::onAction(TSeGuiComponent* widget) {
    struct Step {
        const char* name;
        void (QuickRaceScreen::*change)(int32_t);
        int32_t step;
    };
    // Each arrow pairs a widget name with a change method and a direction, so the loop below
    // serves all six.
    static const Step kSteps[] = {
        {"arrowlcar", &QuickRaceScreen::changeCar, -1},
        {"arrowrcar", &QuickRaceScreen::changeCar, 1},
        {"arrowltrack", &QuickRaceScreen::changeTrack, -1},
        {"arrowrtrack", &QuickRaceScreen::changeTrack, 1},
        {"arrowldiff", &QuickRaceScreen::changeDifficulty, -1},
        {"arrowrdiff", &QuickRaceScreen::changeDifficulty, 1},
    };
    for (const Step& s : kSteps) {
        if (isWidgetNamed(widget, s.name)) {
            (this->*s.change)(s.step);
            return;
        }
    }
    if (isWidgetNamed(widget, "selcar"))
        requestMenuState(*this, STATE_QUICK_RACE_CAR);
    else if (isWidgetNamed(widget, "seltrack"))
        requestMenuState(*this, STATE_QUICK_RACE_TRACK);
    else if (isWidgetNamed(widget, "seldiff"))
        requestMenuState(*this, STATE_QUICK_RACE_DIFFICULTY);
    else if (isWidgetNamed(widget, "startrace"))
        startRace();
    else if (isWidgetNamed(widget, "cancel"))
        back(widget, static_cast<int32_t>(TSC_KEY_A));
    else
        MenuScreen::onAction(widget);
}

void QuickRaceScreen::onControlKeyDown(TSeGuiComponent* widget, int32_t code) {
    const int32_t step = code == static_cast<int32_t>(TSC_KEY_LEFT)    ? -1
                         : code == static_cast<int32_t>(TSC_KEY_RIGHT) ? 1
                                                                       : 0;
    // Focus and lock are read before the base handler runs, so the step goes to the button that
    // was focused when the key arrived, even if that handler moves the focus or changes the lock.
    TSeGuiComponent* focused = getFocusGroup() ? getFocusGroup()->getFocused() : nullptr;
    const bool locked = isNavigationLocked();
    MenuScreen::onControlKeyDown(widget, code);
    if (step == 0 || locked || !focused)
        return;
    if (isWidgetNamed(focused, "selcar"))
        changeCar(step);
    else if (isWidgetNamed(focused, "seltrack"))
        changeTrack(step);
    else if (isWidgetNamed(focused, "seldiff"))
        changeDifficulty(step);
}

void QuickRaceScreen::changeCar(int32_t step) {
    if (stepCarChoice(*this, m_list, m_carPosition, step))
        playSound(SFX_MENU_MOVE);
}

void QuickRaceScreen::changeTrack(int32_t step) {
    GameData* data = getGameData();
    // A missing list counts as empty. The negative result is refused below, which also keeps
    // m_list from being used while null.
    const int32_t position = stepPicker(m_list ? m_list->getTrackCount() : 0, m_trackPosition, step);
    if (!data || position < 0)
        return;
    m_trackPosition = position;
    const ContentListEntry* track = m_list->getTrack(position);
    setMenuLabelText(*this, "trackname", track->name);
    // The race knows a track by pack id and index, not by its position in the list.
    if (RaceRules* race = data->getRaceMode())
        race->setTrack(track->packId, track->index);
    playSound(SFX_MENU_MOVE);
}

void QuickRaceScreen::changeDifficulty(int32_t step) {
    GameData* data = getGameData();
    if (!data)
        return;
    m_difficulty = stepPicker(kDifficulties, m_difficulty, step);
    // Set before the label is written, because difficultyName reads the name back from the race.
    if (RaceRules* race = data->getRaceMode())
        race->setDifficulty(static_cast<uint8_t>(m_difficulty));
    setMenuLabelText(*this, "diffname", difficultyName(data, m_difficulty));
    playSound(SFX_MENU_MOVE);
}

void QuickRaceScreen::startRace() {
    GameData* data = getGameData();
    RaceRules* race = data ? data->getRaceMode() : nullptr;
    const ContentListEntry* car = m_list ? m_list->getCar(m_carPosition) : nullptr;
    const ContentListEntry* track = m_list ? m_list->getTrack(m_trackPosition) : nullptr;
    if (!race || !car || !track)
        return;
    // Without a profile the race still starts; the choice is just not kept.
    if (Profile* profile = data->getCurrentProfile()) {
        profile->setQuickRaceCar(car->packId, car->index);
        profile->setQuickRaceTrack(track->packId, track->index);
        profile->setDifficulty(static_cast<uint8_t>(m_difficulty));
    }
    // The packs are loaded from the race's current settings, so this follows every change to them
    // and precedes the state request.
    loadRacePacks(data, *race);
    requestMenuState(*this, STATE_QUICK_RACE_LOADING);
}
