/*
 * Steps rigid bodies and springs from three lists: the bodies of attached groups, the active
 * springs and the inactive ones. Attaching or detaching a subtree walks it recursively, listing or
 * unlisting bodies and moving springs between the two spring lists, while step reads just the
 * bodies and the active springs. A spring is therefore switched off by changing its list, not by a
 * flag, and it stays owned here in either list until it is removed or the manager is reset or
 * destroyed.
 */
#include "engine/physics/dynamics/TSePhysicsManager.h"

#include <initializer_list>
#include <new>

#include "engine/physics/contacts/TSeContactRecord.h"
#include "engine/physics/dynamics/TSeDynamicsMath.h"
#include "engine/physics/dynamics/TSeSpring.h"
#include "engine/scene/control/TSeAnimationController.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

namespace {

constexpr int32_t kHalf = TSC_FIXED_HALF;
// 0.6 as the float converts: 39321.6 truncated.
constexpr int32_t kSixTenths = 39321;

// The coefficient for a record of a node against itself, else the other.
TScFixed byNodes(const TSeContactRecord& record, int32_t same, int32_t different) {
    return tseRaw(record.ownNode == record.otherNode ? same : different);
}

// The helper children of a group, then its group children, each through visit(index).
template <class Visit>
void forHelpersAndGroups(const TSeGraphGroup& group, Visit visit) {
    for (TSeGraphObject* h = group.getFirstHelper(); h; h = h->getNextSibling()) visit(h->getIndex());
    for (TSeGraphGroup* g = group.getFirstGroup(); g; g = g->getNextGroup()) visit(g->getIndex());
}

}  // namespace

TSePhysicsManager* TSePhysicsManager::create() {
    return new (std::nothrow) TSePhysicsManager();
}

// The time step is an integer division: 65536 / 25 gives raw 2621, slightly under 0.04 s.
TSePhysicsManager::TSePhysicsManager()
    : m_gravity(tseZeroVector()),
      m_linearDamping(tseRaw(0)),
      m_angularDamping(tseRaw(0)),
      m_timeStep(tseRaw(TSC_FIXED_ONE / 25)) {}

TSePhysicsManager::~TSePhysicsManager() {
    deleteSprings(m_activeSprings);
    deleteSprings(m_inactiveSprings);
}

void TSePhysicsManager::reset() {
    deleteSprings(m_activeSprings);
    deleteSprings(m_inactiveSprings);
    m_bodies.clear();
}

void TSePhysicsManager::deleteSprings(SpringList& list) {
    while (SpringList::Node* n = list.getFirst()) {
        // The spring is deleted before its node is released, because removeNode clears the item
        // pointer.
        delete n->item;
        list.removeNode(n);
    }
}

template <class Test>
void TSePhysicsManager::moveSprings(SpringList& from, SpringList& to, int32_t end, Test test) {
    SpringList::Node* next = nullptr;
    for (SpringList::Node* n = from.getFirst(); n; n = next) {
        // Read before the move, since moveTo relinks the node at the tail of the other list and
        // sets its next to null, which would end the scan early.
        next = n->next;
        if (n->item->hasEnd(end) && test(*n->item))
            from.moveTo(n, to);
    }
}

void TSePhysicsManager::onAttach(int32_t /*parentIndex*/, int32_t index) {
    const TSeGraph* graph = getGraph();
    const TSeGraphObject* object = graph ? graph->getObject(index) : nullptr;
    if (!object)
        return;
    const int32_t type = object->getTypeId();
    if (type == TSE_OBJECT_HELPER) {
        // When only one end hangs in the tree the test fails and the spring stays inactive;
        // attaching the helper at the other end tries it again.
        moveSprings(m_inactiveSprings, m_activeSprings, index,
                    [](const TSeSpring& s) { return s.endsAreJoined(); });
    } else if (tseIsGroupType(type)) {
        const auto& group = static_cast<const TSeGraphGroup&>(*object);
        // A body already listed (a rebuild after attaching node by node) is stepped once.
        TSeAnimationController* body = group.getAnimationController();
        if (body && !m_bodies.contains(body))
            m_bodies.append(body);
        forHelpersAndGroups(group, [this](int32_t child) { onAttach(-1, child); });
    }
}

void TSePhysicsManager::onDetach(int32_t /*parentIndex*/, int32_t index) {
    const TSeGraph* graph = getGraph();
    const TSeGraphObject* object = graph ? graph->getObject(index) : nullptr;
    // With no active spring and no body there is nothing to switch off, so the walk through the
    // subtree is skipped.
    if (!object || (m_activeSprings.isEmpty() && m_bodies.isEmpty()))
        return;
    const int32_t type = object->getTypeId();
    if (type == TSE_OBJECT_HELPER) {
        // Losing either end is enough to deactivate a spring, so the test accepts each spring that
        // has this helper as an end.
        moveSprings(m_activeSprings, m_inactiveSprings, index, [](const TSeSpring&) { return true; });
    } else if (tseIsGroupType(type)) {
        const auto& group = static_cast<const TSeGraphGroup&>(*object);
        // remove takes out one node, which suffices because onAttach does not list a body twice.
        if (TSeAnimationController* body = group.getAnimationController())
            m_bodies.remove(body);
        forHelpersAndGroups(group, [this](int32_t child) { onDetach(-1, child); });
    }
}

void TSePhysicsManager::rebuild() {
    const TSeGraph* graph = getGraph();
    if (graph && graph->getRoot())
        onAttach(-1, graph->getRootIndex());
    // Has to follow the attach: initSprings visits active springs only, so those the attach has
    // just activated would otherwise be left unmeasured.
    initSprings();
}

void TSePhysicsManager::step() {
    // A pass of its own, so each body has begun the step before the first spring acts.
    for (BodyList::Node* n = m_bodies.getFirst(); n; n = n->next) n->item->beginStep();
    for (int32_t i = 0; i < m_subStepCount; ++i) {
        // All springs act before the first body integrates, so no body moves on between two
        // springs of the same sub-step. With the midpoint integrator this pair of loops runs
        // twice, with i as 0 and then 1; with Euler it runs once.
        for (SpringList::Node* n = m_activeSprings.getFirst(); n; n = n->next) n->item->apply();
        for (BodyList::Node* n = m_bodies.getFirst(); n; n = n->next) n->item->integrate(m_integrator, i);
    }
}

int32_t TSePhysicsManager::addSpring(TScFixed stiffness, TScFixed damping, TSeGraphNode* nodeA,
                                     TSeGraphNode* nodeB, TScFixed restLength, TScFixed minFactor,
                                     TScFixed maxFactor) {
    TSeSpring* spring = TSeSpring::create(stiffness, damping, nodeA, nodeB, restLength, minFactor, maxFactor);
    // Missing nodes have to end here, because the lines below dereference nodeA without a check.
    if (!spring)
        return 0;
    const TSeGraphObject* common = nodeA->findCommonAncestor(nodeB);
    const TSeGraphGroup* root = nodeA->getGraph()->getRoot();
    // A common ancestor alone is not enough, as two nodes in a detached subtree share one too;
    // that ancestor must also be connected to the graph's root.
    const bool underRoot = common && root && common->findCommonAncestor(root);
    // A failed append leaves the spring in neither list, so it is still this method's to delete.
    if (!(underRoot ? m_activeSprings : m_inactiveSprings).append(spring)) {
        delete spring;
        return 0;
    }
    return 1;
}

void TSePhysicsManager::removeSprings(const TSeGraphNode* nodeA, const TSeGraphNode* nodeB) {
    if (!nodeA || !nodeB)
        return;
    for (SpringList* list : {&m_activeSprings, &m_inactiveSprings}) {
        SpringList::Node* next = nullptr;
        for (SpringList::Node* n = list->getFirst(); n; n = next) {
            // Saved first because removeNode points n->next into the reserve, and the loop would
            // go on through freed-up nodes whose item is null.
            next = n->next;
            const TSeSpring* s = n->item;
            // Springs hold node indices, so the graph is compared as well. A spring from B to A
            // does not match and is kept.
            if (s->getGraph() == nodeA->getGraph() && s->getNodeA() == nodeA->getIndex() &&
                s->getNodeB() == nodeB->getIndex()) {
                delete s;
                list->removeNode(n);
            }
        }
    }
}

void TSePhysicsManager::initSprings() {
    for (SpringList::Node* n = m_activeSprings.getFirst(); n; n = n->next) n->item->initLimits();
}

TScFixed TSePhysicsManager::getSlidingFriction(const TSeContactRecord& record) const {
    return byNodes(record, TSC_FIXED_ONE, kHalf);
}

TScFixed TSePhysicsManager::getStaticFriction(const TSeContactRecord& record) const {
    return byNodes(record, TSC_FIXED_ONE, kSixTenths);
}

TScFixed TSePhysicsManager::getRestitution(const TSeContactRecord& record) const {
    return byNodes(record, 0, kHalf);
}

TScVector3 TSePhysicsManager::getGravity() const {
    TScVector3 g;
    // Reads through the virtual copy method, so a subclass that overrides copyGravity changes this
    // result as well; the two damping getters work the same way.
    copyGravity(g);
    return g;
}

TScFixed TSePhysicsManager::getLinearDamping() const {
    TScFixed d;
    copyLinearDamping(d);
    return d;
}

TScFixed TSePhysicsManager::getAngularDamping() const {
    TScFixed d;
    copyAngularDamping(d);
    return d;
}

void TSePhysicsManager::setIntegrator(int32_t mode) {
    // The stored mode is either 0 or 2: a mode of 1, for instance, becomes Euler. The sub-step
    // count is derived from the stored mode so that the two cannot disagree when step runs.
    m_integrator = mode == INTEGRATOR_MIDPOINT ? INTEGRATOR_MIDPOINT : INTEGRATOR_EULER;
    m_subStepCount = m_integrator == INTEGRATOR_MIDPOINT ? 2 : 1;
}
