#pragma once
// The other device's car in a two-device race: it takes the car states the peer sends on the car's
// channel and puts the car where the peer says it was, then re-simulates the steps that passed
// since (at least one, at most twenty) so the car is where the peer's is now. Only the newest
// state is used, once; an older or repeated one is ignored. On the host every state also samples
// the clock correction the race keeps.
//
// Created and owned by the car's CarDriver. The car registers it with the graph's session when the
// race is set up and takes it off at autopilot; it takes itself off when deleted while registered.

#include <cstdint>

#include "engine/net/sockets/TScCommListener.h"
#include "game/race/car/CarController.h"
#include "game/race/multi/RaceMessage.h"

class MultiplayerRace;
class MultiplayerSession;

class RemoteController : public CarController, public TScPacketReceiver {
public:
    enum : int32_t { kMaxCatchUpSteps = 20 };

    // The remote controller of the car; null when out of memory.
    static RemoteController* create(Car* car);
    ~RemoteController() override;

    // Applies the newest unapplied state, once.
    void preTick(TSeGraphGroup* node, int32_t unused) override;

    // --- TScPacketReceiver --------------------------------------------------------------------
    void onDatagram(const uint8_t*, int32_t, TScAddress*, int32_t) override {}
    void onReceive(const uint8_t* data, int32_t length, const TScPacketSource* source) override;
    // A received car state; anything else, a state outside the track's segments or not newer than
    // the last one, or one outside the racing states is dropped.
    void onPacket(const uint8_t* data, int32_t length);

    // Registers with the graph's session on the car's network channel; false without a session.
    bool attach();
    // Leaves the session when registered and the graph still holds it (a session taken out of the
    // graph may be deleted already).
    void detach();
    bool isAttached() const { return m_session != nullptr; }

    // Places the car at the last state and re-simulates the latency in steps.
    void applyState();
    // Pairs the car with its track segment and with each linked neighbour on the side the car is.
    void collideWithTrack();
    // The body's begin-step and each physics sub-step with the physics manager's integrator.
    void integrateBody();

    const CarStateMessage& getLastState() const { return m_last; }
    bool hasState() const { return m_hasState; }
    bool isApplied() const { return m_applied != 0; }
    int32_t getLatency() const { return m_latency; }
    int32_t getCatchUpSteps() const { return m_steps; }

private:
    explicit RemoteController(Car* car);
    // The race when it is a two-device race, else null.
    MultiplayerRace* getMultiplayerRace() const;
    bool isRacing() const;
    void updateBounds();

    CarStateMessage m_last;
    bool m_hasState = false;
    uint8_t m_applied = 1;
    int32_t m_latency = 0;
    int32_t m_steps = 0;
    MultiplayerSession* m_session = nullptr;  // while registered; not owned
};
