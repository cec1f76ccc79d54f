// The race's collision and physics managers on a straight track built in code: four segments 10
// apart along z (centres at z = 5, 15, 25, 35), each leading to the next, with checkpoints below
// two of them. Which pairs the collision pairs test is recorded at the engine's pair walk.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/physics/contacts/TSeContactList.h"
#include "engine/physics/contacts/TSeContactPool.h"
#include "engine/physics/contacts/TSeContactRecord.h"
#include "game/race/car/CarCast.h"
#include "game/race/rules/SingleRace.h"
#include "game/race/sim/CollisionPairs.h"
#include "game/race/sim/ContactRules.h"
#include "game/race/track/TrackData.h"
#include "tests/game/race/RaceTestSupport.h"

using race_test::FakeCar;
using race_test::fx;
using race_test::placedAt;
using race_test::TrackBuilder;
using race_test::v3;

namespace {

// Notes each pair of the top-level walk: "car<r>-seg<n>" or "car<r>-car<k>".
class RecordingPairs : public CollisionPairs {
public:
    // The base class sets itself up in two steps, so a pairs object exists before `init` has
    // reserved its pool. If that fails, the half-built object is deleted and the caller gets null,
    // which the fixture asserts on. A non-null result belongs to the caller.
    static RecordingPairs* create() {
        RecordingPairs* pairs = new RecordingPairs();
        if (!pairs->init(kPoolSize)) {
            delete pairs;
            return nullptr;
        }
        return pairs;
    }
    // The pair is noted before the base class runs, so the list tells which pairs were tried, in
    // order, whether or not they touch. Only a car as first node with a segment or car as second
    // is noted; other pairs pass through silently. The base result is returned unchanged.
    int32_t pairWithSubtree(TSeGraphGroup* node, TSeGraphGroup* other, int32_t flag) override {
        const Car* car = asCar(node);
        if (car && other->getTypeId() == GAME_NODE_TRACK_SEGMENT)
            pairs.push_back(name(car) + "-seg" +
                            std::to_string(static_cast<const TrackSegmentNode*>(other)->getNumber()));
        else if (car && isCar(other))
            pairs.push_back(name(car) + "-car" + std::to_string(asCar(other)->getRacerIndex()));
        return CollisionPairs::pairWithSubtree(node, other, flag);
    }
    std::vector<std::string> pairs;

private:
    static std::string name(const Car* car) { return "car" + std::to_string(car->getRacerIndex()); }
};

class CollisionPairsTest : public race_test::RaceTest {
protected:
    // Must run before `carAt`, since the level builder is created here. The near checkpoint is a
    // child of segment 2, so its contact list belongs to the neighbourhood of a car in the front
    // half of segment 1.
    void build(const std::string& packKeys = "") {
        startGame(false, "", packKeys);
        level = std::make_unique<TrackBuilder>(graph.get());
        level->minimalLevel();
        segment2 = level->segment("TRACK2", v3(0, 0, 20));
        segment3 = level->segment("TRACK3", v3(0, 0, 30));
        nearCheckpoint = level->checkpoint("CP02", v3(5, 0, 25), segment2->getIndex());
    }
    // Cars on the track; then the level is read and the race given it.
    void start() {
        // Settling comes first because `TrackData` reads the finished graph: cars or checkpoints
        // added after this call would not be part of what was read. An assertion that fails in
        // here leaves only this helper, not the test that called it.
        level->settle();
        track.reset(TrackData::create(graph.get(), "levels/harbour.lvl"));
        ASSERT_NE(track, nullptr);
        SingleRace* race = own(SingleRace::create(RACE_QUICK, 3, 3, graph.get()));
        race->setTrack(2, 0);
        race->setTrackData(track.get());
        pairs.reset(RecordingPairs::create());
        ASSERT_NE(pairs, nullptr);
        graph->setCollisionManager(pairs.get());
    }
    FakeCar* carAt(int32_t racer, int32_t segment, double z) {
        FakeCar* car = level->car(racer, v3(5, 0, z));
        car->segment = segment;
        return car;
    }
    // Position and segment number are set independently, as no simulation step runs here to derive
    // one from the other. That allows a case such as segment -1 at z = 50. The collision pass then
    // brings the graph up to date with the new matrix before pairs are tested.
    void moveTo(FakeCar* car, int32_t segment, double z) {
        car->setLocalMatrix(placedAt(v3(5, 0, z)));
        car->segment = segment;
        graph->updateCollisionPass();
    }
    std::vector<std::string> update() {
        // Without clearing, the pairs of the previous case would be compared again with those of
        // the next.
        pairs->pairs.clear();
        pairs->update();
        return pairs->pairs;
    }
    void TearDown() override {
        // The graph holds plain pointers to the managers, so both slots are emptied before the
        // base teardown. The pairs and the track data are freed only after it, because the graph
        // and the race may refer to them until then.
        graph->setCollisionManager(nullptr);
        graph->setPhysicsManager(nullptr);
        RaceTest::TearDown();
        pairs.reset();
        track.reset();
    }

    std::unique_ptr<TrackBuilder> level;
    std::unique_ptr<TrackData> track;
    std::unique_ptr<RecordingPairs> pairs;
    TrackSegmentNode* segment2 = nullptr;
    TrackSegmentNode* segment3 = nullptr;
    CheckpointNode* nearCheckpoint = nullptr;
};

// The contact rules on the same level.
class ContactRulesTest : public CollisionPairsTest {};

using Pairs = std::vector<std::string>;

}  // namespace

TEST_F(CollisionPairsTest, ACarMeetsItsSegmentTheNeighbourItsSideAndEveryLaterCar) {
    build();
    FakeCar* car = carAt(0, 1, 16);
    // Car 1 stands 1 past the centre of segment 3. Its links lead back to segment 2 (1 * (25 - 35)
    // = -10) and forward to segment 0 (1 * (5 - 35) = -30). Neither product is positive, so it
    // meets segment 3 alone in every case.
    carAt(1, 3, 36);
    // Car 2 has no segment, so it appears only as the second node of car pairs.
    carAt(2, -1, 100);
    start();
    struct Case {
        int32_t segment;
        double z;
        Pairs expected;
    };
    // Segment 1 (centre z = 15) links back to 0 and forward to 2; segment 0 back to 3 (centre
    // z = 35, on the far side of the loop) and forward to 1: only the sign of the dot product
    // counts, in link order backward 0, forward 0.
    const Case cases[] = {
        {1, 16, {"car0-seg1", "car0-seg2", "car0-car1", "car0-car2", "car1-seg3", "car1-car2"}},
        {1, 14, {"car0-seg1", "car0-seg0", "car0-car1", "car0-car2", "car1-seg3", "car1-car2"}},
        {1, 15, {"car0-seg1", "car0-car1", "car0-car2", "car1-seg3", "car1-car2"}},
        {0, 4, {"car0-seg0", "car0-car1", "car0-car2", "car1-seg3", "car1-car2"}},
        {0, 6, {"car0-seg0", "car0-seg3", "car0-seg1", "car0-car1", "car0-car2", "car1-seg3", "car1-car2"}},
        {-1, 50, {"car0-car1", "car0-car2", "car1-seg3", "car1-car2"}},
    };
    // Vector equality checks the order too. At z = 6 on segment 0 the offset is 1, giving 1 * 30
    // towards segment 3 and 1 * 10 towards segment 1: both are met, the backward link first. At z
    // = 15 on segment 1 the offset is 0, and a zero product selects no neighbour. Each car pair
    // occurs once, under the lower racer index.
    for (const Case& c : cases) {
        moveTo(car, c.segment, c.z);
        EXPECT_EQ(update(), c.expected) << "car 0 on segment " << c.segment << " at z " << c.z;
    }
}

TEST_F(CollisionPairsTest, OnlyTheListsAroundTheCarsAreCleared) {
    build();
    // Segment 3 is no neighbour of segment 1.
    CheckpointNode* farCheckpoint = level->checkpoint("CP03", v3(5, 0, 35), segment3->getIndex());
    // At z = 16 the car is past the centre of segment 1, so segment 2 with the near checkpoint is
    // the neighbour it meets.
    FakeCar* car = carAt(0, 1, 16);
    start();
    // One record for each of the three nodes, so every list is non-empty before the update and an
    // empty one afterwards must have been cleared by it.
    std::unique_ptr<TSeContactPool> pool(TSeContactPool::create(3));
    for (TSeGraphGroup* node : {static_cast<TSeGraphGroup*>(car), static_cast<TSeGraphGroup*>(nearCheckpoint),
                                static_cast<TSeGraphGroup*>(farCheckpoint)}) {
        ASSERT_NE(node->getContacts(), nullptr);
        node->getContacts()->append(pool->take());
    }
    update();
    EXPECT_EQ(car->getContacts()->getFirst(), nullptr);
    EXPECT_EQ(nearCheckpoint->getContacts()->getFirst(), nullptr);
    EXPECT_NE(farCheckpoint->getContacts()->getFirst(), nullptr) << "far from every car";
    // The pool dies with this test body while the checkpoint lives on in the graph, so the record
    // left over is taken off its list first.
    farCheckpoint->getContacts()->clear();
}

TEST_F(CollisionPairsTest, NothingWithoutALevel) {
    // Two stages are covered: first no race exists at all, then a race that was never given track
    // data. `build` and `start` are skipped, as they would supply both.
    startGame(false);
    pairs.reset(RecordingPairs::create());
    ASSERT_NE(pairs, nullptr);
    graph->setCollisionManager(pairs.get());
    EXPECT_TRUE(update().empty());
    own(SingleRace::create(RACE_QUICK, 2, 3, graph.get()));
    EXPECT_TRUE(update().empty());
}

TEST_F(ContactRulesTest, TrackParametersAtResetAndTheCoefficientTable) {
    build();
    FakeCar* car0 = carAt(0, 0, 2);
    FakeCar* car1 = carAt(1, 0, 4);
    start();
    std::unique_ptr<ContactRules> rules(ContactRules::create(gameData->getResourceStack()));
    ASSERT_NE(rules, nullptr);
    graph->setPhysicsManager(rules.get());
    // The parameters are read for the track the race has selected, so `start` must already have
    // created the race and called `setTrack`.
    rules->reset();
    // The pack's keys of track 1 (see the race fixture).
    EXPECT_EQ(rules->getGravity().y.raw(), fx(-9.5).raw());
    EXPECT_EQ(rules->getGravity().x.raw(), 0);
    EXPECT_EQ(rules->getGravity().z.raw(), 0);
    EXPECT_EQ(rules->getLinearDamping().raw(), fx(0.25).raw());
    EXPECT_EQ(rules->getAngularDamping().raw(), fx(0.5).raw());

    struct Case {
        int32_t own, other;
        double restitution, sliding, fixed;
    };
    // Contact records name their nodes by graph index, so the rules have to look up what kind of
    // node each index stands for.
    const int32_t a = car0->getIndex(), b = car1->getIndex(), seg = track->getSegment(0)->getIndex();
    // Two different cars give restitution 0.375, a car and a segment 0.125, in either order. A
    // record naming one node twice falls to the neutral values 0, 1 and 1. All the numbers are
    // exact binary fractions, so comparing raw fixed-point values needs no tolerance.
    for (const Case& c :
         {Case{a, a, 0, 1, 1}, Case{seg, seg, 0, 1, 1}, Case{a, b, 0.375, 0.75, 1.25},
          Case{b, a, 0.375, 0.75, 1.25}, Case{a, seg, 0.125, 0.75, 1.25}, Case{seg, b, 0.125, 0.75, 1.25}}) {
        std::unique_ptr<TSeContactPool> pool(TSeContactPool::create(1));
        TSeContactRecord* record = pool->take();
        record->ownNode = c.own;
        record->otherNode = c.other;
        EXPECT_EQ(rules->getRestitution(*record).raw(), fx(c.restitution).raw()) << c.own << "/" << c.other;
        EXPECT_EQ(rules->getSlidingFriction(*record).raw(), fx(c.sliding).raw()) << c.own << "/" << c.other;
        EXPECT_EQ(rules->getStaticFriction(*record).raw(), fx(c.fixed).raw()) << c.own << "/" << c.other;
    }
}

TEST_F(ContactRulesTest, ATrackWithoutParametersHasNoGravityAndResetRereadsThem) {
    startGame(false);
    std::unique_ptr<ContactRules> rules(ContactRules::create(gameData->getResourceStack()));
    ASSERT_NE(rules, nullptr);
    graph->setPhysicsManager(rules.get());
    // A value no track supplies, so that a reset that leaves gravity alone can be told from one
    // that writes zero.
    rules->setGravity(v3(0, -1, 0));
    rules->reset();
    EXPECT_EQ(rules->getGravity().y.raw(), fx(-1).raw()) << "no race: nothing read";

    // Track 2 of the pack names no physics at all.
    SingleRace* race = own(SingleRace::create(RACE_QUICK, 2, 3, graph.get()));
    // The race gets no track data in this test: choosing the track is enough for the reset to find
    // its parameters. Here the missing ones become zero and replace the -1 set above.
    race->setTrack(2, 1);
    rules->reset();
    EXPECT_EQ(rules->getGravity().y.raw(), 0);
    EXPECT_EQ(rules->getLinearDamping().raw(), 0);
    // Going back to the first track shows that each reset reads afresh and that the zeros of the
    // other track do not stick.
    race->setTrack(2, 0);
    rules->reset();
    EXPECT_EQ(rules->getGravity().y.raw(), fx(-9.5).raw());
    EXPECT_EQ(rules->getCarRestitution().raw(), fx(0.375).raw());
}
