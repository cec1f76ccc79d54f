/*
 * Gives a car its driver, swaps the controller behind it, and in a multiplayer race sends the
 * car's state to the other device. Calls made on the driver reach whichever controller is set;
 * m_kind records which class that is and so which cast is valid. After the controller's postTick,
 * a timer decides whether sendState copies the car and body state into the one reused message. A
 * car replayed from the other device is left out of the sending.
 */
#include "game/race/car/CarDriver.h"

#include <new>

#include "engine/core/math/TScFixed.h"
#include "engine/core/shell/TScCore.h"
#include "engine/net/packets/TScMessagePacket.h"
#include "engine/scene/graph/TSeGraph.h"
#include "game/app/flow/MultiplayerSession.h"
#include "game/app/flow/RaceRules.h"
#include "game/race/car/AiController.h"
#include "game/race/car/Car.h"
#include "game/race/car/CarBody.h"
#include "game/race/car/CarController.h"
#include "game/race/car/RemoteController.h"
#include "game/race/rules/RaceAccess.h"

CarDriver* CarDriver::create(Car* car, ControllerKind kind, TScFixed skill, TScFixed accuracy,
                             TScFixed nitroHappiness, TScFixed aggression) {
    if (!car)
        return nullptr;
    CarDriver* driver = new (std::nothrow) CarDriver(car);
    if (!driver)
        return nullptr;
    // This may leave no controller behind; resetSteering then does nothing, and the driver is
    // still returned.
    driver->setController(kind, skill, accuracy, nitroHappiness, aggression);
    driver->resetSteering();
    return driver;
}

CarDriver::CarDriver(Car* car) : m_car(car) {
    m_state.time = -1;
    setGraph(car->getGraph());
    m_rules = raceModeOf(car->getGraph());
}

CarDriver::~CarDriver() {
    delete m_controller;
}

void CarDriver::setController(ControllerKind kind, TScFixed skill, TScFixed accuracy, TScFixed nitroHappiness,
                              TScFixed aggression) {
    delete m_controller;
    // Cleared at once so that an unknown kind leaves null and not a pointer to the deleted
    // controller.
    m_controller = nullptr;
    m_kind = kind;
    switch (kind) {
        case CONTROLLER_HUMAN:
            m_controller = CarController::create(m_car);
            break;
        case CONTROLLER_AI:
            m_controller = AiController::create(m_car, skill, accuracy, nitroHappiness, aggression);
            break;
        case CONTROLLER_REMOTE:
            m_controller = RemoteController::create(m_car);
            break;
        default:
            break;
    }
}

CarController* CarDriver::getHumanController() const {
    // The kind guards the cast. A computer driver gives null here although its class is built on
    // CarController.
    return m_kind == CONTROLLER_HUMAN ? static_cast<CarController*>(m_controller) : nullptr;
}

AiController* CarDriver::getAiController() const {
    return m_kind == CONTROLLER_AI ? static_cast<AiController*>(m_controller) : nullptr;
}

RemoteController* CarDriver::getRemoteController() const {
    return m_kind == CONTROLLER_REMOTE ? static_cast<RemoteController*>(m_controller) : nullptr;
}

void CarDriver::postTick(TSeGraphGroup* node, int32_t unused) {
    forward(&CarControl::postTick, node, unused);
    // The other device's car is never sent back.
    if (m_kind == CONTROLLER_REMOTE || !m_rules || m_rules->getRaceType() != RACE_MULTIPLAYER)
        return;
    const int32_t now = TScCore::getTick();
    // The wrapping difference keeps the order right when the tick counter overflows. With a next
    // time of 1100, now = 1000 gives -100 and waits.
    if (m_sendScheduled && tscSub32(now, m_nextSendTime) < 0)
        return;
    const MultiplayerRace::ProtocolState state = static_cast<MultiplayerRace*>(m_rules)->getProtocolState();
    if (state == MultiplayerRace::PROTOCOL_RACING || state == MultiplayerRace::PROTOCOL_FINISHED)
        sendState();
    // Counted from now, not from the missed deadline, so a late tick causes no burst. With ticks
    // 33 ms apart a state goes out every fifth one, after 165 ms. The timer restarts even when the
    // protocol state forbids sending.
    m_nextSendTime = tscAdd32(now, kSendPeriodMs);
    m_sendScheduled = true;
}

void CarDriver::sendState() {
    TSeGraph* graph = m_car->getGraph();
    MultiplayerSession* session = graph ? static_cast<MultiplayerSession*>(graph->getSession()) : nullptr;
    const CarBody* body = m_car->getBody();
    if (!session || !body)
        return;
    // The time stamp is the graph's time, whereas the sending interval runs on the engine tick.
    m_state.time = graph->getTime();
    m_state.segment = static_cast<int16_t>(m_car->getTrackSegment());
    m_state.steering = m_car->getSteering();
    m_state.throttleMode = static_cast<uint8_t>(m_car->getThrottle());
    m_state.nitroBurning = m_car->isNitroBurning() ? 1 : 0;
    // The momenta, as the receiving body's setState takes them.
    const TSeRigidBodyState& bodyState = body->getState();
    m_state.position = bodyState.position;
    m_state.orientation = bodyState.orientation;
    m_state.linearVelocity = bodyState.linearMomentum;
    m_state.angularVelocity = bodyState.angularMomentum;
    // Only the newest state matters: a queued one is replaced.
    session->send(static_cast<uint16_t>(m_car->getNetworkChannel()), TSC_DELIVERY_UNRELIABLE_REPLACE,
                  &m_state);
}
