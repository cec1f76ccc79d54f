// GameApp's state table: the entry action of each of the 89 game states.
#include <cstdio>

#include "engine/core/shell/TScCore.h"
#include "engine/scene/sound/TSeSoundScape.h"
#include "game/app/GameData.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ContentList.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/flow/GameApp.h"
#include "game/app/flow/GameState.h"
#include "game/app/screens/ScreenInterfaces.h"
#include "game/app/sound/SoundManager.h"

namespace {

// Next and back cells: -1 leaves the screen's own value (none); two cells depend on the run.
constexpr int16_t NOT_SET = -1;
// This value and the next are negative, so they cannot be mistaken for a state number.
// runEntryAction replaces both before a screen gets them.
constexpr int16_t NEXT_BY_PROFILE = -2;    // 3 without a current profile, else 4
constexpr int16_t NEXT_ENTERED_FROM = -3;  // the state this one was entered from

enum Music : uint8_t { MUSIC_NONE, MUSIC_MENU, MUSIC_BAR_START, MUSIC_BAR_CONTINUE };

// The steps a state can run on entry. One set serves both the before and the after column, and
// runAction has a case for each value.
enum Action : uint8_t {
    ACT_NONE,
    ACT_BOOT,
    ACT_MENU_RESOURCES,
    ACT_MAIN_MENU,
    ACT_CREDITS_EXIT,
    ACT_RACE_LOADING,
    ACT_RACE_LOAD_LEVEL,
    ACT_RACE_LOADED,
    ACT_RACE_RUNNING,
    ACT_QUICK_RACE_END,
    ACT_NO_TOURNAMENT_MENU,
    ACT_ONLINE_TOURNAMENT_END,
    ACT_CHAMPIONSHIP_END,
    ACT_TOURNAMENT_CAR_CHOSEN,
    ACT_SETUP_ROUND,
    ACT_TOURNAMENT_END,
    ACT_DUEL_END,
    ACT_VICTORY_PREPARE,
    ACT_PROFILE_DELETE,
    ACT_MP_END,
    ACT_MP_ABORTED,
    ACT_DEMO_RUNNING,
    ACT_DEMO_END,
    ACT_QUIT,
};

// One state's entry as plain data, so that runEntryAction can treat all states alike. A cell left
// at the default that row gives it does nothing, and a table row needs to name only what differs.
struct StateRow {
    int16_t screen;  // a ScreenClass, or -1 for no screen of its own
    int16_t next;
    int16_t back;
    Music music;
    int16_t menuOrder;  // for MUSIC_MENU
    uint16_t power;     // 0 leaves the power mode
    Action before;      // runs after the power word, before the screen
    Action after;       // runs after the screen and the music
    bool musicFirst;    // the music starts before the screen is made
};

constexpr uint16_t ON = GameApp::kPowerOn;
constexpr uint16_t SAVE = GameApp::kPowerSaving;

// clang-format off
constexpr StateRow row(int16_t screen, int16_t next = NOT_SET, int16_t back = NOT_SET, Music music = MUSIC_NONE,
                       int16_t order = 0, uint16_t power = 0, Action before = ACT_NONE, Action after = ACT_NONE,
                       bool musicFirst = false) {
    return StateRow{screen, next, back, music, order, power, before, after, musicFirst};
}
// A state without a screen of its own: the action in the before column does the work, and the
// screen in place stays unless that action changes it.
constexpr StateRow action(Action a) { return row(-1, NOT_SET, NOT_SET, MUSIC_NONE, 0, 0, a); }
constexpr StateRow menu(int16_t screen, int16_t next, int16_t back, int16_t order) {
    return row(screen, next, back, MUSIC_MENU, order);
}

// The index is the state number, so rows must keep that order and none may be left out. Reserved
// states have empty rows, as missing ones at the end would be filled with zeros, and screen 0
// counts as a screen. Each race kind has five adjoining rows, loading, load level, loaded, running
// and end, since the race actions reach later ones by state + 1 and state + 2. For the
// championship these are 24 to 28.
const StateRow kStates[STATE_COUNT] = {
    /*  0 BOOT */                     action(ACT_BOOT),
    /*  1 ENGINE_SPLASH */            row(SCREEN_IMAGE, 2),
    /*  2 TITLE_SPLASH */             menu(SCREEN_IMAGE, NEXT_BY_PROFILE, NOT_SET, 0),
    /*  3 FIRST_PROFILE */            row(SCREEN_INPUT_NAME, 4, 88, MUSIC_NONE, 0, 0, ACT_MENU_RESOURCES),
    /*  4 MAIN_MENU */                row(SCREEN_MAIN_MENU, NOT_SET, NOT_SET, MUSIC_MENU, -1, ON, ACT_MAIN_MENU),
    /*  5 QUIT_CREDITS */             row(SCREEN_CREDITS, 88, 4, MUSIC_NONE, 0, SAVE, ACT_NONE, ACT_CREDITS_EXIT),
    /*  6 QUICK_RACE_MENU */          menu(SCREEN_QUICK_RACE, NOT_SET, 4, -1),
    /*  7 QUICK_RACE_CAR */           menu(SCREEN_CAR_SELECT, 6, NOT_SET, 32),
    /*  8 QUICK_RACE_TRACK */         menu(SCREEN_TRACK_SELECT, 6, NOT_SET, 21),
    /*  9 QUICK_RACE_DIFFICULTY */    row(SCREEN_DIFFICULTY, 6),
    /* 10 QUICK_RACE_LOADING */       action(ACT_RACE_LOADING),
    /* 11 QUICK_RACE_LOAD_LEVEL */    action(ACT_RACE_LOAD_LEVEL),
    /* 12 QUICK_RACE_LOADED */        action(ACT_RACE_LOADED),
    /* 13 QUICK_RACE_RUNNING */       action(ACT_RACE_RUNNING),
    /* 14 QUICK_RACE_END */           action(ACT_QUICK_RACE_END),
    /* 15 ONLINE_TOURNAMENT_MENU */   action(ACT_NO_TOURNAMENT_MENU),
    /* 16 ONLINE_TOURNAMENT_LOADING */    action(ACT_RACE_LOADING),
    /* 17 ONLINE_TOURNAMENT_LOAD_LEVEL */ action(ACT_RACE_LOAD_LEVEL),
    /* 18 ONLINE_TOURNAMENT_LOADED */     action(ACT_RACE_LOADED),
    /* 19 ONLINE_TOURNAMENT_RUNNING */    action(ACT_RACE_RUNNING),
    /* 20 ONLINE_TOURNAMENT_END */        action(ACT_ONLINE_TOURNAMENT_END),
    /* 21 CHAMPIONSHIP_BAR */         row(SCREEN_CHAMPIONSHIP_BAR, NOT_SET, 4, MUSIC_BAR_START, 0, ON),
    /* 22 CHAMPIONSHIP_RACE_MENU */   row(SCREEN_CHAMPIONSHIP_RACE, 24, 21, MUSIC_BAR_CONTINUE),
    /* 23 CHAMPIONSHIP_CAR */         menu(SCREEN_CAR_SELECT, NEXT_ENTERED_FROM, NOT_SET, 32),
    /* 24 CHAMPIONSHIP_LOADING */     action(ACT_RACE_LOADING),
    /* 25 CHAMPIONSHIP_LOAD_LEVEL */  action(ACT_RACE_LOAD_LEVEL),
    /* 26 CHAMPIONSHIP_LOADED */      action(ACT_RACE_LOADED),
    /* 27 CHAMPIONSHIP_RUNNING */     action(ACT_RACE_RUNNING),
    /* 28 CHAMPIONSHIP_END */         action(ACT_CHAMPIONSHIP_END),
    /* 29 TOURNAMENT_CAR_CHOSEN */    action(ACT_TOURNAMENT_CAR_CHOSEN),
    /* 30 TOURNAMENT_LADDER */        row(SCREEN_CHAMPIONSHIP_LADDER, 32, 21, MUSIC_MENU, 21, 0, ACT_NONE,
                                          ACT_SETUP_ROUND, true),
    /* 31 TOURNAMENT_CAR */           menu(SCREEN_CAR_SELECT, 29, NOT_SET, 32),
    /* 32 TOURNAMENT_LOADING */       action(ACT_RACE_LOADING),
    /* 33 TOURNAMENT_LOAD_LEVEL */    action(ACT_RACE_LOAD_LEVEL),
    /* 34 TOURNAMENT_LOADED */        action(ACT_RACE_LOADED),
    /* 35 TOURNAMENT_RUNNING */       action(ACT_RACE_RUNNING),
    /* 36 TOURNAMENT_END */           action(ACT_TOURNAMENT_END),
    /* 37 DUEL_MENU */                row(SCREEN_CHAMPIONSHIP_RACE, 39, 21, MUSIC_BAR_CONTINUE),
    /* 38 DUEL_CAR */                 menu(SCREEN_CAR_SELECT, NEXT_ENTERED_FROM, NOT_SET, 32),
    /* 39 DUEL_LOADING */             action(ACT_RACE_LOADING),
    /* 40 DUEL_LOAD_LEVEL */          action(ACT_RACE_LOAD_LEVEL),
    /* 41 DUEL_LOADED */              action(ACT_RACE_LOADED),
    /* 42 DUEL_RUNNING */             action(ACT_RACE_RUNNING),
    /* 43 DUEL_END */                 action(ACT_DUEL_END),
    /* 44 CHAMPIONSHIP_VICTORY */     row(SCREEN_CHAMPIONSHIP_VICTORY, 83, 4, MUSIC_NONE, 0, 0, ACT_VICTORY_PREPARE),
    /* 45 VICTORY_CREDITS */          row(SCREEN_CREDITS, 4, 4, MUSIC_NONE, 0, SAVE, ACT_NONE, ACT_CREDITS_EXIT),
    /* 46 HIGH_SCORE_MENU */          row(SCREEN_HIGH_SCORE_SELECT, 47, 4),
    /* 47 HIGH_SCORE_TABLE */         row(SCREEN_HIGH_SCORES, 46, 46),
    /* 48 PROFILE_MENU */             row(SCREEN_PROFILE, 82),
    /* 49 PROFILE_DELETE_CONFIRM */   row(SCREEN_DELETE_PROFILE, 48),
    /* 50 PROFILE_RENAME */           row(SCREEN_INPUT_NAME, 48, 48),
    /* 51 PROFILE_NEW_NAME */         row(SCREEN_INPUT_NAME, 48, 52),
    /* 52 PROFILE_DELETE */           action(ACT_PROFILE_DELETE),
    /* 53-60 RESERVED */              action(ACT_NONE), action(ACT_NONE), action(ACT_NONE), action(ACT_NONE),
                                      action(ACT_NONE), action(ACT_NONE), action(ACT_NONE), action(ACT_NONE),
    /* 61 MP_SERVER_LIST */           row(SCREEN_MP_SERVER_LIST, NOT_SET, 4, MUSIC_NONE, 0, SAVE),
    /* 62 MP_CLIENT_LOBBY */          menu(SCREEN_MP_CLIENT, 70, 4, -1),
    /* 63 MP_HOST_LOBBY */            menu(SCREEN_MP_HOST, 70, 4, -1),
    /* 64 MP_CLIENT_CAR */            menu(SCREEN_CAR_SELECT, 62, NOT_SET, 32),
    /* 65 MP_HOST_CAR */              menu(SCREEN_CAR_SELECT, 63, NOT_SET, 32),
    /* 66 MP_HOST_TRACK */            menu(SCREEN_TRACK_SELECT, 63, NOT_SET, 21),
    /* 67 MP_JOINING */               row(SCREEN_MP_CONNECTING, 62, 4),
    /* 68 MP_HOSTING */               row(SCREEN_MP_CONNECTING, 63, 4),
    /* 69 MP_CONNECTION_LOST */       row(SCREEN_MP_LOST_CONNECTION, 4, NOT_SET, MUSIC_NONE, 0, 0, ACT_MENU_RESOURCES),
    /* 70 MP_WAIT_START */            row(SCREEN_MP_CONNECTING, 71, 4),
    /* 71 MP_LOADING */               action(ACT_RACE_LOADING),
    /* 72 MP_LOAD_LEVEL */            action(ACT_RACE_LOAD_LEVEL),
    /* 73 MP_LOADED */                action(ACT_RACE_LOADED),
    /* 74 MP_RUNNING */               action(ACT_RACE_RUNNING),
    /* 75 MP_END */                   action(ACT_MP_END),
    /* 76 MP_RACE_ABORTED */          row(SCREEN_MP_LOST_CONNECTION, 4, NOT_SET, MUSIC_NONE, 0, 0, ACT_MP_ABORTED),
    /* 77 DEMO_LOADING */             action(ACT_RACE_LOADING),
    /* 78 DEMO_LOAD_LEVEL */          action(ACT_RACE_LOAD_LEVEL),
    /* 79 DEMO_LOADED */              action(ACT_RACE_LOADED),
    /* 80 DEMO_RUNNING */             action(ACT_DEMO_RUNNING),
    /* 81 DEMO_END */                 action(ACT_DEMO_END),
    /* 82 OPTIONS */                  row(SCREEN_OPTIONS, 4, 4, MUSIC_NONE, 0, ON),
    /* 83 OPTIONS_CREDITS */          row(SCREEN_CREDITS, 82, 82, MUSIC_NONE, 0, SAVE, ACT_NONE, ACT_CREDITS_EXIT),
    /* 84 INSTRUCTIONS */             row(SCREEN_INSTRUCTIONS, 4),
    /* 85 BLANK */                    row(SCREEN_BLANK),
    /* 86 LOW_BATTERY */              row(SCREEN_LOW_BATTERY, 4),
    /* 87 RESERVED */                 action(ACT_NONE),
    /* 88 QUIT */                     action(ACT_QUIT),
};
// clang-format on

}  // namespace

// Numbers outside the table are ignored here, as runEntryAction indexes kStates without a check of
// its own.
void GameApp::onStateChange(int32_t oldState, int32_t newState) {
    if (newState < 0 || newState >= STATE_COUNT)
        return;
    runEntryAction(oldState, newState);
}

// A request with no delay. The qualified name calls TScAppState's own version, not one that the
// class of m_gameData may declare.
void GameApp::requestNow(int32_t state) {
    m_gameData->TScAppState::requestState(state, 0);
}

// Makes a screen but does not show it; state serves only the messages. A class that is not
// installed gives a trace line and null, which callers must take as no screen, while an installed
// class that yields no screen is a fatal error.
MenuScreen* GameApp::makeScreen(int32_t screenClass, int32_t state) {
    const ScreenClass which = static_cast<ScreenClass>(screenClass);
    if (!m_parts.screens.isInstalled(which)) {
        gameTrace("State %d: the %s does not exist yet; no screen is shown", state,
                  ScreenFactory::getClassName(which));
        return nullptr;
    }
    ScreenArgs args;
    args.device = m_device;
    args.graph = m_graph;
    args.renderContext = m_renderContext;
    args.soundScape = m_soundScape;
    // This is the list set at this moment, so a caller that wants a new list shown must set it
    // first, as the car unlocks do.
    args.contentList = m_gameData->getContentList();
    args.resources = m_gameData->getResourceStack();
    MenuScreen* screen = m_parts.screens.create(which, args);
    if (!screen) {
        char text[96];
        std::snprintf(text, sizeof text, "Unable to create the screen of state %d (%s)!", state,
                      ScreenFactory::getClassName(which));
        TScCore::fatalError(text);
    }
    return screen;
}

// The old screen goes before the new one is made, so if none can be made, no screen is left in
// place. The new one gets its next and back states before setScreen takes it. Special next values
// must be resolved by the caller, since only NOT_SET is filtered out here.
void GameApp::showScreen(int32_t screenClass, int32_t state, int32_t next, int32_t back) {
    setScreen(nullptr);
    MenuScreen* screen = makeScreen(screenClass, state);
    if (!screen)
        return;
    if (next != NOT_SET)
        screen->setNextState(next);
    if (back != NOT_SET)
        screen->setBackState(back);
    if (screenClass == SCREEN_IMAGE)
        showSplash(state, static_cast<ImageScreen*>(screen));
    setScreen(screen);
}

void GameApp::showSplash(int32_t state, ImageScreen* screen) {
    // The splash keys: the picture and its delay under one name, the fades under another.
    const char* picture = state == STATE_ENGINE_SPLASH ? "splash.tessera" : "splash.game.title";
    // For the title, the picture comes from splash.game.title and its delay from
    // splash.game.title.delay, but the fade from splash.game.fadein and splash.game.fadein.length.
    // The engine splash uses one base name for both.
    const char* fades = state == STATE_ENGINE_SPLASH ? "splash.tessera" : "splash.game";
    ResourceStack* settings = m_gameData->getResourceStack();
    char key[64];
    // The key buffer is shared by all calls and overwritten each time, which works because each
    // value is read before the next key is built.
    auto number = [&](const char* base, const char* suffix) {
        std::snprintf(key, sizeof key, "%s.%s", base, suffix);
        return settings->getInt(key);
    };
    screen->setImage(settings->getString(picture));
    // The end time is a tick, not a length: at tick 5000 a delay of 3000 gives 8000.
    screen->setEndTime(TScCore::getTick() + number(picture, "delay"));
    screen->setFadeIn(static_cast<uint32_t>(number(fades, "fadein")), number(fades, "fadein.length"));
    screen->setFadeOut(static_cast<uint32_t>(number(fades, "fadeout")), number(fades, "fadeout.length"));
}

// Runs one row in a fixed order: power mode, before action, screen, music, after action, with the
// music moved ahead of the screen if musicFirst is set. For the main menu, state 4, the menu
// resources are therefore loaded before the screen is made, and a menu tune that is playing is
// kept.
void GameApp::runEntryAction(int32_t oldState, int32_t newState) {
    const StateRow& r = kStates[newState];
    if (r.power != 0)
        setPowerMode(r.power);
    if (r.before != ACT_NONE)
        runAction(r.before, newState);
    auto music = [&] {
        if (r.music == MUSIC_MENU)
            playMenuMusic(r.menuOrder);
        else if (r.music == MUSIC_BAR_START || r.music == MUSIC_BAR_CONTINUE)
            playBarMusic(r.music == MUSIC_BAR_CONTINUE);
    };
    if (r.musicFirst)
        music();
    if (r.screen >= 0) {
        // The title splash leads to the main menu if there is a current profile, else to the input
        // of a first name. The car screens 23 and 38 return to the state they were entered from:
        // coming from 22, state 23 gets 22 as its next.
        int32_t next = r.next;
        if (next == NEXT_BY_PROFILE)
            next = m_gameData->getCurrentProfile() ? STATE_MAIN_MENU : STATE_FIRST_PROFILE;
        else if (next == NEXT_ENTERED_FROM)
            next = oldState;
        showScreen(r.screen, newState, next, r.back);
    }
    if (!r.musicFirst)
        music();
    if (r.after != ACT_NONE)
        runAction(r.after, newState);
}

// Carries out one step of a row. The race steps use state, the one being entered, as the base for
// the states that follow. The action comes as a plain integer because its enum is local to this
// file.
void GameApp::runAction(int32_t what, int32_t state) {
    switch (static_cast<Action>(what)) {
        case ACT_BOOT:
            m_raceScreen = nullptr;
            m_loadingScreen = nullptr;
            requestNow(STATE_ENGINE_SPLASH);
            break;
        case ACT_MENU_RESOURCES:
            m_gameData->loadMenuResources();
            break;
        // Each entry to the main menu passes here, so the network is switched off and the content
        // list released whatever mode was left.
        case ACT_MAIN_MENU:
            setNetworkEnabled(false);
            m_gameData->loadMenuResources();
            m_gameData->releaseContentList();
            break;
        // As an after action this starts the delay once the credits screen has been set: the row's
        // next state follows, for state 5 the quit state 88. The cell is used raw here, so credits
        // rows need a real state number in it and none of the negative values.
        case ACT_CREDITS_EXIT:
            m_gameData->TScAppState::requestState(
                kStates[state].next, m_gameData->getResourceStack()->getInt("menu.credits.exit.delay.ms"));
            break;
        // From state 39 this passes 40 as the state to enter now and 41 as the one the loading
        // screen leads to.
        case ACT_RACE_LOADING:
            beginRaceLoading(state + 1, state + 2);
            break;
        case ACT_RACE_LOAD_LEVEL:
            loadRace();
            break;
        // In state 41 this asks for 42, whose own action in turn makes 43 the state after the
        // race.
        case ACT_RACE_LOADED:
            finishRaceLoading(state + 1);
            break;
        case ACT_RACE_RUNNING:
            startRace(state + 1);
            break;
        case ACT_QUICK_RACE_END:
            finishRace(state, true, false);
            m_gameData->switchState(STATE_MAIN_MENU);
            break;
        case ACT_NO_TOURNAMENT_MENU:
            TScCore::fatalError("No tournament menu!");
        case ACT_ONLINE_TOURNAMENT_END:
            finishRace(state, true, false);
            TScCore::fatalError("No tournament score submit feature!");
        case ACT_CHAMPIONSHIP_END:
            endChampionshipRace();
            break;
        // The chosen car and its flag bit are packed into one number, the bit in the high byte and
        // the car in the low: bit 2 and car 5 give 0x0205, or 517. The car has to fit into 8 bits,
        // or it would run into the flag bit's byte.
        case ACT_TOURNAMENT_CAR_CHOSEN: {
            const DriverSettings* player = m_gameData->getOpponentRoster()->getSlot(0);
            PackProgress* progress = m_gameData->getCurrentPackProgress();
            if (player && progress)
                progress->setChampionshipCar(static_cast<uint16_t>(player->carFlagBit << 8 | player->car));
            requestNow(STATE_TOURNAMENT_LADDER);
            break;
        }
        // Runs as an after action, once the ladder screen and its music are in place. The type
        // check guards the cast.
        case ACT_SETUP_ROUND:
            if (RaceRules* race = m_gameData->getRaceMode(); race && race->getRaceType() == RACE_TOURNAMENT)
                static_cast<TournamentRace*>(race)->setupRound();
            break;
        case ACT_TOURNAMENT_END:
            endTournamentRace();
            break;
        case ACT_DUEL_END:
            endDuel();
            break;
        // Clears the last screen and its sounds ahead of the victory screen. The music is not
        // touched, neither here nor by the row.
        case ACT_VICTORY_PREPARE:
            setScreen(nullptr);
            if (m_soundScape)
                m_soundScape->reset();
            m_gameData->getSoundManager()->stopAllEffects();
            break;
        // The screen goes before the profile is emptied. Selecting -1 then leaves no profile
        // chosen, and the profile menu opens again.
        case ACT_PROFILE_DELETE:
            setScreen(nullptr);
            if (Profile* profile = m_gameData->getCurrentProfile()) {
                profile->reset();
                m_gameData->getSaveData()->selectProfile(-1);
            }
            requestNow(STATE_PROFILE_MENU);
            break;
        case ACT_MP_END:
            endMultiplayerRace();
            break;
        // finishRace records nothing here but brings the menu resources back, and as a before
        // action it does so ahead of the lost connection screen.
        case ACT_MP_ABORTED:
            finishRace(state, false, false);
            break;
        // The power mode is set after startRace, so the demo runs with kPowerOn whatever was set
        // before.
        case ACT_DEMO_RUNNING:
            startRace(STATE_DEMO_END);
            setPowerMode(kPowerOn);
            break;
        case ACT_DEMO_END:
            finishRace(state, false, false);
            m_gameData->switchState(STATE_MAIN_MENU);
            break;
        // Music is stopped before its module is unloaded, and the screen goes before the menu
        // resources; the exit comes last.
        case ACT_QUIT:
            m_gameData->getSoundManager()->stopMusic();
            m_gameData->getSoundManager()->unloadMusic();
            setScreen(nullptr);
            m_gameData->unloadMenuResources();
            TScCore::exit();
            break;
        case ACT_NONE:
            break;
    }
}
