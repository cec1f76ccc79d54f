#pragma once
// The loading picture shown while the level loader loads a race: the language's own picture
// ("loading.<language code>") or the common one ("loading"). It is the loader's listener: a loaded
// level moves the game on to the race's loaded state at once (the application keeps the picture
// up for its minimum time), a failed one ends the game with the loader's error text. A picture
// that cannot be loaded ends the game. The screen owns its picture until it leaves.

#include <cstdint>

#include "game/app/screens/ScreenInterfaces.h"

class TSc2DImage;

class LoadingScreenImpl : public LoadingScreen {
public:
    // Null when the screen cannot be made.
    static LoadingScreenImpl* create(TScGraphicsDevice* device, TSeGraph* graph);
    ~LoadingScreenImpl() override;

    // Loads the picture and draws it.
    void enter() override;
    void leave() override;
    // The level loads in one go and blocks the frames; meanwhile the screen waits politely.
    void update() override;
    void paint() override;
    void onLevelLoaded() override;
    void onLevelLoadFailed() override;

    // The settings value naming the picture for the current language; null when none does.
    const char* findPictureName() const;
    TSc2DImage* getPicture() const { return m_picture; }

private:
    LoadingScreenImpl(TScGraphicsDevice* device, TSeGraph* graph) : LoadingScreen(device, graph) {}
    void drawPicture();

    TSc2DImage* m_picture = nullptr;
};
