#pragma once
// A fixed-capacity list of coloured screen-space line segments for diagnostic overlays. Lines are
// pushed in screen pixels, or as world-space segments projected through a scene camera and
// clipped to its near and far planes and its viewport; the whole list is then drawn onto a
// surface and cleared for the next frame. All coordinates are 16.16 pixels; the clipping and
// projection arithmetic is the exact 16.16 one (64-bit products shifted right by 16, quotients
// truncated toward zero), so the same segments give the same pixels everywhere.
//
// The list owns its arrays; whoever created the list owns it.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScVector.h"

class TScSurface;
class TSeGraphCamera;

class TSeDebugLines {
public:
    // An empty list of `capacity` entries; null when the capacity is negative or memory runs out.
    static TSeDebugLines* create(int32_t capacity);
    ~TSeDebugLines() { destroy(); }
    TSeDebugLines(const TSeDebugLines&) = delete;
    TSeDebugLines& operator=(const TSeDebugLines&) = delete;

    // Frees the arrays; the list holds nothing afterwards.
    void destroy();
    int32_t getCount() const { return m_count; }
    int32_t getCapacity() const { return m_capacity; }
    void clear() { m_count = 0; }

    // Stores the line unchanged; returns the new count, or the capacity when the list was full.
    int32_t push(TScFixed x1, TScFixed y1, TScFixed x2, TScFixed y2, uint32_t colour);
    // Projects the world-space segment through the camera, clips it and stores what is left, with
    // the colour 0xRRGGBBAA turned into 0xAARRGGBB. Returns the count when the list was full, 1 for
    // a segment dropped before the screen clip (behind the near or beyond the far plane, or
    // projecting to w 0), else 1 when the clipped line was stored and 0 when nothing of it was
    // left on the viewport.
    int32_t pushProjected(const TScVector3& p1, const TScVector3& p2, const TSeGraphCamera* camera,
                          uint32_t colour);
    // Clips entry `index` in place to the closed rectangle; false (entry unchanged) when nothing
    // of it is left.
    bool clipLine(int32_t index, TScFixed xMin, TScFixed yMin, TScFixed xMax, TScFixed yMax);
    // Every line with TScSurface::drawLine, in order; the list is not cleared.
    void draw(TScSurface* surface) const;
    // The depth cut of pushProjected: moves the ends of the view-space segment a-b onto the depths
    // n and f where it crosses them (z exactly n or f); false when nothing of it lies between.
    static bool clipDepth(TScVector3& a, TScVector3& b, TScFixed n, TScFixed f);

    TScFixed getX1(int32_t i) const { return m_x1[i]; }
    TScFixed getY1(int32_t i) const { return m_y1[i]; }
    TScFixed getX2(int32_t i) const { return m_x2[i]; }
    TScFixed getY2(int32_t i) const { return m_y2[i]; }
    uint32_t getColour(int32_t i) const { return m_colour[i]; }

private:
    TSeDebugLines() = default;

    int32_t m_capacity = 0;
    int32_t m_count = 0;
    TScFixed* m_x1 = nullptr;
    TScFixed* m_y1 = nullptr;
    TScFixed* m_x2 = nullptr;
    TScFixed* m_y2 = nullptr;
    uint32_t* m_colour = nullptr;
};
