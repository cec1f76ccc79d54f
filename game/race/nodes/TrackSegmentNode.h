#pragma once
// A numbered piece of road (GAME_NODE_TRACK_SEGMENT): a group whose height fields are the ground
// the cars drive on, with links to the segments before and after it and the visibility lists of
// the race view. TrackData numbers and links the segments from their names after a level has
// loaded; after loading the segment's meshes get their detail distances (full detail for "*_HD"
// meshes, the track's limits for the others). Only cars meet it. The graph owns it.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScVector.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

class TSeGraphHeightFieldCollider;

class TrackSegmentNode : public TSeGraphGroup {
public:
    static constexpr int32_t kLinks = 2;
    static constexpr int32_t kListSize = 2;
    static constexpr int32_t kDefaultFirstDepth = 2;
    static constexpr int32_t kDefaultSecondDepth = 4;
    // Detail distances that never reduce: 32760.0.
    static constexpr int32_t kFullDetail = 32760 << 16;

    // A registered segment with the current track's detail limits, or null.
    static TrackSegmentNode* create(TSeGraph* graph, int32_t index);
    // Group init, then the detail limits of the current race's track (0 without one).
    bool init(TSeGraph* graph, int32_t index, int32_t typeId);

    // Group refresh; no world bounds, not in the parent's bounds, not ticking, static; then the
    // detail distances of every mesh below it.
    void refresh() override;
    bool canCollideWith(const TSeGraphGroup* other) const override;

    // The first height-field collider of the node's own colliders; null when it has none.
    static TSeGraphHeightFieldCollider* findHeightField(const TSeGraphGroup* node);
    // The distance from the point down (or up) to the nearest surface of the height fields of the
    // segment and its direct child groups, with that surface's upward normal in `normal` (when not
    // null; the normal of the last field that answered); -1.0 when none lies under the point.
    TScFixed probeGround(const TScVector3& point, TScVector3* normal) const;

    // --- What TrackData sets up (segment numbers; -1 = none) --------------------------------------
    int32_t getNumber() const { return m_number; }
    void setNumber(int32_t number) { m_number = number; }
    const TScVector3& getCentre() const { return m_centre; }
    void setCentre(const TScVector3& centre) { m_centre = centre; }
    int32_t getForwardLink(int32_t n) const { return m_forward[n]; }
    void setForwardLink(int32_t n, int32_t segment) { m_forward[n] = segment; }
    int32_t getBackwardLink(int32_t n) const { return m_backward[n]; }
    void setBackwardLink(int32_t n, int32_t segment) { m_backward[n] = segment; }
    // Segments shown in addition to those in depth, and segments kept hidden; false when the list
    // is full.
    bool addExtraVisible(int32_t segment);
    bool addHidden(int32_t segment);
    int32_t getExtraVisibleCount() const { return m_extraVisibleCount; }
    int32_t getExtraVisible(int32_t i) const { return m_extraVisible[i]; }
    int32_t getHiddenCount() const { return m_hiddenCount; }
    int32_t getHidden(int32_t i) const { return m_hidden[i]; }
    // The two visibility depths of the race view.
    void setDepths(int32_t first, int32_t second) {
        m_firstDepth = first;
        m_secondDepth = second;
    }
    int32_t getFirstDepth() const { return m_firstDepth; }
    int32_t getSecondDepth() const { return m_secondDepth; }
    TScFixed getPerspectiveLimit() const { return m_perspectiveLimit; }
    TScFixed getTexturingLimit() const { return m_texturingLimit; }

private:
    // The detail distances of the meshes of the group's geometries and, recursively, child groups.
    void setDetailBelow(const TSeGraphGroup* group) const;

    int32_t m_number = -1;
    TScVector3 m_centre{};
    int32_t m_forward[kLinks] = {-1, -1};
    int32_t m_backward[kLinks] = {-1, -1};
    int32_t m_extraVisible[kListSize] = {-1, -1};
    int32_t m_extraVisibleCount = 0;
    int32_t m_hidden[kListSize] = {-1, -1};
    int32_t m_hiddenCount = 0;
    int32_t m_secondDepth = kDefaultSecondDepth;
    int32_t m_firstDepth = kDefaultFirstDepth;
    TScFixed m_perspectiveLimit = TScFixed::fromRaw(0);
    TScFixed m_texturingLimit = TScFixed::fromRaw(0);
};
