#pragma once
// The bounded node that makes things visible: an ordered array of drawables (graph indices of
// meshes, particle systems and sprites), of which the active one renders; switching the active
// position is how level of detail works. Its local bounds enclose every drawable. The array is
// owned, the drawables belong to the graph.

#include <cstdint>

#include "engine/scene/nodes/TSeGraphBoundedNode.h"

class TSeGraphDrawable;

class TSeGraphGeometry : public TSeGraphBoundedNode {
public:
    // A registered geometry of type 3 with an empty one-slot array, or null.
    static TSeGraphGeometry* create(TSeGraph* graph, int32_t index);
    TSeGraphGeometry() = default;
    ~TSeGraphGeometry() override;
    // Bounded init and the one-slot array; false when either cannot be had.
    bool init(TSeGraph* graph, int32_t index, int32_t typeId);

    // Bounded refresh, then every drawable's, then renderable (with the ancestors).
    void refresh() override;
    // The union of every drawable's bounds.
    void computeLocalBounds(TSeBoundingVolume* volume) override;
    // Culls against the active camera, loads the world matrix relative to the camera and renders
    // the active drawable. Without drawables, or with the active position past the end, nothing is
    // drawn.
    void render(TSeRenderContext* renderContext, int32_t unused) override;

    // Appends the drawable and makes the geometry its parent; returns its position, or -1 when the
    // array cannot grow (nothing changes then). There is no removal.
    int32_t addDrawable(int32_t objectIndex);
    int32_t getDrawableCount() const { return m_count; }
    int32_t getCapacity() const { return m_capacity; }
    // Null past the end or when no drawable lives at the index.
    TSeGraphDrawable* getDrawable(int32_t position) const;
    // -1 past the end.
    int32_t getDrawableIndex(int32_t position) const;
    // Not checked against the count; the active position must name a drawable when rendering.
    void setActiveDrawable(int32_t position) { m_active = position; }
    int32_t getActiveDrawablePosition() const { return m_active; }
    TSeGraphDrawable* getActiveDrawable() const { return getDrawable(m_active); }

private:
    int32_t m_count = 0;
    int32_t* m_drawables = nullptr;
    int32_t m_active = 0;
    int32_t m_capacity = 0;
};
