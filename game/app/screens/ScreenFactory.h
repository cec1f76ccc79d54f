#pragma once
// The one table through which the application makes the screen of each game state, keyed by screen
// class. Every screen's own code installs its maker; a class without a maker has not been built,
// and the state flow then shows no screen for it. A maker returns null when the screen's
// initialisation fails.
//
// Makers of these classes must make the class named, since the application uses their operations:
// SCREEN_IMAGE an ImageScreen, SCREEN_CAR_SELECT a CarSelectScreen, SCREEN_LOADING a
// LoadingScreen and SCREEN_RACE a RaceScreen (game/app/screens/ScreenInterfaces.h).

#include <cstdint>

class ContentList;
class MenuScreen;
class ResourceStack;
class TScGraphicsDevice;
class TSeGraph;
class TSeRenderContext;
class TSeSoundScape;

enum ScreenClass : int32_t {
    SCREEN_IMAGE,
    SCREEN_INPUT_NAME,
    SCREEN_MAIN_MENU,
    SCREEN_CREDITS,
    SCREEN_QUICK_RACE,
    SCREEN_CAR_SELECT,
    SCREEN_TRACK_SELECT,
    SCREEN_DIFFICULTY,
    SCREEN_CHAMPIONSHIP_BAR,
    SCREEN_CHAMPIONSHIP_RACE,
    SCREEN_CHAMPIONSHIP_LADDER,
    SCREEN_CHAMPIONSHIP_VICTORY,
    SCREEN_HIGH_SCORE_SELECT,
    SCREEN_HIGH_SCORES,
    SCREEN_PROFILE,
    SCREEN_DELETE_PROFILE,
    SCREEN_MP_SERVER_LIST,
    SCREEN_MP_CLIENT,
    SCREEN_MP_HOST,
    SCREEN_MP_CONNECTING,
    SCREEN_MP_LOST_CONNECTION,
    SCREEN_OPTIONS,
    SCREEN_INSTRUCTIONS,
    SCREEN_BLANK,
    SCREEN_LOW_BATTERY,
    SCREEN_LOADING,
    SCREEN_RACE,
    SCREEN_CLASS_COUNT,
};

// What a screen is made with; each maker takes what its class needs.
struct ScreenArgs {
    TScGraphicsDevice* device = nullptr;
    TSeGraph* graph = nullptr;
    // Car selection and the race.
    TSeRenderContext* renderContext = nullptr;
    // The race.
    TSeSoundScape* soundScape = nullptr;
    // Car and track selection.
    ContentList* contentList = nullptr;
    // Credits.
    ResourceStack* resources = nullptr;
    // The high-score table's pack and track.
    uint16_t packId = 0;
    uint8_t trackIndex = 0;
};

using ScreenMaker = MenuScreen* (*)(const ScreenArgs& args);

class ScreenFactory {
public:
    // Only the blank screen is installed.
    ScreenFactory();

    void install(ScreenClass screenClass, ScreenMaker maker);
    bool isInstalled(ScreenClass screenClass) const { return maker(screenClass) != nullptr; }
    // Null when the class has no maker or the maker fails.
    MenuScreen* create(ScreenClass screenClass, const ScreenArgs& args) const;
    // The class name, for trace lines.
    static const char* getClassName(ScreenClass screenClass);

private:
    ScreenMaker maker(ScreenClass screenClass) const;

    ScreenMaker m_makers[SCREEN_CLASS_COUNT] = {};
};
