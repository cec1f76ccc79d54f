/*
 * Turns elapsed time into whole simulation steps and drives the scene's managers through each in a
 * fixed order. Collider bounds are refreshed before the pairs are tested, and the pairs before the
 * physics, so each stage works on the current step's data; the nodes are visited last.
 */
#include "game/race/sim/RaceSimulation.h"

#include <new>

#include "engine/physics/colliders/TSeCollisionManager.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "game/app/flow/MultiplayerSession.h"
#include "game/race/car/Car.h"
#include "game/race/sim/RaceTrack.h"

RaceSimulation* RaceSimulation::create() {
    return new (std::nothrow) RaceSimulation();
}

void RaceSimulation::reset() {
    TSeGraphTicker::reset();
}

void RaceSimulation::tick() {
    const int32_t steps = takeInClock();
    TSeGraph* graph = getGraph();
    if (!graph)
        return;
    for (int32_t i = 0; i < steps; ++i) {
        // Counts down to 0 in the last step: three due steps give 2, 1, 0.
        setRemainingSteps(steps - 1 - i);
        runStep(graph);
    }
    // Also covers a frame with no step due, where the loop sets nothing.
    setRemainingSteps(0);
}

void RaceSimulation::runStep(TSeGraph* graph) {
    if (MultiplayerSession* session = static_cast<MultiplayerSession*>(graph->getSession()))
        session->startHostIfDue();
    graph->flushQueue();
    // During the step the scene time is the time at its end.
    advanceProcessedTime();
    // Only the cars move: their collider bounds alone need the collision pass.
    forEachCar(trackDataOf(graph), [](Car* car) { car->traverse(nullptr, TSE_PASS_COLLISION); });
    if (TSeCollisionManager* collision = graph->getCollisionManager())
        collision->update();
    if (TSePhysicsManager* physics = graph->getPhysicsManager())
        physics->step();
    if (TSeGraphGroup* root = graph->getRoot())
        visit(root);
}
