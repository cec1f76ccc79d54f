#pragma once
// Lens flares: for each target node, a chain of flare images along the line from the node's screen
// position through the screen centre, added onto the frame, faded out over a band beyond the
// screen edges and beyond a view depth. Configured by a settings file ("<level>-flares.ini"):
//
//   FLARECOUNT    flares n, 1 to kMaxFlares      TARGETCOUNT   targets, 0 to kMaxTargets
//   POS<i>        place of flare i (1..n) on the axis: 1.0 at the light, 0 at the centre
//   FILE<i>       image of flare i; black is transparent
//   TARGET<i>     name of target node i (1..count)    BRIGHTNESS<i>  its brightness, 0 to 1.0
//   FADEWIDTH     pixels beyond the screen edges over which a flare fades out
//   FADEDISTANCE  view depth beyond which flares fade (1000.0 when absent)
//   FADEDEPTH     depth over which they fade to nothing (1000.0 when absent; 0 or less cuts them
//                 off at the fade distance)
//
// A device with a direct frame buffer gets the flares as run-length sprites added into its back
// buffer. Any other device never shows back-buffer writes, so there each flare is a 2D image drawn
// with BLEND_ADD_ALPHA at the same place and opacity: black adds nothing, so the picture is the
// same. The lens flares own their sprites and images; whoever made them owns them.

#include <cstdint>

#include "engine/core/math/TScFixed.h"

class TSc2DImage;
class TScRleSprite;
class TScSurface;
class TSeGraph;
class TSeGraphCamera;
class TSeRenderContext;

class TSeLensFlare {
public:
    // Larger counts in a file are refused rather than sized from it.
    static constexpr int32_t kMaxFlares = 64;
    static constexpr int32_t kMaxTargets = 256;

    enum DrawPath : int32_t {
        // Chosen by the current graphics device when the flares are made.
        PATH_AUTO = 0,
        PATH_FRAME_BUFFER = 1,
        PATH_2D_LAYER = 2,
    };

    // Null when the settings file cannot be read, FLARECOUNT is missing or outside 1 to kMaxFlares,
    // or TARGETCOUNT is outside 0 to kMaxTargets. A flare whose image cannot be had is left out of
    // the drawing; a target name the graph does not know leaves that target without a node.
    static TSeLensFlare* create(TSeGraph* graph, const char* settingsName, DrawPath path = PATH_AUTO);
    virtual ~TSeLensFlare();
    TSeLensFlare(const TSeLensFlare&) = delete;
    TSeLensFlare& operator=(const TSeLensFlare&) = delete;

    // Draws the flares of every target in order, from the graph's active camera.
    void render(TSeRenderContext* renderContext);

    // Appends a target (brightness clamped to 0 to 1.0); false when memory runs out.
    bool addTarget(int32_t graphIndex, TScFixed brightness, bool enabled);
    // Removes one target, keeping the order of the others.
    void removeTarget(int32_t target);
    void setTargetBrightness(int32_t target, TScFixed brightness);
    void setTargetEnabled(int32_t target, bool enabled);
    int32_t getTargetCount() const { return m_targetCount; }
    int32_t getTargetIndex(int32_t target) const { return m_targetIndices[target]; }
    TScFixed getTargetBrightness(int32_t target) const { return m_targetBrightness[target]; }
    bool isTargetEnabled(int32_t target) const { return m_targetEnabled[target]; }

    int32_t getFlareCount() const { return m_flareCount; }
    TScFixed getFlarePosition(int32_t flare) const { return m_positions[flare]; }
    // False for a flare left out: its image could not be had.
    bool hasFlare(int32_t flare) const { return m_sprites[flare] || m_images[flare]; }
    DrawPath getDrawPath() const { return m_path; }
    int32_t getFadeWidth() const { return m_fadeWidth; }
    TScFixed getFadeDistance() const { return m_fadeDistance; }
    TScFixed getFadeDepth() const { return m_fadeDepth; }

    // Brightness level 0-32 of a light at view depth z and screen point (sx, sy) of a W x H
    // viewport; 0 draws nothing. Depth and edge fades times 32 times the brightness.
    int32_t level(TScFixed z, TScFixed sx, TScFixed sy, int32_t width, int32_t height,
                  TScFixed brightness) const;

private:
    TSeLensFlare() = default;
    bool allocateFlares(int32_t count);
    // The flare's picture for the draw path; false when its image cannot be had.
    bool loadFlare(int32_t flare, const char* file);
    bool growTargets(int32_t capacity);
    void renderTarget(TSeRenderContext* renderContext, const TSeGraphCamera* camera, int32_t target);
    // Every flare of one light at screen point (sx, sy) of the camera's device viewport.
    void drawFlares(TSeRenderContext* renderContext, const TSeGraphCamera* camera, TScFixed sx, TScFixed sy,
                    int32_t level);

    TScRleSprite** m_sprites = nullptr;
    TSc2DImage** m_images = nullptr;
    TScFixed* m_positions = nullptr;
    TScFixed* m_halfWidths = nullptr;
    TScFixed* m_halfHeights = nullptr;
    int32_t m_flareCount = 0;
    TSeGraph* m_graph = nullptr;
    int32_t m_targetCount = 0;
    int32_t m_targetCapacity = 0;
    int32_t* m_targetIndices = nullptr;
    TScFixed* m_targetBrightness = nullptr;
    bool* m_targetEnabled = nullptr;
    int32_t m_fadeWidth = 0;
    TScFixed m_fadeDistance = TScFixed::fromInt(1000);
    TScFixed m_fadeDepth = TScFixed::fromInt(1000);
    DrawPath m_path = PATH_FRAME_BUFFER;
};
