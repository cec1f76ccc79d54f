#pragma once
// The screens whose own operations the application calls while it runs the state flow. The
// libraries that implement them install their makers in the screen factory.

#include <cstdint>

#include "game/app/flow/LevelLoading.h"
#include "game/app/screens/MenuScreen.h"

// The splash picture with its fades (states 1 and 2).
class ImageScreen : public MenuScreen {
public:
    // A picture that cannot be loaded ends the program.
    virtual void setImage(const char* fileName) = 0;
    // Engine clock milliseconds; -1 = none.
    virtual void setEndTime(int32_t time) = 0;
    // 0xAARRGGBB colours, lengths in milliseconds.
    virtual void setFadeIn(uint32_t colour, int32_t length) = 0;
    virtual void setFadeOut(uint32_t colour, int32_t length) = 0;

protected:
    using MenuScreen::MenuScreen;
};

// The car selection, also used to present one newly won car.
class CarSelectScreen : public MenuScreen {
public:
    // Before entry: show only the car at that content-list position, paging off.
    virtual void showUnlockedCar(int32_t position) = 0;

protected:
    using MenuScreen::MenuScreen;
};

// The loading picture, shown while the level loader loads a race; it moves on when told.
class LoadingScreen : public MenuScreen, public LevelLoadListener {
protected:
    using MenuScreen::MenuScreen;
};

// The race itself.
class RaceScreen : public MenuScreen {
public:
    // Pauses a race that can pause (the simulation and audio stop); the pause panel opens.
    virtual void pause() = 0;
    // Lets go of the player's pedals and steering.
    virtual void releaseControls() = 0;
    // Leaving the pause is then to resume the audio.
    virtual void setAudioResumePending(bool pending) = 0;
    // A demo race ends this long after its finish.
    virtual void setDemoEndDelay(uint32_t ms) = 0;

protected:
    using MenuScreen::MenuScreen;
};
