/*
 * Leads from the main menu to the other states, sets up the quick race, switches the championship
 * pack and starts a demo race after a time without input. m_lastInput drives the demo: the input
 * handlers renew it through touched(), and update() compares it with the clock each frame. Both
 * kinds of race are built completely, with drivers and track, before their state is asked for. The
 * championship can be changed by its arrow buttons or by left and right on its focused button, and
 * both end in changeChampionship().
 */
#include "game/menus/setup/MainMenuScreen.h"

#include <new>

#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/flow/GameState.h"
#include "game/menus/common/MenuPicker.h"
#include "game/menus/common/MenuWidgets.h"
#include "game/menus/common/RaceSetup.h"

namespace {

constexpr int32_t kRacers = 2;
constexpr int32_t kLaps = 3;
constexpr int32_t kDifficulties = 3;

uint32_t now() {
    // Cut to 32 bits, so times may only be compared by unsigned subtraction, as update() does.
    return static_cast<uint32_t>(TScCore::getTick());
}

// A profile's quick-race choices; a game without a current profile races with a new profile's.
struct QuickRaceChoice {
    uint16_t carPack = 1;
    uint16_t car = 0;  // index in the low byte, flag bit in the high byte
    uint16_t trackPack = 1;
    uint8_t track = 0;
    uint8_t difficulty = 0;
};

QuickRaceChoice choiceOf(const Profile* profile) {
    QuickRaceChoice choice;
    if (profile) {
        choice.carPack = profile->getQuickRaceCarPack();
        choice.car = profile->getQuickRaceCar();
        choice.trackPack = profile->getQuickRaceTrackPack();
        choice.track = profile->getQuickRaceTrack();
        choice.difficulty = profile->getDifficulty();
    }
    return choice;
}

}  // namespace

MainMenuScreen* MainMenuScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    MainMenuScreen* screen = new (std::nothrow) MainMenuScreen(device, graph);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

void MainMenuScreen::enter() {
    GameData* data = getGameData();
    ResourceStack* settings = data ? data->getResourceStack() : nullptr;
    loadLayout(settings ? settings->getString("menu.main") : nullptr);
    MenuScreen::enter();
    const int32_t delay = settings ? settings->getInt("demomode.delay") : 0;
    // A missing, zero or negative setting falls back to the default; a delay of 0 would start the
    // demo almost at once.
    m_demoDelay = delay < 1 ? kDefaultDemoDelay : delay;
    // Restarted on entry, so that time spent on other screens does not count as idle.
    m_lastInput = now();
}

void MainMenuScreen::leave() {
    MenuScreen::leave();
    freeLayout();
}

void MainMenuScreen::touched() {
    m_lastInput = now();
}

void MainMenuScreen::update() {
    MenuScreen::update();
    // Unsigned: the clock wraps; a delay is at most 2^31 - 1 ms.
    if (now() - m_lastInput > static_cast<uint32_t>(m_demoDelay))
        startDemo();
}

void MainMenuScreen::paint() {
    TSc2DImageManager* images = tscGetImageManager();
    if (images)
        images->begin2D();
    MenuScreen::paint();
    if (images)
        images->end2D();
}

void MainMenuScreen::back(TSeGuiComponent*, int32_t) {
    TSeGuiComponent* quit = menuWidget(*this, "quit");
    // Back only moves the focus to "quit", which then has to be pressed; the game quits from here
    // directly only if there is no such button or no focus group.
    if (quit && getFocusGroup())
        getFocusGroup()->setFocus(quit);
    else
        setMenuStateNow(*this, STATE_QUIT_CREDITS);
}

void MainMenuScreen::onAction(TSeGuiComponent* widget) {
    struct Target {
        const char* name;
        int32_t state;
    };
    // Holds the buttons that only change the state; those that prepare something first, and "quit"
    // with its immediate change, have branches of their own.
    static const Target kTargets[] = {
        {"tournament", STATE_ONLINE_TOURNAMENT_MENU}, {"championship", STATE_CHAMPIONSHIP_BAR},
        {"highscores", STATE_HIGH_SCORE_MENU},        {"options", STATE_OPTIONS},
        {"instructions", STATE_INSTRUCTIONS},
    };
    bool handled = false;
    if (isWidgetNamed(widget, "quickrace")) {
        prepareQuickRace();
        handled = true;
    } else if (isWidgetNamed(widget, "arrowlchampionship") || isWidgetNamed(widget, "arrowrchampionship")) {
        changeChampionship(isWidgetNamed(widget, "arrowlchampionship") ? -1 : 1);
        handled = true;
    } else if (isWidgetNamed(widget, "quit")) {
        setMenuStateNow(*this, STATE_QUIT_CREDITS);
        handled = true;
    }
    for (const Target& target : kTargets) {
        if (!handled && isWidgetNamed(widget, target.name)) {
            requestMenuState(*this, target.state);
            handled = true;
        }
    }
    // The base class sees only widgets that no branch or table entry took.
    if (!handled)
        MenuScreen::onAction(widget);
    touched();
}

void MainMenuScreen::onPointerDown(TSeGuiComponent* widget, int32_t x, int32_t y) {
    MenuScreen::onPointerDown(widget, x, y);
    touched();
}

void MainMenuScreen::onPointerUp(TSeGuiComponent* widget, int32_t x, int32_t y) {
    MenuScreen::onPointerUp(widget, x, y);
    touched();
}

void MainMenuScreen::onPointerMove(TSeGuiComponent*, int32_t, int32_t) {
    touched();
}

void MainMenuScreen::onControlKeyDown(TSeGuiComponent* widget, int32_t code) {
    const bool sideways =
        code == static_cast<int32_t>(TSC_KEY_LEFT) || code == static_cast<int32_t>(TSC_KEY_RIGHT);
    // Focus and lock are read before the base class handles the key, so a focus move or lock
    // caused by this same press does not count. The championship changes only if its button had
    // the focus beforehand.
    const bool onChampionship = getFocusGroup() && getFocusGroup()->getFocused() &&
                                getFocusGroup()->getFocused() == menuWidget(*this, "championship");
    const bool locked = isNavigationLocked();
    MenuScreen::onControlKeyDown(widget, code);
    if (sideways && onChampionship && !locked)
        changeChampionship(code == static_cast<int32_t>(TSC_KEY_LEFT) ? -1 : 1);
    touched();
}

void MainMenuScreen::prepareQuickRace() {
    GameData* data = getGameData();
    if (!data)
        return;
    const QuickRaceChoice choice = choiceOf(data->getCurrentProfile());
    // The race has to exist before its driver, track and difficulty can be set below.
    RaceRules* race = data->createSingleRace(RACE_QUICK, kRacers, kLaps);
    DriverSettings* player = data->getOpponentRoster()->getSlot(0);
    if (player) {
        player->packId = choice.carPack;
        // The saved value is split in two: 0x0203 gives car 3 and flag bit 2.
        player->car = static_cast<uint8_t>(choice.car);
        player->carFlagBit = static_cast<uint8_t>(choice.car >> 8);
    }
    if (race) {
        race->setRacerDriver(0, player);
        race->setTrack(choice.trackPack, choice.track);
        race->setDifficulty(choice.difficulty);
    }
    requestMenuState(*this, STATE_QUICK_RACE_MENU);
}

void MainMenuScreen::changeChampionship(int32_t step) {
    GameData* data = getGameData();
    Profile* profile = data ? data->getCurrentProfile() : nullptr;
    ContentRegistry* registry = data ? data->getContentRegistry() : nullptr;
    if (!profile || !registry)
        return;
    // Steps from the place of the profile's current pack in the registry's list; a negative result
    // means there is nothing to change to.
    const int32_t position = stepPicker(registry->getChampionshipPackCount(),
                                        registry->findChampionshipPack(profile->getCurrentPack()), step);
    if (position < 0)
        return;
    // Stored first, because the label and the driver loading below work from the profile's new
    // pack.
    profile->setCurrentPack(registry->getChampionshipPackId(position));
    ContentPack* pack = registry->getPack(profile->getCurrentPack());
    if (!pack)
        return;
    setMenuLabelText(*this, "championshipname", pack->getChampionshipName());
    data->getOpponentRoster()->loadPackDrivers(pack, profile);
}

void MainMenuScreen::startDemo() {
    // Restarts the idle time before anything can fail, so an attempt that ends early is repeated
    // after a full delay and not on each frame.
    touched();
    GameData* data = getGameData();
    if (!data)
        return;
    const Profile* profile = data->getCurrentProfile();
    // Without a profile the demo uses pack 1, the same pack as the quick race's defaults.
    const uint16_t packId = profile ? profile->getCurrentPack() : 1;
    ContentPack* pack = data->getContentRegistry()->getPack(packId);
    RaceRules* race = data->createSingleRace(RACE_DEMO, kRacers, kLaps);
    if (!race || !pack)
        return;
    // One level from 0 to 2, shared by both drivers.
    const int32_t difficulty = static_cast<int32_t>(data->random() % kDifficulties);
    race->clearPickedDrivers();
    for (int32_t racer = 0; racer < kRacers; ++racer)
        race->setRacerDriver(racer, race->pickRandomDriver(difficulty));
    const int32_t tracks = pack->getInt("tracks");
    // A pack without tracks would make the remainder below a division by zero, so the race just
    // created is released and the menu stays.
    if (tracks < 1) {
        data->releaseRace();
        return;
    }
    // With 5 tracks the remainder gives 0 to 4.
    race->setTrack(packId, static_cast<uint8_t>(data->random() % static_cast<uint32_t>(tracks)));
    // Takes the finished race, so it follows the choice of drivers and track and comes before the
    // loading state is asked for.
    loadRacePacks(data, *race);
    requestMenuState(*this, STATE_DEMO_LOADING);
}
