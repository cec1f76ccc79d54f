/*
 * Runs the set-up page that championship races and duels share. On entry it loads the layout,
 * builds the content list if there is none, puts the track's poster on the background picture and
 * looks up the player's current car. Arrow widgets and left or right keys both go through
 * changeCar, which writes the choice to roster slot 0, the race mode and the pack's progress
 * together, so the three stay in step. Moving on is always a state request, whose target depends
 * on the widget used and, for the car page, on the current state.
 */
#include "game/menus/championship/ChampionshipRaceScreen.h"

#include <new>

#include "engine/core/math/TScFixed.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "engine/gui/widgets/TSeGuiPicture.h"
#include "game/app/GameData.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ContentList.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/flow/GameState.h"
#include "game/app/sound/SoundManager.h"
#include "game/menus/championship/ChampionshipBarScreen.h"
#include "game/menus/common/MenuPicker.h"
#include "game/menus/common/MenuWidgets.h"

namespace {

// Position and pivot.
constexpr uint32_t kPosterFlags = TSC_2D_POSITION | TSC_2D_PIVOT;

}  // namespace

// Gives null when memory runs out or init fails; a screen whose init failed is deleted here, so
// the caller never has to clean one up.
ChampionshipRaceScreen* ChampionshipRaceScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    ChampionshipRaceScreen* screen = new (std::nothrow) ChampionshipRaceScreen(device, graph);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

// Covers a screen destroyed without leave; leave nulls the pointer, so the image is not deleted
// twice.
ChampionshipRaceScreen::~ChampionshipRaceScreen() {
    delete m_poster;
}

void ChampionshipRaceScreen::enter() {
    GameData* data = getGameData();
    loadLayout(data ? data->getResourceStack()->getString("menu.championshiprace") : nullptr);
    MenuScreen::enter();
    if (!data)
        return;
    if (!data->getContentList())
        rebuildContentList(data);
    m_list = data->getContentList();
    loadPoster();
    const RaceRules* race = data->getRaceMode();
    const DriverSettings* player = race ? race->getRacerDriver(0) : nullptr;
    m_carPosition = m_list && player ? m_list->findCar(player->packId, player->car) : 0;
    // A step of 0 keeps the position but still fills the name label and writes the car to the
    // roster, race and progress.
    changeCar(0);
}

// Relies on enter having checked the game data. Without a race mode, a pack or an image, the
// background keeps what the layout gave it.
void ChampionshipRaceScreen::loadPoster() {
    GameData* data = getGameData();
    const RaceRules* race = data->getRaceMode();
    ContentPack* pack = race ? data->getContentRegistry()->getPack(race->getTrackPackId()) : nullptr;
    if (!pack)
        return;
    const char* file = pack->getIndexedString(race->getTrackIndex(), "track.%u.poster.filename");
    TScSurface* surface = file ? tscLoadImage(file, 0) : nullptr;
    TSc2DImageManager* images = tscGetImageManager();
    // Only a failure leaves the surface to be deleted here; when the file did not load it is null,
    // and deleting null does nothing.
    m_poster = surface && images ? images->createImage(surface, kPosterFlags) : nullptr;
    if (!m_poster) {
        delete surface;
        // The track index counts from 0 but the trace from 1, so index 4 is reported as track 5.
        gameTrace("Championship race: no poster for track %d of pack %u", race->getTrackIndex() + 1,
                  race->getTrackPackId());
        return;
    }
    m_poster->setPivot(TScVector2(TScFixed::fromRaw(0), TScFixed::fromRaw(0)));
    if (TSeGuiPicture* background = menuPicture(*this, "background")) {
        background->setImage(m_poster);
        background->setSize(m_poster->getWidth(), m_poster->getHeight());
    }
}

void ChampionshipRaceScreen::leave() {
    // The background picture still points at the poster, so the widgets must go before the image
    // is deleted.
    MenuScreen::leave();
    freeLayout();
    delete m_poster;
    m_poster = nullptr;
    m_list = nullptr;
}

void ChampionshipRaceScreen::changeCar(int32_t step) {
    GameData* data = getGameData();
    const int32_t count = m_list ? m_list->getCarCount() : 0;
    // With 3 cars, a step of -1 from position 0 gives (3 + 0 - 1) % 3 = 2. The member is updated
    // only once a car has been found there.
    const int32_t position = stepPicker(count, m_carPosition, step);
    const ContentListEntry* car = m_list ? m_list->getCar(position) : nullptr;
    if (!data || !car)
        return;
    m_carPosition = position;
    setMenuLabelText(*this, "carname", car->name);
    DriverSettings* player = data->getOpponentRoster()->getSlot(0);
    if (player) {
        player->packId = car->packId;
        player->car = car->index;
        player->carFlagBit = 0;
        if (RaceRules* race = data->getRaceMode())
            race->setRacerDriver(0, player);
    }
    // An index below 256 leaves the high byte clear, which seatChampionshipPlayer later reads as
    // flag bit 0, matching the value set above.
    if (PackProgress* progress = data->getCurrentPackProgress())
        progress->setChampionshipCar(car->index);
    playSound(SFX_MENU_MOVE);
}

void ChampionshipRaceScreen::back(TSeGuiComponent*, int32_t) {
    requestMenuState(*this, getBackState());
}

void ChampionshipRaceScreen::onAction(TSeGuiComponent* widget) {
    GameData* data = getGameData();
    if (isWidgetNamed(widget, "arrowlcar") || isWidgetNamed(widget, "arrowrcar")) {
        changeCar(isWidgetNamed(widget, "arrowlcar") ? -1 : 1);
    } else if (isWidgetNamed(widget, "selcar")) {
        // The same widget serves both uses of the page, so the current state picks the matching
        // car page; in other states it does nothing.
        const int32_t state = data ? data->getState() : -1;
        if (state == STATE_CHAMPIONSHIP_RACE_MENU)
            requestMenuState(*this, STATE_CHAMPIONSHIP_CAR);
        else if (state == STATE_DUEL_MENU)
            requestMenuState(*this, STATE_DUEL_CAR);
    } else if (isWidgetNamed(widget, "startrace")) {
        requestMenuState(*this, getNextState());
    } else if (isWidgetNamed(widget, "cancel")) {
        requestMenuState(*this, getBackState());
    } else {
        MenuScreen::onAction(widget);
    }
}

void ChampionshipRaceScreen::onControlKeyDown(TSeGuiComponent* widget, int32_t code) {
    const bool sideways =
        code == static_cast<int32_t>(TSC_KEY_LEFT) || code == static_cast<int32_t>(TSC_KEY_RIGHT);
    // Focus and lock are read before the base class sees the key, so nothing it does with the key
    // can change whether this press pages the car.
    const bool onCar = getFocusGroup() && getFocusGroup()->getFocused() &&
                       getFocusGroup()->getFocused() == menuWidget(*this, "selcar");
    const bool locked = isNavigationLocked();
    MenuScreen::onControlKeyDown(widget, code);
    if (sideways && onCar && !locked)
        changeCar(code == static_cast<int32_t>(TSC_KEY_LEFT) ? -1 : 1);
}
