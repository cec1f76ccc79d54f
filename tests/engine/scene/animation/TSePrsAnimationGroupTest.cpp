/*
 * Drives a keyframe animation group with key sets and tracks built in code and reads the pose back
 * from its local matrix in raw 16.16. The builders put the keys on a straight line, so an expected
 * position follows from the key index: index 2.5 gives x 25. Scene time comes from a manual clock
 * handed to the graph; a test sets the time and ticks, or sets a track's own time and evaluates
 * it. Tracks hold plain pointers to key sets that the tests own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/scene/animation/TSePrsAnimationGroup.h"
#include "engine/scene/animation/TSePrsKeySet.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "tests/engine/scene/loader/LoaderTestSupport.h"

using tse_loader_test::fx;
using tse_loader_test::ManualClock;

namespace {

// 1.0 in 16.16. Rates and speeds below are raw words in this unit, so 5 * kOne is 5 keys per
// second and kOne / 2 is half speed.
constexpr int32_t kOne = 65536;

struct KeySetDeleter {
    void operator()(TSePrsKeySet* set) const { TSePrsKeySet::destroy(set); }
};
using KeySet = std::unique_ptr<TSePrsKeySet, KeySetDeleter>;

// n keys: key i at (10 i, 0, 0) with scale (1 + i) when scales are wanted.
KeySet keys(int32_t n, bool scales = false) {
    KeySet set(TSePrsKeySet::create(n, true, false, scales));
    for (int32_t i = 0; i < n; ++i) {
        // Three words per key in one flat array: key 3 starts at word 9 and has x 30.
        set->positions[3 * i] = TScFixed::fromInt(10 * i);
        set->positions[3 * i + 1] = set->positions[3 * i + 2] = TScFixed::fromRaw(0);
        for (int c = 0; scales && c < 3; ++c) set->scales[3 * i + c] = TScFixed::fromInt(1 + i);
    }
    return set;
}

// Wraps a set in a track standing at its start time. The constant x of 7 cannot be mistaken for a
// key, as keys() places those at multiples of 10.
TSePrsTrack track(const TSePrsKeySet* set, int32_t rate, int32_t start, int32_t end, uint32_t flags) {
    // Value-initialized, so the fields not assigned below, lastUpdateTime among them, do not hold
    // garbage; a test that starts its clock elsewhere assigns that field itself.
    TSePrsTrack t{};
    t.flags = flags;
    t.position = TScVector3(TScFixed::fromInt(7), TScFixed::fromInt(8), TScFixed::fromInt(9));
    t.rotation.setIdentity();
    t.scale = TScVector3(TScFixed::fromInt(3), TScFixed::fromInt(3), TScFixed::fromInt(3));
    t.speed = TScFixed::fromRaw(kOne);
    t.keyRate = TScFixed::fromRaw(rate);
    t.startTime = start;
    t.endTime = end;
    t.currentTime = start;
    t.lastEvaluatedTime = start;
    t.keys = set;
    return t;
}

constexpr uint32_t kPlaying = TSE_PRS_INTERPOLATE | TSE_PRS_PLAYING;
constexpr uint32_t kLooping = kPlaying | TSE_PRS_LOOP;

class TSePrsAnimationGroupTest : public testing::Test {
protected:
    // Also called directly by the table tests to give each case a new graph and group; the clock
    // keeps its time across such calls.
    void SetUp() override {
        graph.reset(TSeGraph::create());
        ASSERT_TRUE(graph);
        graph->setTicker(&clock);
        group = TSePrsAnimationGroup::create(graph.get(), 0);
        ASSERT_TRUE(group);
    }
    // The posed translation's x and the scale's x in 16.16.
    int32_t x() const { return group->getLocalMatrix()[12].raw(); }
    // Element 0 equals the scale because the tracks here have an identity rotation and no rotation
    // keys.
    int32_t scaleX() const { return group->getLocalMatrix()[0].raw(); }
    // Advances to the scene time.
    void at(int32_t ms) {
        // The clock has to move first: the tick takes its time from there, and its argument stays
        // 0 throughout.
        clock.time = ms;
        group->tick(0);
    }

    // Declared before the graph, so it is destroyed after it; the graph holds a pointer to it.
    ManualClock clock;
    std::unique_ptr<TSeGraph> graph;
    TSePrsAnimationGroup* group = nullptr;
};

}  // namespace

TEST_F(TSePrsAnimationGroupTest, SamplesByKeyRateWithLerpOrTheNearestKey) {
    // Keys at x 0, 10, 20, 30 with scales 1 to 4. The sampled index is time * rate / 1000: 250 ms
    // gives 1.25, so x 12.5 and scale 2.25, and 480 ms gives 2.4, which rounds to key 2.
    const KeySet four = keys(4, true);
    struct Case {
        const char* what;
        int32_t time;
        bool interpolate;
        int32_t x;
        int32_t scale;
    } cases[] = {
        // 5 keys per second: 200 ms per key, 500 ms is halfway from key 2 to key 3.
        {"halfway", 500, true, fx(25), fx(3.5)},
        {"nearest, half rounds up", 500, false, fx(30), fx(4)},
        {"nearest, below half", 480, false, fx(20), fx(3)},
        {"a quarter", 250, true, fx(12.5), fx(2.25)},
        // From the last key on (k = 5 >= 3) the last key holds.
        {"the last key holds", 1000, true, fx(30), fx(4)},
        {"at the first key", 0, true, 0, fx(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        group->addTrack(track(four.get(), 5 * kOne, 0, 5000, c.interpolate ? kPlaying : TSE_PRS_PLAYING));
        group->setCurrentTime(c.time);
        group->evaluate();
        EXPECT_EQ(x(), c.x);
        EXPECT_EQ(scaleX(), c.scale);
        EXPECT_EQ(group->getCurrentTrack()->lastEvaluatedTime, c.time);
    }
}

TEST_F(TSePrsAnimationGroupTest, MissingKindsEmptyAndSingleKeySetsTakeConstantsOrTheKey) {
    const KeySet positionsOnly = keys(4);
    group->addTrack(track(positionsOnly.get(), 5 * kOne, 0, 1000, kPlaying));
    group->evaluate();
    // No scales in the set: the track's constant scale 3.0.
    EXPECT_EQ(scaleX(), fx(3));

    const KeySet empty = keys(0);
    const KeySet single = keys(1, true);
    single->positions[0] = TScFixed::fromInt(-4);
    EXPECT_EQ(group->addTrack(track(empty.get(), 5 * kOne, 0, 1000, kPlaying)), 1);
    EXPECT_EQ(group->addTrack(track(single.get(), 5 * kOne, 0, 1000, kPlaying)), 2);
    EXPECT_EQ(group->addTrack(track(nullptr, 5 * kOne, 0, 1000, kPlaying)), 3);
    // Selecting a track poses the node, so no evaluate() is needed before reading it.
    ASSERT_TRUE(group->setCurrentTrack(1));
    EXPECT_EQ(x(), fx(7));
    EXPECT_EQ(scaleX(), fx(3));
    ASSERT_TRUE(group->setCurrentTrack(2));
    group->setCurrentTime(900);
    group->evaluate();
    EXPECT_EQ(x(), fx(-4));
    EXPECT_EQ(scaleX(), fx(1));
    ASSERT_TRUE(group->setCurrentTrack(3));
    EXPECT_EQ(x(), fx(7));
    // A key rate that cannot be sampled holds the first key.
    const KeySet two = keys(2);
    // 2000 keys per second leaves less than a millisecond per key. The second key is at x 10, so
    // the 0 expected below shows that the first one was taken.
    TSePrsTrack fast = track(two.get(), 2000 * kOne, 0, 1000, kPlaying);
    fast.currentTime = 500;
    group->addTrack(fast);
    ASSERT_TRUE(group->setCurrentTrack(4));
    EXPECT_EQ(x(), 0);
}

TEST_F(TSePrsAnimationGroupTest, AdvancingLoopsClampsAndScalesTime) {
    const KeySet set = keys(30);
    // The window from 1000 to 3000 has a period of 2000: 2500 + 1000 = 3500 wraps to 1500, 900
    // wraps up to 2900, and 5500 takes two periods off. The end itself belongs to the window, so
    // 3000 stays.
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t start, end, current;
        int32_t speed;
        int32_t elapsed;
        int32_t expected;
    } cases[] = {
        {"loop past the end", kLooping, 1000, 3000, 2500, kOne, 1000, 1500},
        {"loop from before the start", kLooping, 1000, 3000, 900, kOne, 0, 2900},
        {"loop several periods", kLooping, 1000, 3000, 1000, kOne, 4500, 1500},
        {"loop exactly onto the end", kLooping, 1000, 3000, 2000, kOne, 1000, 3000},
        {"clamp at the end", kPlaying, 1000, 3000, 2500, kOne, 1000, 3000},
        {"clamp at the start", kPlaying, 1000, 3000, 900, kOne, 0, 1000},
        // Half speed over 25 ms plays 12 ms: the half millisecond is dropped.
        {"half speed", kPlaying, 0, 5000, 100, kOne / 2, 25, 112},
        {"half speed, one step", kPlaying, 0, 5000, 100, kOne / 2, 40, 120},
        {"backwards", kPlaying, 0, 5000, 100, -kOne, 30, 70},
        // A looping window without length cannot wrap: it clamps.
        {"empty loop window", kLooping, 500, 500, 400, kOne, 100, 500},
        {"stopped", TSE_PRS_INTERPOLATE, 0, 5000, 100, kOne, 300, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        clock.time = 10000;
        TSePrsTrack t = track(set.get(), 10 * kOne, c.start, c.end, c.flags);
        t.currentTime = c.current;
        t.speed = TScFixed::fromRaw(c.speed);
        // Matches the clock set above, so the tick sees just the case's elapsed time and not the
        // 10 seconds before it.
        t.lastUpdateTime = 10000;
        group->addTrack(t);
        at(10000 + c.elapsed);
        EXPECT_EQ(group->getCurrentTime(), c.expected);
        EXPECT_EQ(group->getCurrentTrack()->lastUpdateTime, 10000 + c.elapsed);
    }
}

TEST_F(TSePrsAnimationGroupTest, AClampedTrackKeepsPlayingAndStepsStayInTheWindow) {
    const KeySet set = keys(30);
    group->addTrack(track(set.get(), 10 * kOne, 1000, 3000, kPlaying));
    at(5000);
    EXPECT_EQ(group->getCurrentTime(), 3000);
    EXPECT_TRUE(group->isPlaying());
    group->stepBack(5000);
    EXPECT_EQ(group->getCurrentTime(), 1000);
    group->stepForward(500);
    EXPECT_EQ(group->getCurrentTime(), 1500);
    // 1500 + INT32_MAX does not fit in 32 bits; the step has to end at the window's end and not
    // wrap to a negative time.
    group->stepForward(INT32_MAX);
    EXPECT_EQ(group->getCurrentTime(), 3000);
    group->toEnd();
    EXPECT_EQ(group->getCurrentTime(), 3000);
    group->rewind();
    EXPECT_EQ(group->getCurrentTime(), 1000);
    // None of these poses the node (still the last key, 290.0); the next advance does.
    EXPECT_EQ(x(), fx(290));
    // No time passes since the last tick, yet the node is posed again: 1000 ms at 10 keys per
    // second is key 10, x 100.
    at(5000);
    EXPECT_EQ(x(), fx(100));
}

TEST_F(TSePrsAnimationGroupTest, StopAndPlayWithAndWithoutResync) {
    const KeySet set = keys(30);
    group->addTrack(track(set.get(), 10 * kOne, 0, 10000, kPlaying));
    at(100);
    EXPECT_EQ(group->getCurrentTime(), 100);
    group->stop();
    at(400);
    EXPECT_EQ(group->getCurrentTime(), 100);
    // Advances while stopped keep the clock current: playing on does not jump.
    group->play(false);
    at(450);
    EXPECT_EQ(group->getCurrentTime(), 150);
    // Without advances during the pause, play (false) jumps and play (true) does not.
    group->stop();
    // Moves the clock without a tick, so the track's last update stays at 450 and the next advance
    // adds 1000 to 150.
    clock.time = 1450;
    group->play(false);
    at(1450);
    EXPECT_EQ(group->getCurrentTime(), 1150);
    group->stop();
    clock.time = 2450;
    // Resync takes 2450 as the last update, so the tick at that time adds nothing.
    group->play(true);
    at(2450);
    EXPECT_EQ(group->getCurrentTime(), 1150);
}

TEST_F(TSePrsAnimationGroupTest, StepOrFrameDrivenAndTrackSelection) {
    const KeySet set = keys(30);
    group->addTrack(track(set.get(), 10 * kOne, 0, 10000, kPlaying));
    group->addTrack(track(set.get(), 10 * kOne, 2000, 10000, kPlaying));
    clock.time = 100;
    group->frameUpdate(0);
    EXPECT_EQ(group->getCurrentTime(), 0);
    group->tick(0);
    EXPECT_EQ(group->getCurrentTime(), 100);

    group->setFrameDriven();
    clock.time = 200;
    group->tick(0);
    EXPECT_EQ(group->getCurrentTime(), 100);
    group->frameUpdate(0);
    EXPECT_EQ(group->getCurrentTime(), 200);
    EXPECT_EQ(group->clearFrameDriven(), kPlaying | TSE_PRS_FRAME_DRIVEN);
    EXPECT_EQ(group->getCurrentTrack()->flags, kPlaying);

    // The new current track is sampled at once: 2000 ms at 10 keys per second is key 20.
    EXPECT_TRUE(group->setCurrentTrack(1));
    EXPECT_EQ(group->getCurrentTrackIndex(), 1);
    EXPECT_EQ(x(), fx(200));
    EXPECT_FALSE(group->setCurrentTrack(2));
    EXPECT_FALSE(group->setCurrentTrack(-1));
    EXPECT_EQ(group->getCurrentTrackIndex(), 1);

    // Rewinding every group of the graph.
    TSePrsAnimationGroup* other = TSePrsAnimationGroup::create(graph.get(), 5);
    other->addTrack(track(set.get(), 10 * kOne, 300, 10000, kPlaying));
    other->setCurrentTime(900);
    group->setCurrentTime(4000);
    // Groups go back to the start of their own current track: 2000 for track 1 here, 300 for the
    // other group.
    tseRewindAnimationGroups(graph.get());
    EXPECT_EQ(group->getCurrentTime(), 2000);
    EXPECT_EQ(other->getCurrentTime(), 300);
}

TEST_F(TSePrsAnimationGroupTest, WithoutTracksEverythingIsANoOp) {
    EXPECT_EQ(group->getTrackCount(), 0);
    EXPECT_EQ(group->getCurrentTrack(), nullptr);
    group->play(true);
    group->setLooping(true);
    group->stepForward(100);
    group->rewind();
    group->setCurrentTime(5);
    group->tick(0);
    group->frameUpdate(0);
    group->refresh();
    EXPECT_FALSE(group->isPlaying());
    EXPECT_EQ(group->getCurrentTime(), 0);
    EXPECT_EQ(group->getKeyCount(), 0);
    EXPECT_EQ(group->clearFrameDriven(), 0u);
    EXPECT_FALSE(group->setCurrentTrack(0));
    // Growing the track array keeps the tracks and the current one.
    const KeySet set = keys(2);
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(group->addTrack(track(set.get(), kOne, i, 1000, kPlaying)), i);
    // The first track added became current without being selected, and it is still slot 0 after
    // the array has grown.
    EXPECT_EQ(group->getCurrentTrack(), group->getTrack(0));
    EXPECT_EQ(group->getTrack(7)->startTime, 7);
    EXPECT_EQ(group->getTrack(8), nullptr);
}

TEST(TSePrsAnimationGroup, LerpVectorTakesTheProductIn64Bits) {
    TScVector3 out;
    const TScVector3 a(TScFixed::fromInt(-30000), TScFixed::fromInt(1), TScFixed::fromRaw(0));
    const TScVector3 b(TScFixed::fromInt(30000), TScFixed::fromInt(2), TScFixed::fromRaw(3));
    // The difference of 60000 is beyond the 16.16 range, so it must be widened before it is
    // multiplied; half of it added to -30000 is 0. For z, half of raw 3 is 1.5 and the fraction is
    // dropped.
    TSePrsAnimationGroup::lerpVector(a, b, TScFixed::fromRaw(kOne / 2), out);
    EXPECT_EQ(out.x.raw(), 0);
    EXPECT_EQ(out.y.raw(), fx(1.5));
    EXPECT_EQ(out.z.raw(), 1);
}
