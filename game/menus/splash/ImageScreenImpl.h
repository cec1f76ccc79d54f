#pragma once
// The splash screen of the engine and title states: one picture, faded in from a colour, shown,
// and faded out to a colour before its end time; at the end time, on a tap anywhere or on any
// engine key it sets the next state at once (no blank screen). It has no layout and no widgets:
// the screen listens to its own root, which takes keys without the focus. The picture is owned;
// a picture that cannot be loaded ends the game.

#include <cstdint>

#include "game/app/screens/ScreenInterfaces.h"

class TSc2DImage;

class ImageScreenImpl : public ImageScreen {
public:
    // Fades lengths 0, colours opaque black, no end time. Null when the screen cannot be made.
    static ImageScreenImpl* create(TScGraphicsDevice* device, TSeGraph* graph);
    ~ImageScreenImpl() override;

    // Replaces the picture; fatal "ImageScreen: Unable to load image <name>" when it does not load.
    void setImage(const char* fileName) override;
    void setEndTime(int32_t time) override { m_endTime = time; }
    void setFadeIn(uint32_t colour, int32_t length) override;
    void setFadeOut(uint32_t colour, int32_t length) override;

    // The start of the fades.
    void enter() override;
    // Frees the picture.
    void leave() override;
    // Finishes once the end time has come.
    void update() override;
    // Fade-in colour under the rising picture, the picture, or the fade-out colour under the
    // sinking picture, by the engine clock.
    void paint() override;
    bool onPointerUp(int32_t x, int32_t y) override;
    using MenuScreen::onPointerUp;
    void onControlKeyDown(TSeGuiComponent* widget, int32_t code) override;
    using MenuScreen::onControlKeyDown;

    // The picture's opacity at the engine time `now`, 0-255, and the colour under it; false when
    // the picture shows plainly.
    bool fadeAt(uint32_t now, int32_t* opacity, uint32_t* colour) const;
    TSc2DImage* getImage() const { return m_image; }
    int32_t getEndTime() const { return m_endTime; }

private:
    ImageScreenImpl(TScGraphicsDevice* device, TSeGraph* graph) : ImageScreen(device, graph) {}
    void finish();

    TSc2DImage* m_image = nullptr;
    uint32_t m_startTime = 0;
    int32_t m_endTime = -1;
    int32_t m_fadeInLength = 0;
    int32_t m_fadeOutLength = 0;
    uint32_t m_fadeInColour = 0xFF000000;
    uint32_t m_fadeOutColour = 0xFF000000;
};
