#include "game/race/screen/RaceScreens.h"

#include "game/app/screens/ScreenFactory.h"
#include "game/race/screen/LoadingScreenImpl.h"

namespace {

MenuScreen* makeLoading(const ScreenArgs& args) {
    return LoadingScreenImpl::create(args.device, args.graph);
}

}  // namespace

void installRaceScreens(ScreenFactory* factory) {
    factory->install(SCREEN_LOADING, makeLoading);
}
