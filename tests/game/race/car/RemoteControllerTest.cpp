// The two-device race's cars: the car states the local car sends, the remote car that follows the
// peer's states, the car channels and the car's multiplayer set-up, on the car fixture's level
// with a race stand-in whose host flag and protocol state the test sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/shell/TScCore.h"
#include "engine/net/packets/TScMessagePacket.h"
#include "engine/physics/colliders/TSeCollisionManager.h"
#include "game/app/flow/MultiplayerSession.h"
#include "game/app/flow/RaceRules.h"
#include "game/race/car/RemoteController.h"
#include "game/race/multi/RaceMessage.h"
#include "game/race/nodes/TrackSegmentNode.h"
#include "tests/game/race/car/CarTestSupport.h"
#include "tests/game/race/multi/LobbylessRace.h"

namespace {

using Bytes = std::vector<uint8_t>;
using car_test::fx;
using car_test::v3;

// The two-device race as the cars see it: host flag, protocol state and the sampled state times.
class RaceStandIn : public LobbylessRace<MultiplayerRace> {
public:
    explicit RaceStandIn(TSeGraph* graph) : LobbylessRace(graph) {}

    bool isHost() const override { return host; }
    ProtocolState getProtocolState() const override { return state; }
    void sampleClockCorrection(int32_t stateTime) override { sampled.push_back(stateTime); }
    bool isRaceOver() const override { return false; }
    bool canPause() const override { return false; }
    void start() override {}
    void resetRace() override {}

    bool host = true;
    ProtocolState state = PROTOCOL_RACING;
    std::vector<int32_t> sampled;
};

struct Sent {
    uint16_t receiver;
    int32_t delivery;
    Bytes bytes;
};

// The session as the cars use it: receivers and sent messages recorded, no network.
class CarSession : public MultiplayerSession {
public:
    CarSession() : MultiplayerSession(KIND_IP) {}
    void attachReceiver(TScPacketReceiver* r) override { receivers.push_back(r); }
    void detachReceiver(TScPacketReceiver* r) override {
        receivers.erase(std::remove(receivers.begin(), receivers.end(), r), receivers.end());
    }
    int32_t send(uint16_t receiver, int32_t delivery, const SessionMessage* message) override {
        uint8_t buffer[SEND_BUFFER_SIZE];
        const int32_t n = message->write(buffer, sizeof buffer);
        sent.push_back({receiver, delivery, Bytes(buffer, buffer + n)});
        return 1;
    }

    std::vector<TScPacketReceiver*> receivers;
    std::vector<Sent> sent;
};

Bytes carState(int32_t time, int16_t segment, const TScVector3& position, uint8_t throttle = THROTTLE_COAST) {
    CarStateMessage m;
    m.time = time;
    m.segment = segment;
    m.throttleMode = throttle;
    m.position = position;
    uint8_t buffer[80];
    const int32_t n = m.write(buffer, sizeof buffer);
    return Bytes(buffer, buffer + n);
}

class RemoteCarTest : public car_test::CarTest {
protected:
    // Racer 0 local and racer 1 remote on the test level, reset for the race, the session set.
    void raceTwo(bool host) {
        makeRules = [this, host](int32_t racers, int32_t laps) {
            race = new RaceStandIn(graph.get());
            race->host = host;
            race->setupRacers(racers, laps);
            return race;
        };
        startRace(RACE_QUICK, 2);
        ASSERT_FALSE(HasFatalFailure());
        graph->setSession(&session);
        buildLevel();
        addCar(0);
        addCar(1);
        finishLevel();
        for (Car* car : cars) car->resetForRace();
        rules->startClock(graph->getTime() + 1);
    }
    void TearDown() override {
        if (graph)
            graph->setSession(nullptr);
        car_test::CarTest::TearDown();
        // As in the game, the session left the graph before the cars went: they no longer call it.
        session.receivers.clear();
    }
    RemoteController* remote() const { return cars[1]->getDriver()->getRemoteController(); }
    void deliver(const Bytes& bytes) {
        remote()->onReceive(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
    }

    CarSession session;
    RaceStandIn* race = nullptr;  // owned by the hub
};

TEST_F(RemoteCarTest, TheHostsCarTalksOnOneThousandAndTheClientsOnOneThousandOneOnBothDevices) {
    struct Case {
        bool host;
        int32_t racer0Channel;
        int32_t racer1Channel;
    };
    for (const Case& c : {Case{true, 1000, 1001}, Case{false, 1001, 1000}}) {
        SCOPED_TRACE(c.host ? "host" : "client");
        raceTwo(c.host);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(cars[0]->getNetworkChannel(), c.racer0Channel);
        EXPECT_EQ(cars[1]->getNetworkChannel(), c.racer1Channel);
        EXPECT_EQ(cars[0]->getDriver()->getKind(), CONTROLLER_HUMAN);
        ASSERT_EQ(cars[1]->getDriver()->getKind(), CONTROLLER_REMOTE);
        // resetForRace registered the remote car, on its channel; the local car listens to nothing.
        ASSERT_EQ(session.receivers.size(), 1u);
        EXPECT_EQ(session.receivers[0], static_cast<TScPacketReceiver*>(remote()));
        EXPECT_EQ(session.receivers[0]->getReceiverId(), c.racer1Channel);
        TearDown();
        SetUp();
    }
}

TEST_F(RemoteCarTest, AutopilotAndAReplacedDriverTakeTheRemoteCarOffTheSession) {
    raceTwo(true);
    ASSERT_FALSE(HasFatalFailure());
    cars[1]->switchToAutopilot();
    EXPECT_TRUE(session.receivers.empty());
    EXPECT_EQ(cars[1]->getDriver()->getKind(), CONTROLLER_AI);

    // A remote controller deleted while registered must not stay in the session's list.
    cars[1]->setRacerIndex(1);
    cars[1]->resetForRace();
    ASSERT_EQ(session.receivers.size(), 1u);
    cars[1]->setRacerIndex(1);
    EXPECT_TRUE(session.receivers.empty());
}

TEST_F(RemoteCarTest, ARemoteCarOutlivingItsSessionDoesNotCallIt) {
    raceTwo(true);
    ASSERT_FALSE(HasFatalFailure());
    cars[1]->switchToAutopilot();
    CarSession other;
    graph->setSession(&other);
    cars[1]->setRacerIndex(1);
    cars[1]->resetForRace();
    ASSERT_EQ(other.receivers.size(), 1u);
    // As the application closes mid-race: networking stops (the session leaves the graph and is
    // deleted) before the level and its cars go, so the car must not call it any more.
    graph->setSession(nullptr);
    cars[1]->setRacerIndex(1);  // deletes the remote controller
    EXPECT_EQ(other.receivers.size(), 1u);
}

// The collision manager's pairing calls, recorded: which track segments a car is tested against.
class PairingRecorder : public TSeCollisionManager {
public:
    int32_t pairWithSubtree(TSeGraphGroup* /*node*/, TSeGraphGroup* other, int32_t flag) override {
        paired.push_back(other);
        return flag;
    }
    std::vector<const TSeGraphGroup*> paired;
};

TEST_F(RemoteCarTest, TheRemoteCarMeetsItsSegmentAndOnlyTheLinkedNeighboursOnItsSide) {
    raceTwo(true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(trackData->getSegmentCount(), 2);
    TrackSegmentNode* own = trackData->getSegment(0);
    TrackSegmentNode* other = trackData->getSegment(1);
    own->setCentre(v3(0, 0, 0));
    other->setCentre(v3(64, 0, 0));
    PairingRecorder recorder;
    graph->setCollisionManager(&recorder);
    using Paired = std::vector<const TSeGraphGroup*>;
    struct Case {
        const char* name;
        int32_t carSegment;
        int32_t forward, backward;  // own segment's first forward and second backward link
        float carX;
        Paired paired;
    };
    const Case cases[] = {
        {"ahead, towards a forward link", 0, 1, -1, 10, {own, other}},
        {"behind, away from it", 0, 1, -1, -10, {own}},
        {"towards a backward link", 0, -1, 1, 10, {own, other}},
        {"abreast of it", 0, 1, 1, 0, {own}},
        {"a link beyond the segments", 0, 2, 2, 10, {own}},
        {"on the other segment, unlinked", 1, 1, 1, 10, {other}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (TrackSegmentNode* segment : {own, other}) {
            for (int32_t n = 0; n < TrackSegmentNode::kLinks; ++n) {
                segment->setForwardLink(n, -1);
                segment->setBackwardLink(n, -1);
            }
        }
        own->setForwardLink(0, c.forward);
        own->setBackwardLink(1, c.backward);
        cars[1]->respawn(v3(c.carX, 0.7, 5), v3(c.carX + 1, 0.7, 5));
        cars[1]->setTrackSegment(c.carSegment);
        recorder.paired.clear();
        remote()->collideWithTrack();
        EXPECT_EQ(recorder.paired, c.paired);
    }
    graph->setCollisionManager(collisions.get());
}

TEST_F(RemoteCarTest, ARemoteCarNeverCollidesWithCheckpointsALocalCarDoes) {
    raceTwo(true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GT(trackData->getCheckpointGroupCount(), 0);
    const TSeGraphGroup* checkpoint =
        static_cast<const TSeGraphGroup*>(graph->getNode(trackData->getCheckpointGroup(0).nodes[0]));
    ASSERT_NE(checkpoint, nullptr);
    EXPECT_TRUE(cars[0]->canCollideWith(checkpoint));
    EXPECT_FALSE(cars[1]->canCollideWith(checkpoint));
    EXPECT_TRUE(cars[1]->canCollideWith(cars[0]));
}

TEST_F(RemoteCarTest, UsesOnlyTheNewestUnappliedStateAndOnlyOnce) {
    raceTwo(true);
    ASSERT_FALSE(HasFatalFailure());
    const TScVector3 a = v3(30, 0.7, 30), b = v3(40, 0.7, 20), older = v3(10, 0.7, 10);
    setSceneTime(500);
    deliver(carState(400, 0, a));
    deliver(carState(480, 0, b));
    deliver(carState(450, 0, older));  // older than the stored one
    EXPECT_EQ(race->sampled, (std::vector<int32_t>{400, 480}));
    ASSERT_FALSE(remote()->isApplied());
    remote()->preTick(cars[1], 0);
    EXPECT_TRUE(remote()->isApplied());
    EXPECT_EQ(remote()->getLastState().time, 480);
    EXPECT_EQ(cars[1]->getTrackSegment(), 0);
    // Placed at b, then one step re-simulated: it may have fallen a little, not moved across.
    EXPECT_NEAR(cars[1]->getPosition().x.toFloat(), 40.0, 0.05);
    EXPECT_NEAR(cars[1]->getPosition().z.toFloat(), 20.0, 0.05);

    // Moved away, the car stays where it is: the state was used and a repeat is ignored.
    cars[1]->respawn(older, a);
    deliver(carState(480, 0, b));
    remote()->preTick(cars[1], 0);
    EXPECT_NEAR(cars[1]->getPosition().x.toFloat(), 10.0, 0.05);
}

TEST_F(RemoteCarTest, ReSimulatesTheLatencyInStepsFromOneToTwenty) {
    raceTwo(true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(cars[1]->getStepMs(), 40);
    struct Case {
        int32_t latency;
        int32_t steps;
    };
    int32_t stateTime = 1000;
    for (const Case& c :
         {Case{0, 1}, Case{39, 1}, Case{40, 1}, Case{85, 2}, Case{799, 19}, Case{800, 20}, Case{5000, 20}}) {
        SCOPED_TRACE(c.latency);
        stateTime += 10000;
        setSceneTime(stateTime + c.latency);
        deliver(carState(stateTime, 0, v3(30, 0.7, 30)));
        remote()->preTick(cars[1], 0);
        EXPECT_EQ(remote()->getLatency(), c.latency);
        EXPECT_EQ(remote()->getCatchUpSteps(), c.steps);
    }
}

TEST_F(RemoteCarTest, DropsStatesThatAreMalformedOutOfRangeOrOutOfTheRace) {
    raceTwo(true);
    ASSERT_FALSE(HasFatalFailure());
    const int32_t segments = trackData->getSegmentCount();
    const Bytes good = carState(100, 0, v3(30, 0.7, 30));
    struct Case {
        const char* name;
        Bytes bytes;
        MultiplayerRace::ProtocolState state;
    };
    Bytes shortState(good.begin(), good.end() - 1);
    Bytes wrongKind = good;
    wrongKind[0] = RACE_MSG_LAP;
    const Case cases[] = {
        {"one byte short", shortState, MultiplayerRace::PROTOCOL_RACING},
        {"empty", Bytes(), MultiplayerRace::PROTOCOL_RACING},
        {"another kind", wrongKind, MultiplayerRace::PROTOCOL_RACING},
        {"segment -1", carState(100, -1, v3(30, 0.7, 30)), MultiplayerRace::PROTOCOL_RACING},
        {"segment count", carState(100, static_cast<int16_t>(segments), v3(30, 0.7, 30)),
         MultiplayerRace::PROTOCOL_RACING},
        {"throttle mode 4", carState(100, 0, v3(30, 0.7, 30), 4), MultiplayerRace::PROTOCOL_RACING},
        {"in the lobby", good, MultiplayerRace::PROTOCOL_LOBBY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        race->state = c.state;
        deliver(c.bytes);
        EXPECT_FALSE(remote()->hasState());
        EXPECT_TRUE(race->sampled.empty());
    }
    // Received while racing but applied after the race: counted as used, the car left alone.
    race->state = MultiplayerRace::PROTOCOL_RACING;
    deliver(good);
    ASSERT_TRUE(remote()->hasState());
    race->state = MultiplayerRace::PROTOCOL_LOBBY;
    const TScVector3 before = cars[1]->getPosition();
    remote()->preTick(cars[1], 0);
    EXPECT_TRUE(remote()->isApplied());
    EXPECT_EQ(cars[1]->getPosition().x, before.x);
}

TEST_F(RemoteCarTest, SendsTheLocalCarEveryHundredSixtyMsWhileRacingAndNeverTheRemoteCar) {
    raceTwo(false);
    ASSERT_FALSE(HasFatalFailure());
    fake->tickCount = 10000;
    step();
    ASSERT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(session.sent[0].receiver, 1001);  // the client's car
    EXPECT_EQ(session.sent[0].delivery, TSC_DELIVERY_UNRELIABLE_REPLACE);
    struct Case {
        uint32_t tick;
        size_t sent;
    };
    for (const Case& c : {Case{10100, 1}, Case{10159, 1}, Case{10160, 2}, Case{10300, 2}, Case{10320, 3}}) {
        SCOPED_TRACE(c.tick);
        fake->tickCount = c.tick;
        step();
        EXPECT_EQ(session.sent.size(), c.sent);
    }
    for (const Sent& s : session.sent) EXPECT_EQ(s.receiver, 1001);
    // Out of the racing states the clock runs on, nothing goes out.
    race->state = MultiplayerRace::PROTOCOL_LOBBY;
    fake->tickCount = 20000;
    step();
    EXPECT_EQ(session.sent.size(), 3u);
}

TEST_F(RemoteCarTest, TheRemoteCarFollowsTheStateTheLocalCarSent) {
    raceTwo(true);
    ASSERT_FALSE(HasFatalFailure());
    fake->tickCount = 5000;
    step(20);
    // The engine clock moves on: the last step sends the car as it is now.
    fake->tickCount = 5160;
    step();
    ASSERT_EQ(session.sent.size(), 2u);
    const Bytes sent = session.sent.back().bytes;
    CarStateMessage state;
    ASSERT_EQ(state.read(sent.data(), static_cast<int32_t>(sent.size())), 70);
    EXPECT_GE(graph->getTime(), state.time);
    EXPECT_LT(graph->getTime() - state.time, 40);
    // Racer 1 stands on the other spawn point; the sent state puts it where racer 0 is.
    const TScVector3 local = cars[0]->getPosition();
    ASSERT_GT(std::abs(cars[1]->getPosition().x.toFloat() - local.x.toFloat()) +
                  std::abs(cars[1]->getPosition().z.toFloat() - local.z.toFloat()),
              10.0f);
    deliver(sent);
    remote()->preTick(cars[1], 0);
    EXPECT_EQ(remote()->getCatchUpSteps(), 1);
    EXPECT_NEAR(cars[1]->getPosition().x.toFloat(), local.x.toFloat(), 0.05);
    EXPECT_NEAR(cars[1]->getPosition().z.toFloat(), local.z.toFloat(), 0.05);
}

}  // namespace
