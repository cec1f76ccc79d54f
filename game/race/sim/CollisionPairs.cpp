/*
 * Picks the pairs of scene nodes that are tested for contact in each simulation step. One sweep
 * over the cars empties the contact lists of the cars, their segments and the linked neighbours;
 * only then does a second sweep test pairs. Two cars can share a segment, so clearing inside the
 * second sweep could wipe contacts found for an earlier car.
 */
#include "game/race/sim/CollisionPairs.h"

#include <new>

#include "engine/physics/contacts/TSeContactList.h"
#include "engine/physics/contacts/TSeContactPool.h"
#include "game/race/car/Car.h"
#include "game/race/nodes/TrackSegmentNode.h"
#include "game/race/sim/RaceTrack.h"

namespace {

// Pairs of two ticking active colliders are tested too.
constexpr int32_t kBothActive = 1;

// Widened before the multiply, so the product keeps all its fraction bits: 0.5 times 0.5 is 32768
// * 32768 = 1073741824, which is 0.25 with 32 fraction bits.
int64_t product(TScFixed a, TScFixed b) {
    return static_cast<int64_t>(a.raw()) * b.raw();
}

}  // namespace

CollisionPairs* CollisionPairs::create() {
    CollisionPairs* manager = new (std::nothrow) CollisionPairs();
    if (manager && !manager->init(kPoolSize)) {
        delete manager;
        return nullptr;
    }
    return manager;
}

void CollisionPairs::clearContacts(TSeGraphGroup* node) {
    if (!node)
        return;
    // Own colliders and those below are tested separately, since a node without colliders can
    // still have some in its subtree.
    if (node->isTicking() && node->hasColliders()) {
        if (TSeContactList* contacts = node->getContacts())
            contacts->clear();
    }
    if (node->isSubtreeTicking() && node->hasSubtreeColliders()) {
        for (TSeGraphGroup* child = node->getFirstGroup(); child; child = child->getNextGroup())
            clearContacts(child);
    }
}

bool CollisionPairs::isOnCarSide(const TScVector3& neighbourCentre, const TScVector3& centre,
                                 const TScVector3& carPosition) {
    // With the centre at the origin and the neighbour at (10, 0, 0), a car at (2, 5, 0) gives 20
    // and is paired, one at (-2, 5, 0) gives -20 and is not. Exactly on the centre the dot is 0,
    // so no neighbour is paired.
    const TScVector3 a = neighbourCentre - centre;
    const TScVector3 b = carPosition - centre;
    // Only the sign counts: the exact products cannot overflow or round a small dot to zero.
    return product(a.x, b.x) + product(a.y, b.y) + product(a.z, b.z) > 0;
}

void CollisionPairs::neighbours(const TrackData* track, const TrackSegmentNode* s, TrackSegmentNode* out[4]) {
    out[0] = track->getSegment(s->getBackwardLink(0));
    out[1] = track->getSegment(s->getForwardLink(0));
    out[2] = track->getSegment(s->getBackwardLink(1));
    out[3] = track->getSegment(s->getForwardLink(1));
}

void CollisionPairs::update() {
    if (TSeContactPool* pool = getPool())
        pool->reset();
    const TrackData* track = trackDataOf(getGraph());
    if (!track)
        return;
    forEachCar(track, [track](Car* car) {
        clearContacts(car);
        if (TrackSegmentNode* s = track->getSegment(car->getTrackSegment())) {
            clearContacts(s);
            TrackSegmentNode* near[4];
            neighbours(track, s, near);
            for (TrackSegmentNode* n : near) clearContacts(n);
        }
    });
    // Starting after the car's own index tests two cars once: racers 0, 1 and 2 give 0-1, 0-2 and
    // 1-2.
    forEachCar(track, [this, track](Car* car) {
        pairWithTrack(car, track);
        // Every later car, wherever it is on the track.
        for (int32_t other = car->getRacerIndex() + 1; other < TrackData::kMaxCars; ++other) {
            if (Car* later = track->getCar(other))
                pairWithSubtree(car, later, kBothActive);
        }
    });
}

void CollisionPairs::pairWithTrack(Car* car, const TrackData* track) {
    TrackSegmentNode* s = track->getSegment(car->getTrackSegment());
    if (!s)
        return;
    pairWithSubtree(car, s, kBothActive);
    TrackSegmentNode* near[4];
    neighbours(track, s, near);
    const TScVector3 position = car->getPosition();
    for (TrackSegmentNode* n : near) {
        if (n && isOnCarSide(n->getCentre(), s->getCentre(), position))
            pairWithSubtree(car, n, kBothActive);
    }
}
