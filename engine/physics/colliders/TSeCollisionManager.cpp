/*
 * Finds colliding pairs of graph groups on each update and writes records from one shared pool
 * into the groups' contact lists. collectNode picks the ticking groups with active colliders, and
 * pairWithSubtree sets each against the tree from the root, using bounds to skip branches.
 * collidePair then decides which side records and whether a plain touch is enough or contact
 * points are needed. update resets the pool before the walk takes new records from it.
 */
#include "engine/physics/colliders/TSeCollisionManager.h"

#include <new>

#include "engine/physics/colliders/TSeGraphCollider.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/physics/collision/TSeContact.h"
#include "engine/physics/contacts/TSeContactList.h"
#include "engine/physics/contacts/TSeContactPool.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

namespace {

// The collider list holds colliders only (attach places type 12 there and nothing else).
TSeGraphCollider* firstCollider(const TSeGraphGroup* g) {
    return static_cast<TSeGraphCollider*>(g->getFirstCollider());
}

TSeGraphCollider* nextCollider(const TSeGraphCollider* c) {
    return static_cast<TSeGraphCollider*>(c->getGraph()->getNode(c->getNextSiblingIndex()));
}

// Returns c itself when it is enabled, so a loop must step with nextCollider first or it would
// stay on the same collider.
TSeGraphCollider* nextEnabled(TSeGraphCollider* c) {
    while (c != nullptr && !c->isEnabled()) c = nextCollider(c);
    return c;
}

bool colliderBoundsMeet(const TSeGraphGroup* a, const TSeGraphGroup* b) {
    // Both groups must have collider bounds; callers check that first. The null contact array asks
    // only whether they overlap.
    return TSeBoundingVolume::intersect(*a->getWorldColliderBounds(), *b->getWorldColliderBounds(),
                                        nullptr) != 0;
}

// The first non-zero answer of a's colliders asked about b's, in child order, and the indices of the
// two that gave it; 0 when none.
int32_t firstHit(const TSeGraphGroup* a, const TSeGraphGroup* b, bool enabledOnly, int32_t& ca, int32_t& cb) {
    // The search stops at the first non-zero answer, even one other than 1. Without a hit, ca and
    // cb keep the caller's values.
    for (TSeGraphCollider* x = firstCollider(a); x; x = nextCollider(x)) {
        if (enabledOnly && !x->isEnabled())
            continue;
        for (TSeGraphCollider* y = firstCollider(b); y; y = nextCollider(y)) {
            if (enabledOnly && !y->isEnabled())
                continue;
            if (const int32_t r = x->collide(*y, nullptr)) {
                ca = x->getIndex();
                cb = y->getIndex();
                return r;
            }
        }
    }
    return 0;
}

// For such a group the world bounds stand for its one collider, so a pair of them can be settled
// by a bounds test without calling collide.
bool isSingleVolume(const TSeGraphGroup* g) {
    const TSeGraphCollider* first = firstCollider(g);
    return g->hasColliderBounds() && g->hasSingleVolumeCollider() && first != nullptr && first->isEnabled();
}

}  // namespace

TSeCollisionManager* TSeCollisionManager::create(int32_t poolSize) {
    TSeCollisionManager* manager = new (std::nothrow) TSeCollisionManager();
    // A manager whose pool could not be made is deleted, so the caller gets either a usable
    // manager or null.
    if (manager != nullptr && !manager->init(poolSize)) {
        delete manager;
        return nullptr;
    }
    return manager;
}

TSeCollisionManager::~TSeCollisionManager() {
    delete m_pool;
}

bool TSeCollisionManager::init(int32_t poolSize) {
    delete m_pool;
    m_pool = TSeContactPool::create(poolSize);
    return m_pool != nullptr;
}

// --- The default policy --------------------------------------------------------------------------

void TSeCollisionManager::update() {
    if (m_pool != nullptr)
        m_pool->reset();
    TSeGraph* graph = getGraph();
    if (TSeGraphGroup* root = graph != nullptr ? graph->getRoot() : nullptr)
        collectNode(root);
}

void TSeCollisionManager::collectNode(TSeGraphGroup* node) {
    // Disabled collision cuts off the whole subtree, not just this group.
    if (!node->isCollisionEnabled())
        return;
    if (node->isTicking() && node->hasColliders()) {
        // The list is emptied even when the collider is inactive, so that records of an earlier
        // update do not linger.
        if (TSeContactList* contacts = node->getContacts())
            contacts->clear();
        if (node->isColliderActive())
            pairWithSubtree(node, getGraph()->getRoot(), 1);
    }
    if (node->isSubtreeTicking() && node->hasSubtreeColliders()) {
        for (TSeGraphGroup* child = node->getFirstGroup(); child; child = child->getNextGroup())
            collectNode(child);
    }
}

int32_t TSeCollisionManager::pairWithSubtree(TSeGraphGroup* node, TSeGraphGroup* other, int32_t flag) {
    if (!other->isCollisionEnabled())
        return flag;
    // The flag is 1 until the walk reaches node and 0 from there on; returning it carries the
    // change to later siblings. With ticking, active siblings A then B, A's walk meets B with flag
    // 0 and skips it, while B's walk meets A with flag 1 and tests the pair. A group that does not
    // tick has no walk of its own, so it is tested whatever the flag.
    if (other == node)
        flag = 0;
    if (!other->hasColliders() && !other->hasSubtreeColliders())
        return flag;
    // A miss also skips other's children, so a group's bounds have to enclose the colliders below
    // it.
    if (node->hasColliderBounds() && other->hasColliderBounds() && !colliderBoundsMeet(node, other))
        return flag;
    // A pair of ticking active colliders is tested once, in the walk of the later one.
    if (other != node && other->hasColliders() &&
        (!other->isTicking() || !other->isColliderActive() || flag != 0))
        collidePair(node, other);
    if (other->hasSubtreeColliders()) {
        for (TSeGraphGroup* child = other->getFirstGroup(); child; child = child->getNextGroup())
            flag = pairWithSubtree(node, child, flag);
    }
    return flag;
}

// --- Pairs ---------------------------------------------------------------------------------------

void TSeCollisionManager::collidePairBounded(TSeGraphGroup* a, TSeGraphGroup* b) {
    // collidePair expects this test to have been made: for two single volumes, recordTouch records
    // without testing again.
    if (a->hasColliderBounds() && b->hasColliderBounds() && !colliderBoundsMeet(a, b))
        return;
    collidePair(a, b);
}

void TSeCollisionManager::collidePair(TSeGraphGroup* a, TSeGraphGroup* b) {
    // Both groups must agree; one refusal drops the pair for both.
    if (!a->canCollideWith(b) || !b->canCollideWith(a))
        return;
    Pair pair;
    pair.a = a;
    pair.b = b;
    pair.recordA = a->getContacts() != nullptr && a->isColliderActive();
    // b must also be ticking, because collectNode clears only the lists of ticking groups and
    // records would pile up in others. In the default walk, a has already passed that test.
    pair.recordB = b->getContacts() != nullptr && b->isTicking() && b->isColliderActive();
    if (!pair.recordA && !pair.recordB)
        return;
    pair.wantA = a->wantsContactsWith(b);
    pair.wantB = b->wantsContactsWith(a);
    pair.single = isSingleVolume(a) && isSingleVolume(b);
    // One side wanting contacts is enough for the detailed path; the other side's records then
    // carry no contact data.
    if (pair.wantA || pair.wantB)
        recordContacts(pair);
    else
        recordTouch(pair);
}

void TSeCollisionManager::recordTouch(const Pair& pair) {
    // For a single pair these stay -1, which marks the records as naming no particular collider.
    int32_t ca = -1;
    int32_t cb = -1;
    // The caller has tested the bounds of a single pair; any other pair needs a collider hit.
    if (!pair.single && firstHit(pair.a, pair.b, true, ca, cb) != 1)
        return;
    if (pair.recordA)
        appendRecord(pair.a, pair.b->getIndex(), ca, cb, nullptr, nullptr, nullptr);
    if (pair.recordB)
        appendRecord(pair.b, pair.a->getIndex(), cb, ca, nullptr, nullptr, nullptr);
}

void TSeCollisionManager::recordContacts(const Pair& pair) {
    // One array serves every collider pair, since recordFound copies what it needs before the next
    // collide overwrites it.
    TSeContact contacts[TSeGraphCollider::kContactRoom];
    if (pair.single) {
        const int32_t n = TSeBoundingVolume::intersect(*pair.a->getWorldColliderBounds(),
                                                       *pair.b->getWorldColliderBounds(), contacts);
        recordFound(pair, contacts, n, -1, -1);
        return;
    }
    // Every enabled pair is tested here, unlike in recordTouch, so two groups can gain several
    // records from one update.
    for (TSeGraphCollider* x = nextEnabled(firstCollider(pair.a)); x; x = nextEnabled(nextCollider(x))) {
        for (TSeGraphCollider* y = nextEnabled(firstCollider(pair.b)); y; y = nextEnabled(nextCollider(y)))
            recordFound(pair, contacts, x->collide(*y, contacts), x->getIndex(), y->getIndex());
    }
}

void TSeCollisionManager::recordFound(const Pair& pair, TSeContact* contacts, int32_t n, int32_t ca,
                                      int32_t cb) {
    const bool velocityA = pair.wantA && pair.a->hasContactVelocities();
    const bool velocityB = pair.wantB && pair.b->hasContactVelocities();
    // b's view of a contact is needed for b's record and for b's point velocity.
    const bool flip = (pair.recordB && pair.wantB) || velocityA || velocityB;
    // Keeps the loop inside the contacts array if a larger count is returned. A count of zero or
    // less records nothing.
    if (n > TSeGraphCollider::kContactRoom)
        n = TSeGraphCollider::kContactRoom;
    for (int32_t i = 0; i < n; ++i) {
        const TSeContact& c = contacts[i];
        TSeContact flipped = c;
        if (flip)
            flipped.flip();
        TScVector3 va{}, vb{};
        if (velocityA || velocityB) {
            // Both velocities are needed even if only one side wants them, because a record holds
            // its own and the other's.
            pair.a->getPointVelocity(va, c.point);
            pair.b->getPointVelocity(vb, flipped.point);
        }
        // The other velocity can be passed unconditionally: appendRecord ignores it when the own
        // velocity is null.
        if (pair.recordA)
            appendRecord(pair.a, pair.b->getIndex(), ca, cb, pair.wantA ? &c : nullptr,
                         velocityA ? &va : nullptr, &vb);
        if (pair.recordB)
            appendRecord(pair.b, pair.a->getIndex(), cb, ca, pair.wantB ? &flipped : nullptr,
                         velocityB ? &vb : nullptr, &va);
    }
}

void TSeCollisionManager::appendRecord(TSeGraphGroup* own, int32_t otherIndex, int32_t ownCollider,
                                       int32_t otherCollider, const TSeContact* contact,
                                       const TScVector3* ownVelocity, const TScVector3* otherVelocity) {
    TSeContactList* list = own->getContacts();
    // The list is checked before take, so no record is drawn for a group that cannot hold it. When
    // no record is available, the contact is dropped without a report.
    TSeContactRecord* r = list != nullptr && m_pool != nullptr ? m_pool->take() : nullptr;
    if (r == nullptr)
        return;
    r->otherNode = otherIndex;
    r->ownNode = own->getIndex();
    r->otherSubCollider = otherCollider;
    r->ownSubCollider = ownCollider;
    // What is not given keeps what the record last held.
    if (contact != nullptr)
        r->contact = *contact;
    // otherVelocity is read only in this case, so whoever gives ownVelocity must give both.
    if (ownVelocity != nullptr) {
        r->ownPointVelocity = *ownVelocity;
        r->otherPointVelocity = *otherVelocity;
    }
    list->append(r);
}

void TSeCollisionManager::addContact(TSeGraphGroup* a, TSeGraphGroup* b, const TSeContact& contact,
                                     const TScVector3& velocityA, const TScVector3& velocityB) {
    // Only a's consent is asked and only a gets a record, so recording for both sides takes a
    // second call with the roles, contact and velocities turned round.
    if (a == nullptr || b == nullptr || !a->canCollideWith(b))
        return;
    appendRecord(a, b->getIndex(), -1, -1, &contact, &velocityA, &velocityB);
}

int32_t TSeCollisionManager::testPair(TSeGraphGroup* a, TSeGraphGroup* b) {
    if (!a->canCollideWith(b) || !b->canCollideWith(a) || !a->isCollisionEnabled() ||
        !b->isCollisionEnabled())
        return 0;
    // Unlike isSingleVolume, this does not ask whether the colliders are enabled, and firstHit
    // below is told to include disabled ones too. The result can therefore differ from what update
    // records.
    if (a->hasColliderBounds() && b->hasColliderBounds() && a->hasSingleVolumeCollider() &&
        b->hasSingleVolumeCollider())
        return colliderBoundsMeet(a, b) ? 1 : 0;
    int32_t ca, cb;
    // The answer of collide is passed on as it is, so a caller may see a non-zero value other than
    // 1. The collider indices are discarded.
    return firstHit(a, b, false, ca, cb);
}
