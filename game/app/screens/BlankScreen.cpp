/*
 * Builds the screen in two steps and paints it as a plain clear.
 */
#include "game/app/screens/BlankScreen.h"

#include <new>

#include "engine/core/math/TScFixed.h"
#include "engine/graphics/device/TScGraphicsDevice.h"

BlankScreen* BlankScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    BlankScreen* screen = new (std::nothrow) BlankScreen(device, graph);
    // The constructor cannot report a failure, so init does, and a screen that fails it is deleted
    // here.
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

void BlankScreen::paint() {
    getDevice()->clear(0x000000, TScFixed::fromInt(1), 7);
}
