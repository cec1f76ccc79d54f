/*
 * Keeps one maker function per screen class in a table indexed by the class, and makes screens by
 * calling through it. Both install and the lookup check the range first, so an unknown class is
 * ignored when installing and gives null when creating.
 */
#include "game/app/screens/ScreenFactory.h"

#include "game/app/screens/BlankScreen.h"

namespace {

// Indexed by ScreenClass, so the order must follow the enum exactly; a name added to one needs its
// place in the other.
const char* const kClassNames[SCREEN_CLASS_COUNT] = {
    "ImageScreen",
    "InputNameScreen",
    "MainMenuScreen",
    "CreditsScreen",
    "QuickRaceScreen",
    "CarSelectScreen",
    "TrackSelectScreen",
    "DifficultyScreen",
    "ChampionshipBarScreen",
    "ChampionshipRaceScreen",
    "ChampionshipLadderScreen",
    "ChampionshipVictoryScreen",
    "HighScoreSelectScreen",
    "HighScoresScreen",
    "ProfileScreen",
    "DeleteProfileScreen",
    "MpServerListScreen",
    "MpClientScreen",
    "MpHostScreen",
    "MpConnectingScreen",
    "MpLostConnectionScreen",
    "OptionsScreen",
    "InstructionsScreen",
    "BlankScreen",
    "LowBatteryScreen",
    "LoadingScreen",
    "RaceScreen",
};

MenuScreen* makeBlank(const ScreenArgs& args) {
    return BlankScreen::create(args.device, args.graph);
}

// The enum has a fixed int32_t base, so a cast can bring in negative or too large values; both
// ends are checked before indexing.
bool validClass(ScreenClass screenClass) {
    return screenClass >= 0 && screenClass < SCREEN_CLASS_COUNT;
}

}  // namespace

ScreenFactory::ScreenFactory() {
    install(SCREEN_BLANK, makeBlank);
}

// A later install for the same class replaces the earlier one, and a null maker empties the slot.
void ScreenFactory::install(ScreenClass screenClass, ScreenMaker maker) {
    if (validClass(screenClass))
        m_makers[screenClass] = maker;
}

ScreenMaker ScreenFactory::maker(ScreenClass screenClass) const {
    return validClass(screenClass) ? m_makers[screenClass] : nullptr;
}

MenuScreen* ScreenFactory::create(ScreenClass screenClass, const ScreenArgs& args) const {
    const ScreenMaker make = maker(screenClass);
    return make ? make(args) : nullptr;
}

const char* ScreenFactory::getClassName(ScreenClass screenClass) {
    return validClass(screenClass) ? kClassNames[screenClass] : "?";
}
