#pragma once
// A panoramic image behind the scene: scrolled sideways by the active camera's heading and up and
// down by its pitch, with flat sky and ground colours filling the viewport above and below it.
// Drawn through the 2D layer. Configured by a settings file:
//
//   skyBox.backDrop.texture             image file (in the data root or a mounted library)
//   skyBox.backDrop.loopCount           repeats over a full turn; 0 derives the scale from the camera
//   skyBox.backDrop.horizontalOffset    pixels added to the horizontal scroll
//   skyBox.backDrop.verticalOffset      pixels added to the vertical position
//   skyBox.backDrop.skyColor            0xRRGGBB above the image; -1: the average of its top row
//   skyBox.backDrop.groundColor         0xRRGGBB below it; -1: the average of its bottom row
//   skyBox.backDrop.scaleDoubleVertical not 0: the layout counts the image twice as high
//
// The back-drop owns its 2D image, which owns the loaded surface.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/scene/extras/TSeBackDrop.h"

class TSc2DImage;
class TScSurface;
class TSeGraphCamera;

class TSeSkyBoxBackDrop : public TSeBackDrop {
public:
    // Null when the settings file cannot be read, the image is missing, unreadable or empty, or
    // the 2D layer cannot make an image of it.
    static TSeSkyBoxBackDrop* create(const char* settingsName);
    ~TSeSkyBoxBackDrop() override;
    TSeSkyBoxBackDrop(const TSeSkyBoxBackDrop&) = delete;
    TSeSkyBoxBackDrop& operator=(const TSeSkyBoxBackDrop&) = delete;

    // Fills the sky band, draws the image columns and fills the ground band of the active
    // camera's viewport, inside a 2D bracket.
    void render(TSeRenderContext* renderContext) override;

    // 0xAARRGGBB, alpha always 0xFF.
    uint32_t getSkyColour() const { return m_skyColour; }
    uint32_t getGroundColour() const { return m_groundColour; }
    int32_t getImageWidth() const { return m_imageWidth; }
    int32_t getImageHeight() const { return m_imageHeight; }
    int32_t getLoopCount() const { return m_loopCount; }
    // Image pixels per radian of heading; with loop count 0 the last render's.
    TScFixed getHorizontalScale() const { return m_horizontalScale; }

    // 0xRRGGBB of the average colour of one row (clamped into the surface) at 5 bits a channel.
    static uint32_t averageRowColour(TScSurface* surface, int32_t row);
    // Pixels per radian that repeat an image of `width` pixels `loops` times a full turn.
    static TScFixed scaleForLoops(int32_t loops, int32_t width);

private:
    TSeSkyBoxBackDrop() = default;
    // The loop count the camera's lens asks for: a full turn in pixels of its viewport, in whole
    // images, rounded.
    int32_t loopsForCamera(const TSeGraphCamera* camera) const;
    // Heading and elevation of the camera's view, in radians.
    static void viewAngles(const TSeGraphCamera* camera, TScFixed& heading, TScFixed& elevation);
    void fill(int32_t y, int32_t height, uint32_t colour) const;

    TSc2DImage* m_image = nullptr;
    int32_t m_imageWidth = 0;
    int32_t m_imageHeight = 0;
    int32_t m_loopCount = 0;
    int32_t m_horizontalOffset = 0;
    int32_t m_verticalOffset = 0;
    TScFixed m_horizontalScale = TScFixed::fromRaw(0);
    uint32_t m_skyColour = 0xFF000000u;
    uint32_t m_groundColour = 0xFF000000u;
    // The viewport of the last render.
    int32_t m_viewportWidth = 0;
    int32_t m_viewportHeight = 0;
    int32_t m_viewportX = 0;
    int32_t m_viewportY = 0;
    bool m_doubleVertical = false;
};
