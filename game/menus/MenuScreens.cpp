/*
 * Ties screen identifiers to the functions that make the screens. installMenuScreens hands the
 * factory one function pointer per identifier and creates no screen itself. A maker, once called,
 * picks from ScreenArgs just the values its screen's create needs, so makers of different screens
 * share one signature. Screens that need the device and graph alone share a template; the others
 * have a maker of their own.
 */
#include "game/menus/MenuScreens.h"

#include "game/app/screens/ScreenFactory.h"
#include "game/menus/championship/ChampionshipBarScreen.h"
#include "game/menus/championship/ChampionshipLadderScreen.h"
#include "game/menus/championship/ChampionshipRaceScreen.h"
#include "game/menus/championship/ChampionshipVictoryScreen.h"
#include "game/menus/info/CreditsScreen.h"
#include "game/menus/info/HighScoreSelectScreen.h"
#include "game/menus/info/HighScoresScreen.h"
#include "game/menus/info/InstructionsScreen.h"
#include "game/menus/info/OptionsScreen.h"
#include "game/menus/profiles/DeleteProfileScreen.h"
#include "game/menus/profiles/InputNameScreen.h"
#include "game/menus/profiles/ProfileScreen.h"
#include "game/menus/setup/CarSelectScreenImpl.h"
#include "game/menus/setup/DifficultyScreen.h"
#include "game/menus/setup/MainMenuScreen.h"
#include "game/menus/setup/QuickRaceScreen.h"
#include "game/menus/setup/TrackSelectScreen.h"
#include "game/menus/splash/ImageScreenImpl.h"
#include "game/menus/splash/LowBatteryScreen.h"

namespace {

// The screens made from the device and the graph alone.
template <class Screen>
MenuScreen* makePlain(const ScreenArgs& args) {
    // Screen needs a static create taking the device and the graph and returning something that
    // converts to MenuScreen*. A screen with further parameters does not compile here and needs
    // its own maker.
    return Screen::create(args.device, args.graph);
}

MenuScreen* makeCarSelect(const ScreenArgs& args) {
    // The render context and the content list come from the arguments, so whoever asks for this
    // screen has to fill them in.
    return CarSelectScreenImpl::create(args.device, args.graph, args.renderContext, args.contentList);
}

MenuScreen* makeTrackSelect(const ScreenArgs& args) {
    return TrackSelectScreen::create(args.device, args.graph, args.contentList);
}

MenuScreen* makeHighScores(const ScreenArgs& args) {
    // The pack and the track are read when the maker runs, not when it is installed, so one
    // installed maker serves all tables.
    return HighScoresScreen::create(args.device, args.graph, args.packId, args.trackIndex);
}

MenuScreen* makeCredits(const ScreenArgs& args) {
    return CreditsScreen::create(args.device, args.graph, args.resources);
}

}  // namespace

// The factory is used without a test and must not be null. A new screen needs its header above and
// a line here.
void installMenuScreens(ScreenFactory* factory) {
    factory->install(SCREEN_IMAGE, makePlain<ImageScreenImpl>);
    factory->install(SCREEN_LOW_BATTERY, makePlain<LowBatteryScreen>);
    factory->install(SCREEN_MAIN_MENU, makePlain<MainMenuScreen>);
    factory->install(SCREEN_QUICK_RACE, makePlain<QuickRaceScreen>);
    factory->install(SCREEN_DIFFICULTY, makePlain<DifficultyScreen>);
    factory->install(SCREEN_CAR_SELECT, makeCarSelect);
    factory->install(SCREEN_TRACK_SELECT, makeTrackSelect);
    factory->install(SCREEN_PROFILE, makePlain<ProfileScreen>);
    factory->install(SCREEN_INPUT_NAME, makePlain<InputNameScreen>);
    factory->install(SCREEN_DELETE_PROFILE, makePlain<DeleteProfileScreen>);
    factory->install(SCREEN_OPTIONS, makePlain<OptionsScreen>);
    factory->install(SCREEN_HIGH_SCORE_SELECT, makePlain<HighScoreSelectScreen>);
    factory->install(SCREEN_HIGH_SCORES, makeHighScores);
    factory->install(SCREEN_CREDITS, makeCredits);
    factory->install(SCREEN_INSTRUCTIONS, makePlain<InstructionsScreen>);

    // The championship screens also need no more than the device and the graph.
    factory->install(SCREEN_CHAMPIONSHIP_BAR, makePlain<ChampionshipBarScreen>);
    factory->install(SCREEN_CHAMPIONSHIP_RACE, makePlain<ChampionshipRaceScreen>);
    factory->install(SCREEN_CHAMPIONSHIP_LADDER, makePlain<ChampionshipLadderScreen>);
    factory->install(SCREEN_CHAMPIONSHIP_VICTORY, makePlain<ChampionshipVictoryScreen>);
}
