/*
 * Ties two scene nodes together with a damped spring, worked out in 16.16 fixed point. create
 * stores the settings and node indices, and initLimits must run before the first apply, because it
 * turns the factors into the lengths that apply compares with. apply locates both ends through
 * findEnd, then either hands a pair of contacts to the graph's collision manager or adds opposite
 * forces from computeForce to whichever ends have a body. Velocities travel as hundredths of the
 * per-second value, and computeForce undoes that scale in its damping term.
 */
#include "engine/physics/dynamics/TSeSpring.h"

#include <initializer_list>
#include <new>

#include "engine/core/math/TScMath.h"
#include "engine/physics/colliders/TSeCollisionManager.h"
#include "engine/physics/collision/TSeContact.h"
#include "engine/physics/collision/TSeShapes.h"
#include "engine/physics/dynamics/TSeDynamicsMath.h"
#include "engine/scene/control/TSeAnimationController.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/nodes/TSeGraphBoundedNode.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

using namespace tseConstants;

namespace {

const TScFixed kRangeLimit = tseRaw(TSE_RANGE_LIMIT);

// A node's position relative to its parent and in the world: a point node's placement, a bounded
// node's translations, the origin for anything else.
void nodePosition(const TSeGraphNode& node, TScVector3& local, TScVector3& world) {
    if (const TSeNodePoint* p = node.getPoint()) {
        local = p->local;
        world = p->world;
    } else if (tseIsBoundedType(node.getTypeId())) {
        const auto& bounded = static_cast<const TSeGraphBoundedNode&>(node);
        local = tseTranslationOf(bounded.getLocalMatrix());
        world = tseTranslationOf(bounded.getWorldMatrix());
    } else {
        local = world = tseZeroVector();
    }
}

// v x s with the range test on the exact products: a product that wraps would otherwise read as
// a small force.
bool productInRange(const TScVector3& v, TScFixed s) {
    // 300 x 200 is 60000, beyond what 16.16 holds, and a 32-bit result would wrap to -5536; the
    // 64-bit product keeps 60000 for the test.
    for (const TScFixed c : {v.x, v.y, v.z}) {
        const int64_t p = (static_cast<int64_t>(c.raw()) * s.raw()) >> 16;
        if (p < -TSE_RANGE_LIMIT || p > TSE_RANGE_LIMIT)
            return false;
    }
    return true;
}

// x^2, the largest 16.16 value when the square does not fit: a long bound stays unreachable
// instead of wrapping into a small one.
TScFixed squareOrLargest(TScFixed x) {
    // 181 squared is 32761 and fits; 182 squared is 33124, above the 16.16 maximum of just under
    // 32768, so it yields the largest value, which no squared length can exceed.
    const int64_t p = (static_cast<int64_t>(x.raw()) * x.raw()) >> 16;
    return tseRaw(p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p));
}

}  // namespace

struct TSeSpring::End {
    TSeGraphGroup* parent;
    TSeAnimationController* body;
    // World space.
    TScVector3 point;
    // Stored units (per second / 100).
    TScVector3 velocity;
};

TSeSpring* TSeSpring::create(TScFixed stiffness, TScFixed damping, const TSeGraphNode* nodeA,
                             const TSeGraphNode* nodeB, TScFixed restLength, TScFixed minFactor,
                             TScFixed maxFactor) {
    if (!nodeA || !nodeB || !nodeA->getGraph() || nodeA->getGraph() != nodeB->getGraph())
        return nullptr;
    TSeSpring* spring = new (std::nothrow) TSeSpring();
    if (!spring)
        return nullptr;
    spring->m_stiffness = stiffness;
    spring->m_damping = damping;
    spring->m_restLength = restLength;
    spring->m_minFactor = minFactor;
    spring->m_maxFactor = maxFactor;
    // The bounds stay zero until initLimits runs; a limited spring applied before that would treat
    // any measurable separation as too long.
    spring->m_minLength = spring->m_minLengthSquared = kZero;
    spring->m_maxLength = spring->m_maxLengthSquared = kZero;
    spring->m_limitsActive = minFactor > kZero || maxFactor > kZero;
    // Nodes are kept by index and looked up at each use, so a lookup that gives null makes apply
    // do nothing. The graph must outlive the spring.
    spring->m_nodeA = nodeA->getIndex();
    spring->m_nodeB = nodeB->getIndex();
    spring->m_graph = nodeA->getGraph();
    return spring;
}

bool TSeSpring::endsAreJoined() const {
    const TSeGraphObject* a = m_graph->getObject(m_nodeA);
    const TSeGraphObject* b = m_graph->getObject(m_nodeB);
    return a && b && a->findCommonAncestor(b);
}

void TSeSpring::initLimits() {
    const TSeGraphNode* a = m_graph->getNode(m_nodeA);
    const TSeGraphNode* b = m_graph->getNode(m_nodeB);
    if (m_restLength < kZero && a && b) {
        TScVector3 localA, worldA, localB, worldB;
        nodePosition(*a, localA, worldA);
        nodePosition(*b, localB, worldB);
        const TScVector3 d = tseLimited(worldA - worldB);
        TScVector3 direction = d;
        direction.normalize();
        // The dot product with the unit direction gives the length: (3, 4, 0) with (0.6, 0.8, 0)
        // is 5. Once a positive length is stored, later calls do not measure again.
        m_restLength = d.dot(direction);
    }
    // Rest 2 with factors 0.5 and 1.5 gives bounds 1 and 3. With rest 0 both products would be 0,
    // so the max factor serves as a length itself.
    if (m_restLength <= kZero) {
        m_minLength = kZero;
        m_maxLength = m_maxFactor;
    } else {
        m_minLength = m_restLength * m_minFactor;
        m_maxLength = m_restLength * m_maxFactor;
    }
    m_minLengthSquared = squareOrLargest(m_minLength);
    m_maxLengthSquared = squareOrLargest(m_maxLength);
}

bool TSeSpring::findEnd(int32_t index, End& out) const {
    const TSeGraphNode* node = m_graph->getNode(index);
    TSeGraphGroup* parent = node ? node->getParentGroup() : nullptr;
    if (!parent)
        return false;
    TScVector3 local, world, velocity;
    nodePosition(*node, local, world);
    out.parent = parent;
    out.body = parent->getAnimationController();
    if (out.body) {
        out.body->copyLocalToWorld(out.point, local);
        out.body->copyPointVelocity(velocity, out.point);
        out.velocity = velocity * kHundredth;
    } else {
        const TSeGraphTicker* ticker = m_graph->getTicker();
        // The group's velocity is per step, so the step rate makes it per second: 0.1 at 40 steps
        // is 4 per second, stored as 0.04.
        const TScFixed rate = TScFixed::fromInt(ticker ? ticker->getRate() : TSE_DEFAULT_STEP_RATE);
        out.point = world;
        parent->getPointVelocity(velocity, world);
        out.velocity = velocity * rate * kHundredth;
    }
    return true;
}

void TSeSpring::apply() {
    End a, b;
    if (!findEnd(m_nodeA, a) || !findEnd(m_nodeB, b) || (!a.body && !b.body))
        return;
    const TScVector3 d = tseLimited(a.point - b.point);
    const TScVector3 vr = tseLimited(a.velocity - b.velocity);
    const TScFixed s = d.lengthSquared();
    if (s.raw() < 1)
        return;
    if (m_limitsActive && s > m_maxLengthSquared) {
        const TScFixed len = TScMath::sqrt(s);
        // Saturating: len is at least 1/256, so only an absurd bound could overflow.
        const TScFixed depth = tseDivide((len - m_maxLength) * kHalf, len);
        // The normal is d itself, not a unit vector, so depth is a fraction of it: length 5
        // against a maximum of 4 gives 0.1, and 0.1 x 5 is half the overshoot. B's contact points
        // toward A and A's toward B; a spring that is too short uses the opposite directions.
        addLimitContact(b, a, d, depth);
        addLimitContact(a, b, -d, depth);
        return;
    }
    if (m_limitsActive && s < m_minLengthSquared) {
        const TScFixed len = TScMath::sqrt(s);
        const TScFixed depth = tseDivide((m_minLength - len) * kHalf, len);
        addLimitContact(a, b, d, depth);
        addLimitContact(b, a, -d, depth);
        return;
    }
    const TScVector3 force = computeForce(d, vr, s);
    if (b.body)
        b.body->addForceAtPoint(force, b.point);
    if (a.body)
        a.body->addForceAtPoint(-force, a.point);
}

void TSeSpring::addLimitContact(const End& own, const End& other, const TScVector3& normal,
                                TScFixed depth) const {
    TSeCollisionManager* manager = m_graph->getCollisionManager();
    if (!manager)
        return;
    TSeContact contact;
    contact.set(own.point, normal, depth);
    manager->addContact(own.parent, other.parent, contact, own.velocity, other.velocity);
}

TScVector3 TSeSpring::computeForce(const TScVector3& d, const TScVector3& vr, TScFixed s) const {
    const TScFixed separationSpeed = vr.dot(d);
    const TScFixed len = TScMath::sqrt(s);
    // Quotients by len and s saturate: s may be as small as one 16.16 step.
    TScFixed factor;
    if (m_restLength <= kZero) {
        factor = m_stiffness * kOne + tseDivide(kHundred * kOne * m_damping * separationSpeed, s);
    } else {
        // Dividing by len makes d count as a unit vector: stiffness 2, rest 3 and length 4 give 2
        // x 1 / 4 = 0.5, and 0.5 x d is a force of 2. The damping term is the part of vr along d,
        // times 100 to undo the stored scale.
        factor = tseDivide(m_stiffness * kOne * (len - m_restLength), len) +
                 tseDivide(separationSpeed * (m_damping * kHundred), s);
    }
    if (!productInRange(d, factor))
        return d * tseDivide(kRangeLimit, len);
    return d * factor;
}
