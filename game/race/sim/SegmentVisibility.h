#pragma once
// The game's visibility manager in the scene graph's visibility slot. Every rendered frame it
// shows only the track segments near the player's: the walk goes back from the player's segment
// by its first depth and ahead along every branch by its second, with the side roads that join
// the way ahead, then adds the segment's extra-visible list and hides its hidden list. A car is
// drawn exactly when its segment is, and every ticking node gets its frame update with the near
// or far detail level by its distance to the camera. The list of shown segments holds 25 entries:
// a level that would show more stops its walk there. The application owns the one instance.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScVector.h"
#include "engine/scene/managers/TSeVisibilityManager.h"

class TrackData;
class TrackSegmentNode;

class SegmentVisibility : public TSeVisibilityManager {
public:
    static constexpr int32_t kMaxVisible = 25;
    // The detail levels of a ticking node's frame update.
    static constexpr int32_t kNearDetail = 0;
    static constexpr int32_t kFarDetail = 2;

    // Null when out of memory.
    static SegmentVisibility* create();

    // After a level has loaded: the race's far limit, every segment hidden, nothing shown. The
    // level loader names the new track, which the race mode takes only after this reset.
    void resetForTrack(const TrackData* track);
    // The same for the race mode's track.
    void resetForTrack();
    // Once per rendered frame, before the render pass.
    void update() override;
    // Frame updates below a renderable node, near or far from the camera.
    void visit(TSeGraphGroup* node) override;

    int32_t getVisibleCount() const { return m_visibleCount; }
    TrackSegmentNode* getVisible(int32_t i) const { return m_visible[i]; }
    // Squared distance (16.16) from the camera beyond which ticking nodes are far.
    TScFixed getFarLimit() const { return m_farLimit; }
    // True when a node at `position` is near the camera position of the last update.
    bool isNear(const TScVector3& position) const;

private:
    SegmentVisibility() = default;
    // Shows the segment and enters it in the list; false (nothing shown) once the list is full.
    bool show(TrackSegmentNode* segment);
    // Each returns false once the list is full, which ends the whole walk.
    bool showBehind(int32_t segment, int32_t depth);
    bool showAhead(int32_t from, int32_t segment, int32_t depth);
    void hideVisible();

    TrackData* m_track = nullptr;
    TrackSegmentNode* m_visible[kMaxVisible] = {};
    int32_t m_visibleCount = 0;
    TScVector3 m_camera{};
    TScFixed m_farLimit = TScFixed::fromRaw(0);
};
