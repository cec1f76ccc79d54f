// TrackData on levels built in code: spawn points, cars, segments and their links, the path,
// checkpoint groups, the start light, the start actions and every refusal of a broken level
// (death tests on the fake platform's record).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/nodes/TSeGraphHelper.h"
#include "game/race/nodes/CheckpointNode.h"
#include "game/race/nodes/StartLightNode.h"
#include "game/race/nodes/TrackSegmentNode.h"
#include "game/race/rules/SingleRace.h"
#include "game/race/track/LevelAction.h"
#include "game/race/track/TrackData.h"
#include "tests/game/race/RaceTestSupport.h"

using race_test::FakeCar;
using race_test::TrackBuilder;
using race_test::v3;

namespace {

// Builds a small level in the graph for each test and lets TrackData read it, either through
// create, which takes the level whole and refuses a broken one, or through a single load step.
// Calling one step lets a test place just the nodes that step needs, such as segments without
// checkpoints. Where positions matter, settle comes after the last node is placed and before the
// load. The path and the checkpoints are loaded and checked in separate calls, so an incomplete
// level can be inspected before checkPath or checkCheckpoints refuses it.
class TrackDataTest : public race_test::RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        // Entries are keyed by the track's name plus ".start" and hold actions parted by
        // semicolons. harbour gets two valid actions and broken gets a type that does not exist; a
        // track without an entry has no start actions and is not refused.
        startGame(false, "", "harbour.start=score=15;stuntmultiplier=4\nbroken.start=bogus=1\n");
        level = std::make_unique<TrackBuilder>(graph.get());
    }
    // The level as it stands, settled and read step by step up to the segments.
    std::unique_ptr<TrackData> readSegments() {
        level->settle();
        auto data = std::make_unique<TrackData>(graph.get(), "levels/harbour.lvl");
        data->loadSegments();
        return data;
    }
    // Places the segments in list order, which need not be their number order. The step of 10
    // equals the length of a segment's field, so the fields lie end to end and the centres fall at
    // z = 5, 15, 25 and so on.
    void addSegments(const std::vector<const char*>& names) {
        double z = 0;
        for (const char* name : names) {
            level->segment(name, v3(0, 0, z));
            z += 10;
        }
    }
    // Returns the unused link slots too, as -1, so that a comparison also covers the order of the
    // links and the empty places: a segment that leads just to 1 gives {1, -1}.
    std::vector<int32_t> links(const TrackSegmentNode* s, bool forward) const {
        std::vector<int32_t> out;
        for (int32_t n = 0; n < TrackSegmentNode::kLinks; ++n)
            out.push_back(forward ? s->getForwardLink(n) : s->getBackwardLink(n));
        return out;
    }

    std::unique_ptr<TrackBuilder> level;
};

}  // namespace

TEST_F(TrackDataTest, ASmallLevelReadsWhole) {
    level->minimalLevel();
    // Car 1 is built before car 0, so the checks below show that getCar goes by racer number and
    // not by the order of building. The third car, with racer -1, is left out of the count.
    FakeCar* car1 = level->car(1, v3(0, 0, 0));
    FakeCar* car0 = level->car(0, v3(2, 0, 0));
    level->car(-1, v3(4, 0, 0));
    level->settle();
    // The caller owns what create returns. The folder and the extension of the file name are
    // dropped, and the remaining "dunes" names the flares file and the entry looked up for the
    // start actions.
    std::unique_ptr<TrackData> data(TrackData::create(graph.get(), "levels/dunes.lvl"));
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data->getTrackName(), "dunes");
    EXPECT_STREQ(data->getFlaresFileName(), "dunes-flares.ini");
    EXPECT_EQ(data->getSpawnCount(), 1);
    EXPECT_STREQ(data->getSpawnPoint(0)->getName(), "SP00");
    EXPECT_STREQ(data->getSpawnTarget(0)->getName(), "SD00");
    // An index equal to the count gives null rather than a fatal error, and getCar(2) below
    // behaves the same way.
    EXPECT_EQ(data->getSpawnPoint(1), nullptr);
    EXPECT_EQ(data->getCarCount(), 2) << "a car without racer races for nobody";
    EXPECT_EQ(data->getCar(0), car0);
    EXPECT_EQ(data->getCar(1), car1);
    EXPECT_EQ(data->getCar(2), nullptr);
    EXPECT_EQ(data->getSegmentCount(), 2);
    EXPECT_EQ(data->getPathNodeCount(), 2);
    EXPECT_EQ(data->getCheckpointGroupCount(), 2);
    ASSERT_NE(data->getStartLight(), nullptr);
    EXPECT_EQ(data->getStartLight()->getLampCount(), 2);
    EXPECT_EQ(data->getStartActions().size(), 0) << "the pack has no dunes.start";
}

TEST_F(TrackDataTest, SpawnPointsRunUntilTheFirstMissingOne) {
    // Pair 03 is left out. The loader counts up from 00, finds three whole pairs and stops at the
    // absent SP03, so the later pair stays unread although it is in the graph.
    for (const char* name : {"SP00", "SD00", "SP01", "SD01", "SP02", "SD02", "SP04", "SD04"})
        level->helper(name, level->root->getIndex(), v3(1, 0, 1));
    level->settle();
    TrackData data(graph.get(), "x.lvl");
    data.loadSpawnPoints();
    EXPECT_EQ(data.getSpawnCount(), 3) << "SP04 is never looked for";
    EXPECT_STREQ(data.getSpawnTarget(2)->getName(), "SD02");
    EXPECT_EQ(data.getSpawnPoint(3), nullptr);
}

// A missing SP merely ends the list, but an SP without its SD is a broken level. SP00 and SD00
// form a whole pair here, so it is SP01 that stops the load.
TEST_F(TrackDataTest, SpawnPointRefusals) {
    level->helper("SP00", level->root->getIndex(), v3(1, 0, 1));
    level->helper("SD00", level->root->getIndex(), v3(1, 0, 1));
    level->helper("SP01", level->root->getIndex(), v3(1, 0, 1));
    TrackData data(graph.get(), "x.lvl");
    EXPECT_GAME_FATAL(data.loadSpawnPoints(), "SD01 missing");
    TrackData empty(graph.get(), "x.lvl");
    // Helpers are found by name, so removing the names hides them while the nodes themselves stay
    // in the graph. The list then ends at SP00 with zero pairs, which is refused.
    for (const char* name : {"SP00", "SD00", "SP01"}) graph->removeName(name);
    EXPECT_GAME_FATAL(empty.loadSpawnPoints(), "No spawning points!");
}

// A segment's name carries its number and, after underscores, two depths and the links. The
// backward links stand in no name: they are derived from the forward links of the other segments,
// which is why both directions are compared.
TEST_F(TrackDataTest, SegmentNamesLinksAndRefusals) {
    struct Case {
        const char* name;
        std::vector<const char*> segments;  // placed 10 apart along z
        const char* fatal;                  // null: the level reads
        // Expected per segment number when it reads.
        std::vector<std::vector<int32_t>> forward = {}, backward = {}, depths = {};
    };
    // In the second case segments 0 and 1 both lead to 2, so 2 gets the backward links {0, 1}, in
    // number order although TRACK1 is placed first, and 1, which nothing leads to, gets none. A
    // name without links leads to the next number, and the last one back to 0. That default also
    // decides the final case: TRACK2 leads to 3, whose two backward slots are held by 0 and 1, so
    // it is refused with token 3 although its name holds no such token.
    const Case cases[] = {
        {"numbers alone: a ring",
         {"TRACK0", "TRACK1", "TRACK2"},
         nullptr,
         {{1, -1}, {2, -1}, {0, -1}},
         {{2, -1}, {0, -1}, {1, -1}},
         {{2, 4}, {2, 4}, {2, 4}}},
        {"a segment two others lead into",
         {"TRACK1_2_4_2", "TRACK0_3_5_2", "TRACK2_1_1_0"},
         nullptr,
         {{2, -1}, {2, -1}, {0, -1}},
         {{2, -1}, {-1, -1}, {0, 1}},
         {{3, 5}, {2, 4}, {1, 1}}},
        {"a fork and its join",
         {"TRACK0_2_4_1_2", "TRACK1_2_4_3", "TRACK2_2_4_3", "TRACK3"},
         nullptr,
         {{1, 2}, {3, -1}, {3, -1}, {0, -1}},
         {{3, -1}, {0, -1}, {0, -1}, {1, 2}},
         {{2, 4}, {2, 4}, {2, 4}, {2, 4}}},
        {"a name shorter than six characters", {"TRACK0", "SEG1"}, "Track segment has invalid number: SEG1"},
        {"a number that is none", {"TRACK0", "TRACKx"}, "Track segment has invalid number: TRACKx"},
        {"a number beyond the count", {"TRACK0", "TRACK2"}, "Track segment has invalid number: TRACK2"},
        {"a link beyond the count",
         {"TRACK0_2_4_2", "TRACK1"},
         "Track segment TRACK0_2_4_2 has invalid token 2."},
        {"a token that is no link",
         {"TRACK0_2_4_x1", "TRACK1"},
         "Track segment TRACK0_2_4_x1 has invalid token x1."},
        {"a third extra-visible segment",
         {"TRACK0_2_4_+1_+1_+1", "TRACK1"},
         "Track segment TRACK0_2_4_+1_+1_+1 has invalid token +1."},
        {"a third hidden segment",
         {"TRACK0_2_4_-1_-1_-1", "TRACK1"},
         "Track segment TRACK0_2_4_-1_-1_-1 has invalid token -1."},
        {"a number twice", {"TRACK0", "TRACK0"}, "Track segment 1 is missing."},
        {"a third way in",
         {"TRACK0_2_4_3", "TRACK1_2_4_3", "TRACK2", "TRACK3_2_4_0"},
         "Track segment TRACK2 has invalid token 3."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Numbers and links are checked against the count of segments in the graph, so the
        // segments of the case before must be gone first. The new builder then starts on the
        // emptied graph.
        graph->clear();
        level = std::make_unique<TrackBuilder>(graph.get());
        addSegments(c.segments);
        if (c.fatal) {
            // readSegments would run the load outside the macro that expects the refusal, so its
            // steps are repeated here. In the case of a number twice, both segments pass the range
            // check, as 0 is below the count of 2; the duplicate shows as the empty place 1.
            level->settle();
            TrackData data(graph.get(), "x.lvl");
            EXPECT_GAME_FATAL(data.loadSegments(), c.fatal);
            continue;
        }
        std::unique_ptr<TrackData> data = readSegments();
        ASSERT_EQ(data->getSegmentCount(), static_cast<int32_t>(c.segments.size()));
        for (int32_t n = 0; n < data->getSegmentCount(); ++n) {
            const TrackSegmentNode* s = data->getSegment(n);
            EXPECT_EQ(s->getNumber(), n);
            EXPECT_EQ(links(s, true), c.forward[n]) << "segment " << n;
            EXPECT_EQ(links(s, false), c.backward[n]) << "segment " << n;
            // The extra parentheses keep the preprocessor from splitting the macro's arguments at
            // the comma inside the braces.
            EXPECT_EQ((std::vector<int32_t>{s->getFirstDepth(), s->getSecondDepth()}), c.depths[n]) << n;
        }
    }
}

TEST_F(TrackDataTest, ASegmentWithoutHeightFieldIsRefused) {
    level->segment("TRACK0", v3(0, 0, 0));
    // The builder's segment call supplies a height field, so this segment is created and placed by
    // hand to go without one. Its name is valid, which leaves the missing collider as the reason
    // for the refusal.
    level->place(TrackSegmentNode::create(graph.get(), level->takeIndex()), "TRACK1", level->root->getIndex(),
                 v3(0, 0, 10));
    level->settle();
    TrackData data(graph.get(), "x.lvl");
    EXPECT_GAME_FATAL(data.loadSegments(), "Track segment TRACK1 has no height field collider.");
}

TEST_F(TrackDataTest, SegmentListsAndCentres) {
    // A plus sign lists a segment to show in addition and a minus sign one to hide. Neither counts
    // as a link, and +0 is a valid entry for segment 0.
    level->segment("TRACK1_2_4_+0_-2", v3(0, 0, 10));
    level->segment("TRACK0", v3(0, 0, 0));
    level->segment("TRACK2", v3(20, 3, 40));
    std::unique_ptr<TrackData> data = readSegments();
    const TrackSegmentNode* one = data->getSegment(1);
    EXPECT_EQ(one->getExtraVisibleCount(), 1);
    EXPECT_EQ(one->getExtraVisible(0), 0);
    EXPECT_EQ(one->getHiddenCount(), 1);
    EXPECT_EQ(one->getHidden(0), 2);
    // The placement is the corner of the field, not its middle: (20, 3, 40) plus half of the size,
    // (5, 2, 5), gives (25, 5, 45).
    EXPECT_EQ(data->getSegment(2)->getCentre(), v3(25, 5, 45)) << "the middle of the 10 x 4 x 10 field";
}

TEST_F(TrackDataTest, FindSegmentAmongCandidates) {
    // Four segments along z whose centres lie at z = 5, 15, 25, 35; segment 0 links to 1 and 3.
    addSegments({"TRACK0", "TRACK1", "TRACK2", "TRACK3"});
    std::unique_ptr<TrackData> data = readSegments();
    struct Case {
        double x, y, z;
        int32_t current;
        int32_t segment;
    };
    // Known current segments limit the search to the back link, the forward link and the segment
    // itself, tried in that order, and a later candidate wins only if it is strictly nearer. At z
    // = 25 from segment 0, the centre of 2 is right there but 2 is no candidate; 3 and 1 are both
    // 10 away, so 3 wins. A current number of -1 or 9 names no segment, so the search runs over
    // all four in number order.
    const Case cases[] = {
        {5, 0, 16, -1, 1},    // all segments: the nearest
        {5, 900, 16, -1, 1},  // height does not count
        {5, 0, 10, -1, 0},    // a tie between 0 and 1: the first
        {5, 0, 25, 0, 3},     // from 0 only 3, 1 and 0 itself: 3 and 1 tie, the back link first
        {5, 0, 4, 0, 0},      // the current one itself
        {5, 0, 30, 2, 3},     // from 2: 1, 3 and 2
        {5, 0, 20, 2, 1},     // 1 and 2 tie: the back link before the segment itself
        {5, 0, 30, 9, 2},     // an unknown current segment: all of them, 2 and 3 tie
    };
    for (const Case& c : cases)
        EXPECT_EQ(data->findSegment(v3(c.x, c.y, c.z), c.current), c.segment)
            << c.x << "," << c.y << "," << c.z << " from " << c.current;
}

TEST_F(TrackDataTest, PathNodesLinkAndTheNearestIsFound) {
    const int32_t root = level->root->getIndex();
    // Two of the path nodes go into this group, so the test also shows that nodes below the root's
    // direct children are collected.
    TSeGraphGroup* nested = level->group("PATHS", root, v3(0, 0, 0));
    level->helper("BAD", root, v3(0, 0, 0));
    // A loop 0 -> 1 -> 2 -> 0 with a branch 1 -> 3 -> 2, and 9 that leads in but is never reached.
    level->helper("WP00", root, v3(0, 0, 0), {"next WP01", "bad BAD", "speed 20"});
    // The first "next" of a node becomes its main link and the second its alternate one. The
    // attributes may stand in any order among the others, with a space or an equals sign after the
    // keyword.
    level->helper("WP01", nested->getIndex(), v3(10, 0, 0), {"next=WP02", "next=WP03", "bad=BAD"});
    level->helper("WP02", root, v3(10, 0, 10), {"bad BAD", "next WP00", "next WP99"}, false);
    level->helper("WP03", nested->getIndex(), v3(20, 0, 5), {"next WP02", "bad BAD", "next WP00"});
    level->helper("WP09", root, v3(0, 0, 10), {"next WP00", "bad BAD"});
    // Neither of these two becomes a path node: WP10 has the right prefix but no path attribute,
    // and XP11 has valid attributes but the wrong prefix.
    level->helper("WP10", root, v3(5, 0, 5), {"colour red"});
    level->helper("XP11", root, v3(5, 0, 5), {"next WP00", "bad BAD"});
    level->settle();
    TrackData data(graph.get(), "x.lvl");
    data.loadPathNodes();
    ASSERT_EQ(data.getPathNodeCount(), 5) << "helpers named WP with at least one path attribute";
    // Nodes are looked up by name because the test does not rely on their order in the array. The
    // result points into that array, so it can be compared directly with the links, which point
    // there too.
    auto find = [&](const char* name) -> const PathNode* {
        for (int32_t i = 0; i < data.getPathNodeCount(); ++i) {
            if (std::string(data.getPathNode(i).node->getName()) == name)
                return &data.getPathNode(i);
        }
        return nullptr;
    };
    const PathNode* wp0 = find("WP00");
    const PathNode* wp1 = find("WP01");
    const PathNode* wp2 = find("WP02");
    const PathNode* wp3 = find("WP03");
    const PathNode* wp9 = find("WP09");
    ASSERT_TRUE(wp0 && wp1 && wp2 && wp3 && wp9);
    EXPECT_EQ(wp0->next, wp1);
    EXPECT_EQ(wp1->next, wp2);
    EXPECT_EQ(wp1->alternateNext, wp3);
    EXPECT_EQ(wp2->next, wp0);
    EXPECT_EQ(wp2->alternateNext, nullptr) << "WP99 is no node";
    EXPECT_EQ(wp2->alternateNextNode, nullptr);
    EXPECT_EQ(wp3->next, wp2);
    EXPECT_EQ(wp3->alternateNext, wp0);
    EXPECT_STREQ(wp0->badNode->getName(), "BAD");
    // Speeds are 16.16 fixed point, so 20 is 20 << 16. WP01 has no speed attribute and keeps the
    // value that stands for no limit.
    EXPECT_EQ(wp0->speed.raw(), 20 << 16);
    EXPECT_EQ(wp1->speed.raw(), TrackData::kNoSpeedLimit);
    // Several nodes may lead to one, but it holds a single previous node. WP00 is entered from
    // WP02 and WP09 by main links and from WP03 by an alternate one, so either of the first two is
    // accepted and the third is not. WP03 is entered just by WP01's alternate link, which
    // therefore counts.
    EXPECT_EQ(wp1->previous, wp0);
    EXPECT_EQ(wp3->previous, wp1) << "set by the alternate link";
    EXPECT_TRUE(wp2->previous == wp1 || wp2->previous == wp3) << "a next link, whichever came last";
    EXPECT_NE(wp0->previous, wp3) << "an alternate link never replaces a previous one";
    EXPECT_NE(wp0->previous, nullptr);
    EXPECT_EQ(wp9->previous, nullptr);
    const std::string lines = trace();
    int32_t unreferenced = 0;
    // Counts the message over the whole trace, moving one character past each hit, so that a wrong
    // report about another node fails the test as well.
    for (size_t at = lines.find("is unreferenced!"); at != std::string::npos;
         at = lines.find("is unreferenced!", at + 1))
        ++unreferenced;
    EXPECT_EQ(unreferenced, 1);
    // The message names the node by its place in the array, which the pointer difference yields.
    EXPECT_NE(lines.find("Pathnode " + std::to_string(wp9 - &data.getPathNode(0)) + " is unreferenced!"),
              std::string::npos);

    // The nearest by the world positions (WP01 and WP03 sit in a group that moved by nothing).
    EXPECT_EQ(&data.getPathNode(data.findNearestPathNode(v3(19, 50, 5))), wp3);
    EXPECT_EQ(&data.getPathNode(data.findNearestPathNode(v3(1, 0, 1))), wp0);
    // (5, 0, 0) lies as far from WP00 as from WP01: the one read first wins.
    const int32_t tie = data.findNearestPathNode(v3(5, 0, 0));
    // Both are 5 away, and the order of reading is the order in the array, so the lower place
    // decides the expected winner.
    const PathNode* first = wp0 - &data.getPathNode(0) < wp1 - &data.getPathNode(0) ? wp0 : wp1;
    EXPECT_EQ(&data.getPathNode(tie), first);
}

TEST_F(TrackDataTest, PathRefusals) {
    const int32_t root = level->root->getIndex();
    level->helper("BAD", root, v3(0, 0, 0));
    level->helper("SOMEWHERE", root, v3(0, 0, 0));
    struct Case {
        std::vector<std::pair<const char*, std::vector<std::string>>> nodes;
        const char* fatal;
    };
    // A link to a name that is not there counts as no link, and so does one to SOMEWHERE, which
    // exists but is no path node. The last case leads to itself, which is accepted as a next node,
    // so the unknown bad node is what gets refused.
    const Case cases[] = {
        {{}, "Level has no path nodes."},
        {{{"WP00", {"bad BAD"}}}, "Path node WP00 has no next path node."},
        {{{"WP00", {"next WP01", "bad BAD"}}}, "Path node WP00 has no next path node."},
        {{{"WP00", {"next SOMEWHERE", "bad BAD"}}}, "Path node WP00 has no next path node."},
        {{{"WP00", {"next WP01", "bad BAD"}}, {"WP01", {"next WP00"}}}, "Path node WP01 has no bad node."},
        {{{"WP00", {"next WP00", "bad NOWHERE"}}}, "Path node WP00 has no bad node."},
    };
    for (const Case& c : cases) {
        // Each case's helpers under a group of their own; the earlier ones lose their names.
        TSeGraphGroup* g = level->group(nullptr, root, v3(0, 0, 0));
        for (const auto& n : c.nodes) level->helper(n.first, g->getIndex(), v3(0, 0, 0), n.second);
        level->settle();
        TrackData data(graph.get(), "x.lvl");
        // Loading accepts these levels; the refusal comes from checkPath, so the load can stand
        // outside the macro.
        data.loadPathNodes();
        SCOPED_TRACE(c.fatal);
        EXPECT_GAME_FATAL(data.checkPath(), c.fatal);
        // Both steps are needed before the next case. Detaching takes the group out of the tree,
        // and removing the names keeps a later "next WP01" from finding a node of an earlier case.
        // BAD and SOMEWHERE lie outside the group and stay.
        graph->detach(g->getIndex());
        for (const auto& n : c.nodes) graph->removeName(n.first);
    }
}

TEST_F(TrackDataTest, CheckpointGroupsByIndex) {
    CheckpointNode* a = level->checkpoint("CP00", v3(0, 0, 0));
    CheckpointNode* b = level->checkpoint("CP01", v3(0, 0, 10));
    TSeGraphGroup* nested = level->group("MORE", level->root->getIndex(), v3(0, 0, 0));
    CheckpointNode* c = level->checkpoint("CP03", v3(0, 0, 20), nested->getIndex());
    // A stray letter before the digit does not matter: this name also gives index 3, so the node
    // joins CP03 in one group.
    CheckpointNode* d = level->checkpoint("CPx3", v3(5, 0, 20), nested->getIndex());
    level->settle();
    TrackData data(graph.get(), "x.lvl");
    data.loadCheckpoints();
    // The count is the highest index plus one, 3 + 1 = 4, so the unused index 2 still has a group,
    // an empty one. Loading allows the gap and checkCheckpoints refuses it.
    ASSERT_EQ(data.getCheckpointGroupCount(), 4);
    EXPECT_EQ(data.getCheckpointGroup(0).count, 1);
    EXPECT_EQ(data.getCheckpointGroup(0).nodes[0], a->getIndex());
    EXPECT_EQ(data.getCheckpointGroup(1).nodes[0], b->getIndex());
    EXPECT_EQ(data.getCheckpointGroup(2).count, 0);
    ASSERT_EQ(data.getCheckpointGroup(3).count, 2);
    EXPECT_EQ(data.getCheckpointGroup(3).checkpointIndex, 3);
    // The order of nodes within a group is not fixed here, so the pair is copied and searched
    // instead of compared by position.
    const std::vector<int32_t> three(data.getCheckpointGroup(3).nodes, data.getCheckpointGroup(3).nodes + 2);
    EXPECT_NE(std::find(three.begin(), three.end(), c->getIndex()), three.end());
    EXPECT_NE(std::find(three.begin(), three.end(), d->getIndex()), three.end());
    for (const CheckpointNode* n : {a, b, c, d}) EXPECT_EQ(n->getGroupCount(), 4);
    EXPECT_GAME_FATAL(data.checkCheckpoints(), "Checkpoint group 2 has no checkpoint.");
}

TEST_F(TrackDataTest, CheckpointRefusals) {
    TrackData none(graph.get(), "x.lvl");
    none.loadCheckpoints();
    EXPECT_EQ(none.getCheckpointGroupCount(), 0);
    EXPECT_GAME_FATAL(none.checkCheckpoints(), "Track needs at least two checkpoint groups.");
    level->checkpoint("CP00", v3(0, 0, 0));
    // The trailing letter leaves the index at 0, so both checkpoints share a group. Two nodes are
    // therefore still too few, because the rule counts groups.
    level->checkpoint("CP00b", v3(0, 0, 0));
    level->settle();
    TrackData one(graph.get(), "x.lvl");
    one.loadCheckpoints();
    EXPECT_EQ(one.getCheckpointGroupCount(), 1);
    EXPECT_EQ(one.getCheckpointGroup(0).count, 2);
    EXPECT_GAME_FATAL(one.checkCheckpoints(), "Track needs at least two checkpoint groups.");
}

TEST_F(TrackDataTest, ALevelWithoutStartLightIsRefused) {
    level->minimalLevel(false);
    level->settle();
    EXPECT_GAME_FATAL(TrackData::create(graph.get(), "levels/dunes.lvl"), "Level has no start light (SL).");
    // A node named SL that is no start light will not do either.
    level->group("SL", level->root->getIndex(), v3(0, 0, 0));
    // The name alone is found this time, so the same refusal shows that the type of the node is
    // checked too.
    TrackData data(graph.get(), "x.lvl");
    EXPECT_GAME_FATAL(data.findStartLight(), "Level has no start light (SL).");
}

TEST_F(TrackDataTest, StartActionsRunForThePlayer) {
    level->minimalLevel();
    level->settle();
    RaceRules* race = own(SingleRace::create(RACE_QUICK, 2, 1, graph.get()));
    std::unique_ptr<TrackData> data(TrackData::create(graph.get(), "levels/harbour.lvl"));
    ASSERT_EQ(data->getStartActions().size(), 2);
    // Creating the track data only reads the actions. They run in setTrackData, which is why the
    // points are still 0 here and 15 after that call.
    EXPECT_EQ(race->getRacerPoints(0), 0);
    race->setTrackData(data.get());
    EXPECT_EQ(race->getTrackData(), data.get());
    EXPECT_EQ(race->getRacerPoints(0), 15);
    EXPECT_EQ(race->getRacer(0).stuntMultiplier, 4u);
    // The actions go to racer 0, the player; the other racer gains nothing.
    EXPECT_EQ(race->getRacerPoints(1), 0);
    // The action type is checked while the track is being created, before a race could run it.
    EXPECT_GAME_FATAL(TrackData::create(graph.get(), "broken.lvl"), "Unknown level action type: bogus");
}
