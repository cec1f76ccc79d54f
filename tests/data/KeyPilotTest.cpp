// Records the walks that drive a race with the key pilot, then runs each as the boot walks do,
// which must give the race the pilot drove. Run only on request, to record a walk anew:
//   BOLTRUN_RECORD_WALK=tests/data/walks/quickrace.walk build/bin/tessera_tests
//     --gtest_filter='KeyPilot.RecordsTheQuickRaceWalk'
//   BOLTRUN_RECORD_WALK=tests/data/walks/championship-race.walk build/bin/tessera_tests
//     --gtest_filter='KeyPilot.RecordsTheChampionshipRaceWalk'
// (each one command line; a relative path counts from the project root). The committed walks are
// what the boot walk tests replay on every run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/data/BootWalk.h"
#include "tests/data/KeyPilot.h"
#include "tests/data/WalkHooks.h"
#include "tests/game/app/ProgramRun.h"
#include "tools/lib/ContentFiles.h"

using namespace tsc_test;

namespace {

const std::string kData = TESSERA_BINARY_DIR "/bin";
const std::string kArtifacts = TESSERA_BINARY_DIR "/test-artifacts/key-pilot";

// The first start's splashes and profile (ADA, typed on the on-screen keyboard), up to the main
// menu.
const char kFirstStart[] = R"(# The splashes.
10 mouse down 320 240
11 mouse up 320 240
20 key down ctrl
21 key up ctrl
# A, D, A on the keyboard, then down past its bottom row to "ok".
40 key down ctrl
41 key up ctrl
44 key down right
45 key up right
46 key down right
47 key up right
48 key down right
49 key up right
52 key down ctrl
53 key up ctrl
56 key down left
57 key up left
58 key down left
59 key up left
60 key down left
61 key up left
64 key down ctrl
65 key up ctrl
68 key down down
69 key up down
70 key down down
71 key up down
72 key down down
73 key up down
74 key down down
75 key up down
80 key down ctrl
81 key up ctrl
)";

// The quick race: the car one on, the track one on (canyon, the pack's second), the difficulty one
// on, and "startrace".
const char kQuickRace[] = R"(# The quick race: car, track and difficulty each one on, then "startrace".
200 key down ctrl
201 key up ctrl
220 key down right
221 key up right
230 key down down
231 key up down
240 key down right
241 key up right
250 key down down
251 key up down
260 key down right
261 key up right
270 key down down
271 key up down
280 key down ctrl
281 key up ctrl
# The drive, by the key pilot.
)";

// Counted from the frame the car finished: the results for three seconds, Enter leaves them for
// the main menu.
const char kQuickRaceEnd[] = R"(# The results, then the main menu.
75 key down enter
76 key up enter
150 close
)";

// The game started again on the save the race left: the main menu's high scores, the lap times
// (one track on, to canyon) and back, the race times (one track on), and back to the main menu.
const char kSecondStart[] = R"(#: repeat
#: expect no log did not load
#: expect frame 100 lit
#: expect frame 200 lit
#: expect frame last lit
10 mouse down 320 240
11 mouse up 320 240
20 key down ctrl
21 key up ctrl
60 key down down
61 key up down
62 key down down
63 key up down
70 key down ctrl
71 key up ctrl
90 key down ctrl
91 key up ctrl
110 key down right
111 key up right
140 key down tab
141 key up tab
160 key down down
161 key up down
170 key down ctrl
171 key up ctrl
190 key down right
191 key up right
220 key down tab
221 key up tab
240 key down tab
241 key up tab
270 close
)";

// The championship's first start: its button (one down from the quick race) opens the bar, which
// makes the profile's championship; Tab focuses the door, Ctrl leaves for the main menu.
const char kChampionshipFirst[] = R"(# The championship's bar, then out by its door.
200 key down down
201 key up down
210 key down ctrl
211 key up ctrl
260 key down tab
261 key up tab
280 key down ctrl
281 key up ctrl
320 close
)";

// A later start, on a save whose championship has won the pack's second car: the splashes, the
// championship's bar with the poster focused; the poster opens the race event's set-up, whose car
// is changed one on (Right on the car button) before "startrace".
const char kChampionshipRace[] = R"(# The splashes, the bar, its poster, the car one on, then "startrace".
10 mouse down 320 240
11 mouse up 320 240
20 key down ctrl
21 key up ctrl
60 key down down
61 key up down
70 key down ctrl
71 key up ctrl
120 key down ctrl
121 key up ctrl
160 key down right
161 key up right
170 key down down
171 key up down
180 key down ctrl
181 key up ctrl
# The drive, by the key pilot.
)";

// Counted from the frame the car finished: the results for three seconds, Enter leaves them for
// the bar; Left from the poster to the blackboard, whose league table shows the race's points.
const char kChampionshipEnd[] = R"(# The results, then the bar and its league table.
75 key down enter
76 key up enter
150 key down left
151 key up left
160 key down ctrl
161 key up ctrl
220 key down ctrl
221 key up ctrl
260 close
)";

// A later start on the save the race event left: the splashes, the championship's bar, Left from
// the poster to the blackboard, whose league table shows the race's points, and out again.
const char kChampionshipTable[] = R"(#: repeat
#: expect no log did not load
#: expect frame 170 lit
#: expect frame last lit
10 mouse down 320 240
11 mouse up 320 240
20 key down ctrl
21 key up ctrl
60 key down down
61 key up down
70 key down ctrl
71 key up ctrl
120 key down left
121 key up left
130 key down ctrl
131 key up ctrl
190 key down ctrl
191 key up ctrl
230 close
)";

// Racer 0's fields in the result line: position, finish time, best lap, points, wrecked.
std::vector<std::string> racerZero(const std::string& line) {
    std::vector<std::string> fields;
    const size_t at = line.find(" r0=");
    if (at == std::string::npos)
        return fields;
    std::istringstream in(line.substr(at + 4, line.find(' ', at + 1) - at - 4));
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
}

// The walk file the pilot's run makes: the comment, how to record it again, `lead` (earlier starts
// and the driven start's "#: before" lines), the directives every driven start has, the checks,
// then the script.
std::string walkOf(const PilotRun& run, const std::string& target, const std::string& comment,
                   const std::string& lead, const std::string& checks) {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return comment +
           "# Written by the key pilot (tests/data/KeyPilot.h) with\n"
           "#   BOLTRUN_RECORD_WALK=tests/data/walks/" +
           target + " build/bin/tessera_tests --gtest_filter='KeyPilot." + test + "'\n" +
           "# which drove the car from the race's start to the finish, on frame " +
           std::to_string(run.finishFrame) + "; record it anew rather than edit it.\n" + lead +
           "#: step 40\n"
           "#: repeat\n"
           "#: capture off\n"
           "#: expect output " +
           run.resultLine +
           "\n"
           "#: expect no log does not exist yet\n"
           "#: expect no log did not load\n" +
           checks + run.script;
}

// The walk file BOLTRUN_RECORD_WALK names; empty when it names none.
std::string recordTarget() {
    const char* target = std::getenv("BOLTRUN_RECORD_WALK");
    if (!target || !*target)
        return "";
    return target[0] == '/' ? target : std::string(TESSERA_SOURCE_DIR) + "/" + target;
}

// A plan on the built set.
PilotPlan planOf(const std::string& prefix, const char* suffix) {
    PilotPlan plan;
    plan.data = kData;
    plan.prefix = prefix;
    plan.suffix = suffix;
    return plan;
}

// Flies the plan, writes the walk that `makeWalk` makes of the run to the file
// BOLTRUN_RECORD_WALK names, and replays it as the boot walks do: the same race.
template <class MakeWalk>
void recordWalk(const PilotPlan& plan, MakeWalk makeWalk) {
    const std::string path = recordTarget();
    ASSERT_FALSE(path.empty());
    const PilotRun run = flyKeyPilot(plan);
    ASSERT_TRUE(run.error.empty()) << run.error << "\n" << run.output;
    const std::vector<std::string> racer = racerZero(run.resultLine);
    ASSERT_EQ(racer.size(), 5u) << run.output;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const std::string walk = makeWalk(run, name, racer);
    std::string error;
    ASSERT_TRUE(tsc_tools::writeHostFile(path, tsc_tools::Bytes(walk.begin(), walk.end()), &error)) << error;

    // The recorded keys replayed by the program itself: the same race.
    Walk parsed;
    ASSERT_TRUE(parseWalk(name, walk, &parsed, &error)) << error;
    const std::vector<std::string> problems = runWalk(parsed, {kBoltrun, kData, kArtifacts});
    std::string all;
    for (const std::string& p : problems) all += "  " + p + "\n";
    EXPECT_TRUE(problems.empty()) << all;
}

}  // namespace

TEST(KeyPilot, RecordsTheQuickRaceWalk) {
    if (recordTarget().empty())
        GTEST_SKIP() << "records only with BOLTRUN_RECORD_WALK=<walk file>";
    recordWalk(planOf(std::string(kFirstStart) + kQuickRace, kQuickRaceEnd),
               [](const PilotRun& run, const std::string& name, const std::vector<std::string>& racer) {
                   const std::string records =
                       "#: check race-records BRD.sav pack=1 track=1 name=ADA lap=" + racer[2] +
                       " race=" + racer[1] + "\n";
                   return walkOf(run, name,
                                 "# A quick race driven by keys on a first start: the splashes, the first "
                                 "profile (ADA), the\n"
                                 "# quick race with its car, track (canyon) and difficulty each stepped on, "
                                 "the race driven\n"
                                 "# to the finish, the results and the main menu; the save then holds the "
                                 "race's best lap and\n"
                                 "# race time as canyon's records. A second start shows them in the high "
                                 "scores: the lap times\n"
                                 "# and the race times of canyon. Each start runs twice on the same save, "
                                 "with the same output\n"
                                 "# and last frame. The race's frames are not kept (thousands of them).\n",
                                 "", "#: check current-profile BRD.sav ADA\n" + records) +
                          "#: start\n" + records + kSecondStart;
               });
}

// The first start makes the profile and its championship; the second, on that save with the pack's
// second car won, drives the race event. The race's points are the championship's first: the
// save holds exactly the result line's points, and the car the set-up changed to (the pack's
// second, Dune) as the championship's car.
TEST(KeyPilot, RecordsTheChampionshipRaceWalk) {
    if (recordTarget().empty())
        GTEST_SKIP() << "records only with BOLTRUN_RECORD_WALK=<walk file>";
    const std::string firstStart = std::string(kFirstStart) + kChampionshipFirst;
    const std::string home = tempDir();
    const std::string script = home + "/first.txt";
    std::string error;
    ASSERT_TRUE(
        tsc_tools::writeHostFile(script, tsc_tools::Bytes(firstStart.begin(), firstStart.end()), &error))
        << error;
    const Result first =
        shell("env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME=" + home + " XDG_RUNTIME_DIR=" + home + " " +
              kBoltrun + " --headless --step 40 --audio null --script " + script + " --data " + kData);
    ASSERT_EQ(first.code, 0) << first.output;
    const char kUnlock[] = "BRD.sav 2";
    ASSERT_EQ(walkActions().at("unlock-car")(home + "/boltrun-derby", kUnlock), "");

    PilotPlan plan = planOf(kChampionshipRace, kChampionshipEnd);
    plan.home = home;
    recordWalk(plan, [&](const PilotRun& run, const std::string& name,
                         const std::vector<std::string>& racer) {
        return walkOf(
                   run, name,
                   "# The championship's race event driven by keys. A first start makes the first profile\n"
                   "# (ADA) and, entering the bar, its championship; then the championship has won the "
                   "pack's\n"
                   "# second car, and the next start goes from the main menu's championship to the bar, its\n"
                   "# poster, the race event's set-up with the car changed one on, the race driven to the\n"
                   "# finish, the results, and back in the bar the league table with the race's points,\n"
                   "# which the save holds; a last start shows that table again, its frames kept (the "
                   "race's\n"
                   "# are not: thousands of them). The later starts run twice on the same save: the same\n"
                   "# output and last frame.\n",
                   "#: step 40\n#: check save-reads BRD.sav\n" + firstStart +
                       "\n#: start\n#: before unlock-car " + kUnlock + "\n",
                   "#: check championship BRD.sav league=1 points=" + racer[3] + " won=0 car=2\n") +
               "#: start\n#: check championship BRD.sav league=1 points=" + racer[3] + " won=0 car=2\n" +
               kChampionshipTable;
    });
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}
