/*
 * Registers creator functions for the loading and race screens, so the factory can make either
 * from one set of arguments.
 */
#include "game/race/screen/RaceScreens.h"

#include "game/app/screens/ScreenFactory.h"
#include "game/race/screen/LoadingScreenImpl.h"
#include "game/race/screen/RaceScreenImpl.h"

namespace {

MenuScreen* makeLoading(const ScreenArgs& args) {
    return LoadingScreenImpl::create(args.device, args.graph);
}

// The race also needs the render context and sound scape; null means creation failed.
MenuScreen* makeRace(const ScreenArgs& args) {
    return RaceScreenImpl::create(args.device, args.graph, args.renderContext, args.soundScape);
}

}  // namespace

void installRaceScreens(ScreenFactory* factory) {
    factory->install(SCREEN_LOADING, makeLoading);
    factory->install(SCREEN_RACE, makeRace);
}
