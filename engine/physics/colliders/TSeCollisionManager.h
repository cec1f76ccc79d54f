#pragma once
// The graph manager in the collision slot. Once per simulation step, after the collision pass has
// refreshed every group's collider bounds and before the physics manager steps the bodies, it
// decides which pairs of groups to test, tests them through their colliders and appends contact
// records to the contact lists of the groups involved. The default policy tests every ticking
// active collider against the whole scene; a game replaces update with its own choice of pairs
// and reuses the pair machinery below. The manager owns its record pool; the application owns
// the manager and deletes it after the graph.
//
// Allocation: none during a step once the pool holds as many records as a step needs.

#include <cstdint>

#include "engine/core/math/TScVector.h"
#include "engine/scene/managers/TSeGraphManager.h"

class TSeContact;
class TSeContactPool;
class TSeGraphGroup;

class TSeCollisionManager : public TSeGraphManager {
public:
    // A manager with a pool of poolSize records, or null.
    static TSeCollisionManager* create(int32_t poolSize);
    TSeCollisionManager() = default;
    // Deletes the pool.
    ~TSeCollisionManager() override;

    // The record pool; false when it cannot be made.
    bool init(int32_t poolSize);

    // One step of the default policy: the pool rewound, then every ticking active collider tested
    // against the whole tree.
    virtual void update();
    // Non-zero when the two groups touch; no records.
    virtual int32_t testPair(TSeGraphGroup* a, TSeGraphGroup* b);
    // A record of the contact for a alone, when a accepts b; dropped when a has no contact list or
    // no record can be had. Null groups add nothing.
    virtual void addContact(TSeGraphGroup* a, TSeGraphGroup* b, const TSeContact& contact,
                            const TScVector3& velocityA, const TScVector3& velocityB);
    // The default policy's walk from node (non-null): clears the list of a ticking group with
    // colliders, tests it when its collider is active, and descends into ticking subtrees.
    virtual void collectNode(TSeGraphGroup* node);
    // Tests node against other's subtree (both non-null), pruned by collider bounds; flag is
    // non-zero until the walk reaches node itself, and pairs of two ticking active colliders are
    // tested only while it is. Returns the flag as the walk leaves it.
    virtual int32_t pairWithSubtree(TSeGraphGroup* node, TSeGraphGroup* other, int32_t flag);
    // collidePair when the collider bounds of both (where kept) intersect.
    virtual void collidePairBounded(TSeGraphGroup* a, TSeGraphGroup* b);
    // The full test of one pair (both non-null) and its records: touches when neither group
    // wants contacts, else every contact, turned round for b and with point velocities as asked.
    virtual void collidePair(TSeGraphGroup* a, TSeGraphGroup* b);

    TSeContactPool* getPool() const { return m_pool; }

private:
    // What collidePair decided for a pair before testing it.
    struct Pair {
        TSeGraphGroup* a;
        TSeGraphGroup* b;
        bool recordA, recordB;  // whose lists receive records
        bool wantA, wantB;      // whose records carry the contact
        bool single;            // each group's collider bounds are its one volume collider
    };

    // Appends a record for own with the four indices and, where given, the contact and the two
    // velocities; dropped when own has no list or no record can be had.
    void appendRecord(TSeGraphGroup* own, int32_t otherIndex, int32_t ownCollider, int32_t otherCollider,
                      const TSeContact* contact, const TScVector3* ownVelocity,
                      const TScVector3* otherVelocity);
    void recordTouch(const Pair& pair);
    void recordContacts(const Pair& pair);
    // The records of n contacts found between collider indices ca and cb (-1: the bounds).
    void recordFound(const Pair& pair, TSeContact* contacts, int32_t n, int32_t ca, int32_t cb);

    TSeContactPool* m_pool = nullptr;
};
