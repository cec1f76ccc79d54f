/*
 * Gives the cars their ground and sets how far the road's meshes keep their detail. The detail
 * limits are read from the race once, at init, and every refresh hands them to the meshes below
 * the segment, so the race must know its track before the segment is created. Ground probes walk
 * the height fields and report a distance. The visibility lists are short fixed arrays that refuse
 * further entries once full.
 */
#include "game/race/nodes/TrackSegmentNode.h"

#include "engine/core/math/TScMath.h"
#include "engine/core/text/TScString.h"
#include "engine/physics/colliders/TSeGraphHeightFieldCollider.h"
#include "engine/physics/collision/TSeContact.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/render/TSeGraphMesh.h"
#include "game/race/car/CarCast.h"
#include "game/race/rules/RaceAccess.h"
#include "game/race/rules/RaceRules.h"

TrackSegmentNode* TrackSegmentNode::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<TrackSegmentNode>(graph, index, GAME_NODE_TRACK_SEGMENT);
}

bool TrackSegmentNode::init(TSeGraph* graph, int32_t index, int32_t typeId) {
    if (!TSeGraphGroup::init(graph, index, typeId))
        return false;
    if (const RaceRules* race = raceModeOf(graph))
        race->getLodLimits(m_perspectiveLimit, m_texturingLimit);
    return true;
}

// The detail pass comes after the group's own refresh and walks the whole subtree, so a mesh
// attached later keeps its own distances until the next refresh.
void TrackSegmentNode::refresh() {
    TSeGraphGroup::refresh();
    setWorldBounds(false);
    setInParentBounds(false);
    setTicking(false);
    setStatic(true);
    setDetailBelow(this);
}

void TrackSegmentNode::setDetailBelow(const TSeGraphGroup* group) const {
    const TScFixed full = TScFixed::fromRaw(kFullDetail);
    for (TSeGraphObject* node = group->getFirstGeometry(); node; node = node->getNextSibling()) {
        // Only the active drawable of a geometry is set; its other drawables and those that are
        // not meshes are left as they are.
        TSeGraphDrawable* drawable = static_cast<TSeGraphGeometry*>(node)->getActiveDrawable();
        if (!drawable || drawable->getTypeId() != TSE_OBJECT_MESH)
            continue;
        TSeGraphMesh* mesh = static_cast<TSeGraphMesh*>(drawable);
        // "_HD" meshes are the close-up detail and never reduce.
        if (tscWildcardMatchNoCase("*_HD", mesh->getName()))
            mesh->setDetailDistances(full, full, full, full);
        else
            mesh->setDetailDistances(m_texturingLimit, full, full, m_perspectiveLimit);
    }
    for (const TSeGraphGroup* child = group->getFirstGroup(); child; child = child->getNextGroup())
        setDetailBelow(child);
}

bool TrackSegmentNode::canCollideWith(const TSeGraphGroup* other) const {
    return isCar(other);
}

// A null node is accepted and gives null, like a node without a height field.
TSeGraphHeightFieldCollider* TrackSegmentNode::findHeightField(const TSeGraphGroup* node) {
    for (TSeGraphObject* c = node ? node->getFirstCollider() : nullptr; c; c = c->getNextSibling()) {
        if (static_cast<TSeGraphCollider*>(c)->getShapeKind() == TSeGraphCollider::SHAPE_HEIGHT_FIELD)
            return static_cast<TSeGraphHeightFieldCollider*>(c);
    }
    return nullptr;
}

namespace {

// |d|^2 in 16.16 without wrapping, held to the largest positive word.
int32_t clampedLengthSquared(const TScVector3& d) {
    // Each square is taken in 64 bits and shifted back to 16.16 before adding. For d = (3, 0, 4)
    // the terms are 9.0 and 16.0, so the sum is 25.0, or 1638400 raw.
    const int64_t sum = ((int64_t(d.x.raw()) * d.x.raw()) >> 16) + ((int64_t(d.y.raw()) * d.y.raw()) >> 16) +
                        ((int64_t(d.z.raw()) * d.z.raw()) >> 16);
    // The limit is just under 32768.0, so distances beyond about 181 units all come out as about
    // 181.
    return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

}  // namespace

TScFixed TrackSegmentNode::probeGround(const TScVector3& point, TScVector3* normal) const {
    // Squared lengths are never negative, so -1 can stand for no hit so far.
    int32_t nearest = -1;
    // One pass over a group's own colliders. It does not descend, so height fields deeper than the
    // segment's direct child groups are not probed.
    auto probe = [&](const TSeGraphGroup* group) {
        for (TSeGraphObject* c = group->getFirstCollider(); c; c = c->getNextSibling()) {
            const TSeGraphCollider* collider = static_cast<TSeGraphCollider*>(c);
            if (collider->getShapeKind() != TSeGraphCollider::SHAPE_HEIGHT_FIELD)
                continue;
            TSeContact hit;
            if (!static_cast<const TSeGraphHeightFieldCollider*>(collider)->sampleSurface(point, &hit))
                continue;
            const int32_t d2 = clampedLengthSquared(hit.point - point);
            if (nearest < 0 || d2 < nearest)
                nearest = d2;
            if (normal)
                *normal = hit.normal;
        }
    };
    probe(this);
    for (const TSeGraphGroup* child = getFirstGroup(); child; child = child->getNextGroup()) probe(child);
    // The root is taken once, at the end, since squares compare in the same order as distances: a
    // nearest value of 25.0 returns 5.0.
    return nearest < 0 ? TScFixed::fromInt(-1) : TScMath::sqrt(TScFixed::fromRaw(nearest));
}

// A refused entry leaves the list unchanged, and nothing checks for duplicates, so the same
// segment can take both places.
bool TrackSegmentNode::addExtraVisible(int32_t segment) {
    if (m_extraVisibleCount >= kListSize)
        return false;
    m_extraVisible[m_extraVisibleCount++] = segment;
    return true;
}

bool TrackSegmentNode::addHidden(int32_t segment) {
    if (m_hiddenCount >= kListSize)
        return false;
    m_hidden[m_hiddenCount++] = segment;
    return true;
}
