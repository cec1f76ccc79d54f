/*
 * Moves a car by the state packets of another device. onPacket only checks and stores the newest
 * state and marks it as pending; the next preTick puts the body there and replays physics steps to
 * make up for the packet's age. Several packets between two ticks thus collapse into the latest
 * one. Packets arrive through the session, so attach has to succeed first, and detach ends the
 * link.
 */
#include "game/race/car/RemoteController.h"

#include <algorithm>
#include <new>

#include "engine/physics/colliders/TSeCollisionManager.h"
#include "engine/physics/contacts/TSeContactList.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"
#include "engine/scene/graph/TSeGraph.h"
#include "game/app/flow/MultiplayerSession.h"
#include "game/app/flow/RaceRules.h"
#include "game/race/car/Car.h"
#include "game/race/car/CarBody.h"
#include "game/race/nodes/TrackSegmentNode.h"
#include "game/race/rules/RaceAccess.h"
#include "game/race/rules/RaceRules.h"
#include "game/race/track/TrackData.h"

namespace {

// The sign of a · b, wide: a 16.16 dot product of track-sized distances overflows.
bool pointsTowards(const TScVector3& a, const TScVector3& b) {
    // Raw values can be used unscaled because only the sign matters. Two distances of 300 already
    // multiply to 90000, far beyond 16.16.
    const double dot = static_cast<double>(a.x.raw()) * b.x.raw() +
                       static_cast<double>(a.y.raw()) * b.y.raw() +
                       static_cast<double>(a.z.raw()) * b.z.raw();
    return dot > 0.0;
}

}  // namespace

RemoteController* RemoteController::create(Car* car) {
    if (!car)
        return nullptr;
    return new (std::nothrow) RemoteController(car);
}

RemoteController::RemoteController(Car* car) : CarController(car) {
    m_last.time = -1;
}

RemoteController::~RemoteController() {
    // The session must not keep calling a deleted receiver.
    detach();
}

// The race type check is what justifies the cast: a rules object reporting RACE_MULTIPLAYER must
// be a MultiplayerRace.
MultiplayerRace* RemoteController::getMultiplayerRace() const {
    RaceRules* rules = raceModeOf(m_car->getGraph());
    return rules && rules->getRaceType() == RACE_MULTIPLAYER ? static_cast<MultiplayerRace*>(rules) : nullptr;
}

// The finished state counts as well, so remote cars go on following their packets after the race
// has moved on to it.
bool RemoteController::isRacing() const {
    const MultiplayerRace* race = getMultiplayerRace();
    if (!race)
        return false;
    const MultiplayerRace::ProtocolState state = race->getProtocolState();
    return state == MultiplayerRace::PROTOCOL_RACING || state == MultiplayerRace::PROTOCOL_FINISHED;
}

// Detaching first keeps a repeated call from registering this receiver twice or leaving it with a
// former session. The id is set before the session gets to see the receiver.
bool RemoteController::attach() {
    detach();
    TSeGraph* graph = m_car->getGraph();
    MultiplayerSession* session = graph ? static_cast<MultiplayerSession*>(graph->getSession()) : nullptr;
    if (!session)
        return false;
    setReceiverId(static_cast<uint16_t>(m_car->getNetworkChannel()));
    session->attachReceiver(this);
    m_session = session;
    return true;
}

void RemoteController::detach() {
    if (!m_session)
        return;
    // The application stops networking before it deletes the level: a session the graph no longer
    // holds is gone and must not be called.
    const TSeGraph* graph = m_car->getGraph();
    if (graph && graph->getSession() == m_session)
        m_session->detachReceiver(this);
    m_session = nullptr;
}

void RemoteController::onReceive(const uint8_t* data, int32_t length, const TScPacketSource* /*source*/) {
    onPacket(data, length);
}

void RemoteController::onPacket(const uint8_t* data, int32_t length) {
    if (!isRacing() || checkRaceMessage(data, length) != RACE_MSG_CAR_STATE)
        return;
    CarStateMessage state;
    if (state.read(data, length) == 0)
        return;
    // Drops repeated and late packets: after a state of time 5000, one of 5000 or 4980 is ignored.
    // The first state is accepted whatever its time.
    if (m_hasState && state.time <= m_last.time)
        return;
    // The segment indexes this device's track and the mode the drivetrain's table.
    const TrackData* track = m_car->getTrackData();
    if (!track || state.segment < 0 || state.segment >= track->getSegmentCount() ||
        state.throttleMode > THROTTLE_BRAKE)
        return;
    // Nothing is stored until all checks have passed, so a rejected packet leaves the previous
    // state intact.
    m_last = state;
    m_hasState = true;
    m_applied = 0;
    getMultiplayerRace()->sampleClockCorrection(state.time);
}

void RemoteController::preTick(TSeGraphGroup* /*node*/, int32_t /*unused*/) {
    if (!getMultiplayerRace() || m_applied)
        return;
    if (isRacing())
        applyState();
    // Set even when the race is not running, so a state still pending at that moment is discarded
    // rather than applied later.
    m_applied = 1;
}

void RemoteController::updateBounds() {
    m_car->setTransformDirty(true);
    m_car->traverse(nullptr, TSE_PASS_COLLISION);
}

void RemoteController::applyState() {
    CarBody* body = m_car->getBody();
    TSeGraph* graph = m_car->getGraph();
    if (!body || !graph)
        return;
    // These contacts belong to the place the car is about to leave.
    if (TSeContactList* contacts = m_car->getContacts())
        contacts->clear();
    TScMatrix4 placement;
    // The sender fills the motion vectors from its body's stored momenta.
    body->setState(placement, m_last.position, m_last.orientation, m_last.linearVelocity,
                   m_last.angularVelocity);
    m_car->setTrackSegment(m_last.segment);
    m_car->setSteering(m_last.steering);
    m_car->setThrottle(static_cast<ThrottleMode>(m_last.throttleMode), (m_last.nitroBurning & 1) != 0);
    m_car->setLocalMatrix(placement);
    updateBounds();

    // The lower bound of 1 keeps the division below from dividing by zero.
    const int32_t stepMs = std::max(1, m_car->getStepMs());
    m_latency = graph->getTime() - m_last.time;
    // With 20 ms steps a latency of 90 gives 4 steps. A latency of 10, or a negative one from
    // clocks that disagree, still gives 1, and the upper bound limits the work a very old packet
    // can cause.
    m_steps = std::clamp(m_latency / stepMs, 1, static_cast<int32_t>(kMaxCatchUpSteps));
    for (int32_t i = 0; i < m_steps; ++i) {
        // The first pass uses the bounds refreshed above; later ones follow an integration that
        // has moved the body.
        if (i > 0)
            updateBounds();
        if (TSeContactList* contacts = m_car->getContacts())
            contacts->clear();
        collideWithTrack();
        integrateBody();
        if (i < m_steps - 1)
            m_car->tick(0);
    }
}

void RemoteController::collideWithTrack() {
    const TrackData* track = m_car->getTrackData();
    TSeCollisionManager* collisions = m_car->getGraph()->getCollisionManager();
    const int32_t segment = m_car->getTrackSegment();
    if (!track || !collisions || segment < 0 || segment >= track->getSegmentCount())
        return;
    TrackSegmentNode* s = track->getSegment(segment);
    if (!s)
        return;
    collisions->pairWithSubtree(m_car, s, 0);
    // A neighbour is paired only if it lies on the car's side of the segment centre. With the car
    // 10 ahead of it, a neighbour 50 ahead gives 500 and is taken, one 50 behind gives -500 and is
    // skipped.
    const TScVector3 toCar = m_car->getPosition() - s->getCentre();
    for (int32_t n = 0; n < TrackSegmentNode::kLinks; ++n) {
        for (const int32_t link : {s->getForwardLink(n), s->getBackwardLink(n)}) {
            TrackSegmentNode* neighbour =
                link >= 0 && link < track->getSegmentCount() ? track->getSegment(link) : nullptr;
            if (neighbour && pointsTowards(neighbour->getCentre() - s->getCentre(), toCar))
                collisions->pairWithSubtree(m_car, neighbour, 0);
        }
    }
}

void RemoteController::integrateBody() {
    CarBody* body = m_car->getBody();
    const TSePhysicsManager* physics = m_car->getGraph()->getPhysicsManager();
    if (!body || !physics)
        return;
    // Runs once per step, before the stages. The contacts must have been collected by then,
    // because the wheels turn them into forces in each stage.
    body->beginStep();
    for (int32_t i = 0; i < physics->getSubStepCount(); ++i) body->integrate(physics->getIntegrator(), i);
}
