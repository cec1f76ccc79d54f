// The race's visibility manager on segment graphs built in code by their names: which segments
// the walk shows from the player's, the extra and hidden lists, the bound of the visible list, the
// cars drawn with their segments and the detail level of the frame updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/scene/nodes/TSeGraphCamera.h"
#include "game/race/nodes/TrackSegmentNode.h"
#include "game/race/rules/SingleRace.h"
#include "game/race/sim/SegmentVisibility.h"
#include "game/race/track/TrackData.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/game/race/RaceTestSupport.h"

using race_test::FakeCar;
using race_test::TrackBuilder;
using race_test::v3;
using tse_scene_test::Log;

namespace {

class SegmentVisibilityTest : public race_test::RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        startGame(false);
        level = std::make_unique<TrackBuilder>(graph.get());
        visibility.reset(SegmentVisibility::create());
        ASSERT_NE(visibility, nullptr);
        graph->setVisibilityManager(visibility.get());
    }
    void TearDown() override {
        graph->setVisibilityManager(nullptr);
        RaceTest::TearDown();
        visibility.reset();
        track.reset();
    }
    // Segments by name, 10 apart along z; the player's car on `playerSegment`.
    void buildTrack(const std::vector<std::string>& names, int32_t playerSegment) {
        double z = 0;
        for (const std::string& name : names) {
            level->segment(name.c_str(), v3(0, 0, z));
            z += 10;
        }
        player = level->car(0, v3(0, 0, 0));
        player->segment = playerSegment;
    }
    // The level read and handed to the race, as the loader leaves it.
    void finishLoad() {
        level->settle();
        track = std::make_unique<TrackData>(graph.get(), "levels/harbour.lvl");
        track->collectCars();
        track->loadSegments();
        SingleRace* race = own(SingleRace::create(RACE_QUICK, 2, 3, graph.get()));
        race->setTrack(2, 0);
        race->setTrackData(track.get());
        visibility->resetForTrack();
    }
    std::set<int32_t> shown() const {
        std::set<int32_t> out;
        for (int32_t i = 0; i < track->getSegmentCount(); ++i) {
            if (track->getSegment(i)->isRenderable())
                out.insert(i);
        }
        return out;
    }
    static std::vector<std::string> ring(int32_t count) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < count; ++i) names.push_back("TRACK" + std::to_string(i));
        return names;
    }

    std::unique_ptr<TrackBuilder> level;
    std::unique_ptr<TrackData> track;
    std::unique_ptr<SegmentVisibility> visibility;
    FakeCar* player = nullptr;
};

}  // namespace

TEST_F(SegmentVisibilityTest, TheWalkShowsTwoBehindThreeAheadOnEveryBranchAndJoiningSideRoads) {
    // A ring 0..9 that forks at 2 (to 3 and 8) with a side road 10 -> 11 joining at 4.
    std::vector<std::string> names = ring(12);
    names[2] = "TRACK2_2_4_3_8";
    names[9] = "TRACK9_2_4_0";
    names[11] = "TRACK11_2_4_4";
    buildTrack(names, 2);
    finishLoad();
    EXPECT_EQ(shown(), std::set<int32_t>{}) << "a fresh load shows nothing";
    visibility->update();
    // Behind 1, 0; ahead 3, 4, 5 and 8, 9, 0; the roads joining them: 11 into 4 (where the walk
    // ends), 7 and 6 into 8; 10, behind 11, is out of reach.
    EXPECT_EQ(shown(), (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11}));

    player->segment = 6;
    visibility->update();
    // 2 joins 8; 0, 1, 3 and 11 of the last frame are hidden again.
    EXPECT_EQ(shown(), (std::set<int32_t>{2, 4, 5, 6, 7, 8, 9}));
}

TEST_F(SegmentVisibilityTest, ExtraSegmentsAreShownAndHiddenOnesWinOverTheWalk) {
    std::vector<std::string> names = ring(10);
    names[5] = "TRACK5_2_4_+1_-7";
    buildTrack(names, 5);
    finishLoad();
    visibility->update();
    EXPECT_EQ(shown(), (std::set<int32_t>{1, 3, 4, 5, 6, 8}));
    EXPECT_EQ(visibility->getVisibleCount(), 7) << "the hidden segment stays in the list";
}

TEST_F(SegmentVisibilityTest, AWalkThatWouldOverfillTheListStopsAtItsEnd) {
    // Depths of 30 on a forked ring would show far more than the list holds.
    std::vector<std::string> names = ring(8);
    names[0] = "TRACK0_30_30";
    names[2] = "TRACK2_2_4_3_6";
    buildTrack(names, 0);
    finishLoad();
    visibility->update();
    EXPECT_EQ(visibility->getVisibleCount(), SegmentVisibility::kMaxVisible);
    EXPECT_TRUE(track->getSegment(0)->isRenderable()) << "the player's own segment comes first";
    for (int32_t i = 0; i < visibility->getVisibleCount(); ++i)
        EXPECT_TRUE(visibility->getVisible(i)->isRenderable()) << i;
}

TEST_F(SegmentVisibilityTest, CarsAreDrawnWithTheirSegmentAndUpdatedByDistance) {
    buildTrack(ring(10), 5);
    struct Placed {
        int32_t segment;
        double x;
        bool drawn;
        const char* update;
    };
    // The track's far limit is 2500 (50 units); the camera stands at x = 100.
    const Placed cars[] = {{4, 149, true, "frame0"},
                           {6, 151, true, "frame2"},
                           {9, 100, false, nullptr},
                           {-1, 100, false, nullptr}};
    Log log;
    std::vector<FakeCar*> made;
    for (const Placed& p : cars) {
        FakeCar* car = level->car(static_cast<int32_t>(made.size()) + 1, v3(p.x, 0, 0));
        car->segment = p.segment;
        car->log = &log;
        made.push_back(car);
    }
    TSeGraphCamera* eye = TSeGraphCamera::create(graph.get(), level->takeIndex());
    eye->setPosition(v3(100, 0, 0));
    graph->attach(level->root->getIndex(), eye->getIndex());
    graph->setActiveCameraIndex(eye->getIndex());
    finishLoad();
    visibility->update();
    EXPECT_TRUE(player->isRenderable());
    for (size_t i = 0; i < made.size(); ++i) {
        const std::string who = "car" + std::to_string(i + 1);
        EXPECT_EQ(made[i]->isRenderable(), cars[i].drawn) << who;
        const bool updated = std::find(log.begin(), log.end(),
                                       who + ":" + (cars[i].update ? cars[i].update : "")) != log.end();
        EXPECT_EQ(updated, cars[i].update != nullptr) << who << " " << ::testing::PrintToString(log);
    }
    EXPECT_EQ(visibility->getFarLimit().raw(), 2500 << 16);
    EXPECT_TRUE(visibility->isNear(v3(100, 30, 39)));
    EXPECT_FALSE(visibility->isNear(v3(100, 30, 41)));
}
