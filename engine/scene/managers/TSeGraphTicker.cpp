/*
 * Turns elapsed clock time into scene steps and runs each through the queue, collision, physics
 * and the tick walk of the group tree. takeInClock tells tick how many steps are due: in
 * fixed-step mode those that fit between processed time and accumulated clock, otherwise one per
 * call. While paused the clock is read but not accumulated, so a pause brings no burst of steps
 * afterwards.
 */
#include "engine/scene/managers/TSeGraphTicker.h"

#include <new>

#include "engine/core/math/TScFixed.h"
#include "engine/core/shell/TScCore.h"
#include "engine/physics/colliders/TSeCollisionManager.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"
#include "engine/scene/control/TSeNodeController.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

TSeGraphTicker* TSeGraphTicker::create() {
    return new (std::nothrow) TSeGraphTicker();
}

TSeGraphTicker::TSeGraphTicker() {
    resync();
}

void TSeGraphTicker::reset() {
    m_timeOffset = 0;
    resync();
}

void TSeGraphTicker::onAttach(int32_t parentIndex, int32_t childIndex) {
    TSeGraphNode* parent;
    TSeGraphGroup* child;
    if (getAttachedGroup(parentIndex, childIndex, parent, child) && child->isCollidable() &&
        !parent->isCollidable())
        parent->setCollidable(true);
}

int32_t TSeGraphTicker::takeInClock() {
    m_previousClock = m_lastClock;
    m_lastClock = now();
    if (m_paused)
        return 0;
    // With a step of 20 ms, 18 ms pending give 19 / 20 = 0 steps, 19 ms give 1 and 59 ms give 3.
    m_accumulatedClock = tscAdd32(m_accumulatedClock, tscSub32(m_lastClock, m_previousClock));
    // A step runs once at least step - 1 ms are pending; there is no limit per frame.
    return m_fixedStep ? tscAdd32(tscSub32(m_accumulatedClock, m_processedTime), 1) / m_step : 1;
}

void TSeGraphTicker::tick() {
    const int32_t steps = takeInClock();
    TSeGraph* graph = getGraph();
    if (steps <= 0 || !graph)
        return;
    TSeCollisionManager* collision = graph->getCollisionManager();
    TSePhysicsManager* physics = graph->getPhysicsManager();
    for (int32_t i = 0; i < steps; ++i) {
        // Counts the steps still to come after this one: 2, 1, 0 for three steps.
        m_remainingSteps = steps - 1 - i;
        graph->flushQueue();
        // During the step the scene time is the time at its end.
        advanceProcessedTime();
        graph->updateCollisionPass();
        if (collision)
            collision->update();
        if (physics)
            physics->step();
        if (TSeGraphGroup* root = graph->getRoot())
            visit(root);
    }
    m_remainingSteps = 0;
}

void TSeGraphTicker::setTime(int32_t ms) {
    // Setting both to the same value leaves no time pending, so the jump itself causes no steps.
    m_processedTime = ms;
    m_accumulatedClock = ms;
}

bool TSeGraphTicker::setRate(int32_t hz) {
    // A rate of 0, a negative one or one above 1000 Hz would leave a step below 1 ms, by which
    // tick divides.
    if (hz <= 0 || 1000 / hz < 1)
        return false;
    // The division drops the remainder, so 60 Hz gives a 16 ms step.
    return setStep(1000 / hz);
}

bool TSeGraphTicker::setStep(int32_t ms) {
    if (ms < 1)
        return false;
    m_step = ms;
    m_fixedStep = true;
    return true;
}

void TSeGraphTicker::visit(TSeGraphGroup* node) {
    // Disabling the tick cuts off the whole subtree, whereas a group that is merely not ticking
    // can still pass the walk on to its children.
    if (!node->isTickEnabled())
        return;
    if (node->isTicking()) {
        TSeNodeController* controller = node->getController();
        if (controller)
            controller->preTick(node, 0);
        node->tick(0);
        if (controller)
            controller->postTick(node, 0);
    }
    if (!node->isSubtreeTicking())
        return;
    for (TSeGraphGroup* child = node->getFirstGroup(); child; child = child->getNextGroup()) {
        if (child->isTicking() || child->isSubtreeTicking())
            visit(child);
    }
}

void TSeGraphTicker::resync() {
    // One reading serves all four, so nothing is pending afterwards.
    const int32_t t = now();
    m_lastClock = m_previousClock = m_accumulatedClock = m_processedTime = t;
}

void TSeGraphTicker::setTimeOffset(int32_t ms, bool resyncNow) {
    m_timeOffset = ms;
    // Without a resync the next unpaused tick takes the change for elapsed time: an offset raised
    // by 500 adds 500 ms.
    if (resyncNow)
        resync();
}

int32_t TSeGraphTicker::now() const {
    return tscAdd32(TScCore::getTick(), m_timeOffset);
}

void TSeGraphTicker::resume() {
    // Drops the time since the last reading, which would otherwise count as elapsed.
    m_lastClock = m_previousClock = now();
    m_paused = false;
}
