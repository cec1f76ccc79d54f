#pragma once
// The game's collision manager in the scene graph's collision slot: a track-aware choice of pairs
// in place of the engine's whole-tree search. Each car is tested against its current track
// segment, the neighbour segments on its side of that segment's centre, and every later car.
// Checkpoints, triggers, solids, obstacles and reset zones take part only by lying below a
// segment. Its contact pool starts with 100 records. The application owns the one instance.

#include <cstdint>

#include "engine/physics/colliders/TSeCollisionManager.h"

class Car;
class TrackData;
class TrackSegmentNode;

class CollisionPairs : public TSeCollisionManager {
public:
    static constexpr int32_t kPoolSize = 100;

    // Null when the pool cannot be made.
    static CollisionPairs* create();

    // Once per simulation step, before the physics: contact lists cleared, pairs tested. Nothing
    // without a loaded level.
    void update() override;
    // Clears the contact list of a ticking node with colliders, and of the nodes below one whose
    // subtree ticks and has colliders.
    static void clearContacts(TSeGraphGroup* node);
    // Whether the car is paired with the neighbour of the segment whose centre is `centre`: the
    // neighbour's centre lies on the car's side of it.
    static bool isOnCarSide(const TScVector3& neighbourCentre, const TScVector3& centre,
                            const TScVector3& carPosition);

protected:
    CollisionPairs() = default;

private:
    // The segment and its neighbours of link order backward 0, forward 0, backward 1, forward 1;
    // null where a link is missing.
    static void neighbours(const TrackData* track, const TrackSegmentNode* segment, TrackSegmentNode* out[4]);
    void pairWithTrack(Car* car, const TrackData* track);
};
