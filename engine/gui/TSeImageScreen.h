#pragma once
// A splash screen: one full-screen image, stretched to the display, faded in from a colour and out
// to a colour, shown until an end time or until the user skips it, after which it asks the
// application state for the next state. A screen without a widget tree. It owns its image; the
// graphics device and the scene graph (whose state manager is the application state) belong to the
// application. Main thread only.

#include <cstdint>

#include "engine/gui/TSeScreen.h"

class TSc2DImage;
class TScGraphicsDevice;
class TSeGraph;

class TSeImageScreen : public TSeScreen {
public:
    using TSeScreen::onKeyDown;
    using TSeScreen::onKeyUp;
    using TSeScreen::onPointerDown;
    using TSeScreen::onPointerMove;
    using TSeScreen::onPointerUp;

    // The next-state request goes to the graph's state manager (none, or no graph: the screen
    // requests nothing). Null for a null device or when memory runs out.
    static TSeImageScreen* create(TScGraphicsDevice* device, TSeGraph* graph);
    ~TSeImageScreen() override;

    // Replaces the image. A file that cannot be read ends the program through the fatal path; an
    // image of another size than the screen is resized to it (kept as it is when that fails).
    void load(const char* fileName);

    // Start of the fades.
    void enter() override;
    // Frees the image.
    void leave() override;
    // From the end time on, requests the next state on every update.
    void update() override;
    // The fade-in colour and the rising image, the image, or the fade-out colour and the sinking
    // image, by the engine clock.
    void paint() override;
    // Releases skip unless skipping is locked.
    bool onPointerUp(int32_t x, int32_t y) override;
    bool onControlKeyUp(int32_t code) override;
    virtual void updateAndPaint();

    void skip();
    void requestNextState();

    void setNextState(int32_t state) { m_nextState = state; }
    int32_t getNextState() const { return m_nextState; }
    // Engine clock milliseconds; -1 = no end.
    void setEndTime(int32_t time) { m_endTime = time; }
    int32_t getEndTime() const { return m_endTime; }
    void setSkipLocked(bool locked) { m_skipLocked = locked; }
    bool isSkipLocked() const { return m_skipLocked; }
    // Milliseconds; 0 = no fade.
    void setFadeInTime(int32_t ms) { m_fadeInTime = ms; }
    void setFadeOutTime(int32_t ms) { m_fadeOutTime = ms; }
    // 0xAARRGGBB.
    void setFadeInColour(uint32_t colour) { m_fadeInColour = colour; }
    void setFadeOutColour(uint32_t colour) { m_fadeOutColour = colour; }
    TSc2DImage* getImage() const { return m_image; }

private:
    TSeImageScreen(TScGraphicsDevice* device, TSeGraph* graph);
    TSeImageScreen(const TSeImageScreen&) = delete;
    TSeImageScreen& operator=(const TSeImageScreen&) = delete;
    // Clears to the colour and draws the image over it at the opacity (none below 1).
    void paintFade(uint32_t colour, int32_t opacity);

    TScGraphicsDevice* m_device;
    TSeGraph* m_graph;
    TSc2DImage* m_image = nullptr;
    int32_t m_nextState = 0;
    uint32_t m_startTime = 0;
    int32_t m_endTime = -1;
    bool m_skipLocked = false;
    int32_t m_fadeInTime = 0;
    int32_t m_fadeOutTime = 0;
    uint32_t m_fadeInColour = 0xFF000000;
    uint32_t m_fadeOutColour = 0xFF000000;
};
