/*
 * Connects five screen ids with functions that build the screens, so that the factory can make
 * them without knowing their classes. The small makers give differing create() functions one
 * common signature.
 */
#include "game/menus/info/InfoScreens.h"

#include "game/app/screens/ScreenFactory.h"
#include "game/menus/info/CreditsScreen.h"
#include "game/menus/info/HighScoreSelectScreen.h"
#include "game/menus/info/HighScoresScreen.h"
#include "game/menus/info/InstructionsScreen.h"
#include "game/menus/info/OptionsScreen.h"

namespace {

// Serves screens whose create() needs just the device and the graph; a screen that takes more from
// ScreenArgs needs a maker of its own, like the two below.
template <class Screen>
MenuScreen* makePlain(const ScreenArgs& args) {
    return Screen::create(args.device, args.graph);
}

MenuScreen* makeHighScores(const ScreenArgs& args) {
    return HighScoresScreen::create(args.device, args.graph, args.packId, args.trackIndex);
}

MenuScreen* makeCredits(const ScreenArgs& args) {
    return CreditsScreen::create(args.device, args.graph, args.resources);
}

}  // namespace

void installInfoScreens(ScreenFactory* factory) {
    factory->install(SCREEN_OPTIONS, makePlain<OptionsScreen>);
    factory->install(SCREEN_HIGH_SCORE_SELECT, makePlain<HighScoreSelectScreen>);
    factory->install(SCREEN_HIGH_SCORES, makeHighScores);
    factory->install(SCREEN_CREDITS, makeCredits);
    factory->install(SCREEN_INSTRUCTIONS, makePlain<InstructionsScreen>);
}
