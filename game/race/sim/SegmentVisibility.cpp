/*
 * Decides in each frame which segments and cars are drawn, and hands out detail levels. The update
 * hides what the last frame listed, walks the links out from the player's segment, applies that
 * segment's extra and hidden lists, lets the cars follow their segments, and visits the nodes
 * last, because the visit skips what is not renderable. The list of shown segments lives on
 * between frames, so it must be reset when the track changes.
 */
#include "game/race/sim/SegmentVisibility.h"

#include <new>

#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "game/race/car/Car.h"
#include "game/race/nodes/TrackSegmentNode.h"
#include "game/race/rules/RaceAccess.h"
#include "game/race/rules/RaceRules.h"
#include "game/race/sim/RaceTrack.h"

namespace {

// Distances are scaled by 0.01 before squaring so that the 16.16 squares stay in range.
const TScFixed kScale = TScFixed::fromRaw(655);

}  // namespace

SegmentVisibility* SegmentVisibility::create() {
    return new (std::nothrow) SegmentVisibility();
}

void SegmentVisibility::resetForTrack() {
    resetForTrack(trackDataOf(getGraph()));
}

void SegmentVisibility::resetForTrack(const TrackData* track) {
    const RaceRules* race = raceModeOf(getGraph());
    // Without a race the limit is 0, and no node then counts as near.
    m_farLimit = race ? race->getLodLowLimitSq() : TScFixed::fromRaw(0);
    // Forgets the old entries without touching them, as they may belong to the previous track.
    m_visibleCount = 0;
    // Every segment has to be hidden here, since later frames hide only those in the list.
    for (int32_t i = 0; track && i < track->getSegmentCount(); ++i) {
        if (TrackSegmentNode* segment = track->getSegment(i))
            segment->setRenderableLocal(false);
    }
}

// A segment reached by two routes takes two entries; hiding it twice does no harm.
bool SegmentVisibility::show(TrackSegmentNode* segment) {
    if (m_visibleCount >= kMaxVisible)
        return false;
    if (segment) {
        segment->setRenderableLocal(true);
        m_visible[m_visibleCount++] = segment;
    }
    return true;
}

// A missing link only ends its own branch, so it returns true. Depth 3 shows this segment and two
// more behind it along each chain; any depth below 2 shows this one alone.
bool SegmentVisibility::showBehind(int32_t segment, int32_t depth) {
    TrackSegmentNode* s = m_track->getSegment(segment);
    if (!s)
        return true;
    if (!show(s))
        return false;
    if (depth >= 2) {
        for (int32_t link = 0; link < TrackSegmentNode::kLinks; ++link) {
            if (!showBehind(s->getBackwardLink(link), depth - 1))
                return false;
        }
    }
    return true;
}

bool SegmentVisibility::showAhead(int32_t from, int32_t segment, int32_t depth) {
    TrackSegmentNode* s = m_track->getSegment(segment);
    if (!s)
        return true;
    if (!show(s))
        return false;
    if (depth < 2)
        return true;
    for (int32_t link = 0; link < TrackSegmentNode::kLinks; ++link) {
        // This segment becomes the next one's origin, so that the side-road loop there does not
        // walk back along the way just taken.
        if (!showAhead(segment, s->getForwardLink(link), depth - 1))
            return false;
    }
    // Side roads that join the way ahead.
    for (int32_t link = 0; link < TrackSegmentNode::kLinks; ++link) {
        const int32_t back = s->getBackwardLink(link);
        if (back != from && !showBehind(back, depth - 1))
            return false;
    }
    return true;
}

void SegmentVisibility::hideVisible() {
    for (int32_t i = 0; i < m_visibleCount; ++i) m_visible[i]->setRenderableLocal(false);
    m_visibleCount = 0;
}

void SegmentVisibility::update() {
    TSeGraph* graph = getGraph();
    m_track = trackDataOf(graph);
    if (!graph || !m_track)
        return;
    hideVisible();
    const Car* player = m_track->getCar(0);
    const int32_t current = player ? player->getTrackSegment() : -1;
    if (TrackSegmentNode* c = m_track->getSegment(current)) {
        // The player's own segment first, so that a level whose walk fills the list still shows
        // it; the walk stops as soon as the list is full.
        bool room = show(c);
        for (int32_t link = 0; room && link < TrackSegmentNode::kLinks; ++link)
            room = showBehind(c->getBackwardLink(link), c->getFirstDepth());
        // The second depth counts the player's own segment, the first does not: a value of 4 shows
        // three segments ahead but four behind.
        for (int32_t link = 0; room && link < TrackSegmentNode::kLinks; ++link)
            room = showAhead(current, c->getForwardLink(link), c->getSecondDepth() - 1);
        for (int32_t i = 0; i < c->getExtraVisibleCount(); ++i) {
            TrackSegmentNode* extra = m_track->getSegment(c->getExtraVisible(i));
            // One that is already shown is passed over, so that it does not use up a second entry.
            if (extra && !extra->isRenderable())
                show(extra);
        }
        // Comes after the walk and the extras, so the hidden list wins over both. The segments
        // keep their entries.
        for (int32_t i = 0; i < c->getHiddenCount(); ++i) {
            if (TrackSegmentNode* hidden = m_track->getSegment(c->getHidden(i)))
                hidden->setRenderableLocal(false);
        }
    }
    // Without an active camera the last known position stays in use.
    if (const TSeGraphCamera* camera = graph->getActiveCamera())
        m_camera = camera->getWorldPosition();
    forEachCar(m_track, [this](Car* car) {
        const TrackSegmentNode* segment = m_track->getSegment(car->getTrackSegment());
        car->setRenderableLocal(segment && segment->isRenderable());
    });
    if (TSeGraphGroup* root = graph->getRoot())
        visit(root);
}

bool SegmentVisibility::isNear(const TScVector3& position) const {
    // Both sides are scaled twice, so the comparison still holds. A distance of 1000 becomes about
    // 10 and its square about 100, while 1000000 would not fit in 16.16.
    const TScVector3 d = (position - m_camera) * kScale;
    return d.lengthSquared() < (m_farLimit * kScale) * kScale;
}

void SegmentVisibility::visit(TSeGraphGroup* node) {
    // Ends the walk for the whole subtree, so nodes below a hidden segment get no frame update.
    if (!node->isRenderable())
        return;
    if (node->isTicking())
        node->frameUpdate(isNear(TrackData::getNodePosition(node)) ? kNearDetail : kFarDetail);
    if (!node->isSubtreeTicking())
        return;
    for (TSeGraphGroup* child = node->getFirstGroup(); child; child = child->getNextGroup()) {
        if (child->isTicking() || child->isSubtreeTicking())
            visit(child);
    }
}
