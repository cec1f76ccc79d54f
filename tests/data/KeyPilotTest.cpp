// Records the quick-race walk with the key pilot, then runs it as the boot walks do, which must
// give the race the pilot drove. Run only on request, to record the walk anew:
//   BOLTRUN_RECORD_WALK=tests/data/walks/quickrace.walk build/bin/tessera_tests --gtest_filter='KeyPilot.*'
// (a relative path counts from the project root). The committed walk is what the boot walk tests
// replay on every run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/data/BootWalk.h"
#include "tests/data/KeyPilot.h"
#include "tests/game/app/ProgramRun.h"
#include "tools/lib/ContentFiles.h"

using namespace tsc_test;

namespace {

const std::string kData = TESSERA_BINARY_DIR "/bin";
const std::string kArtifacts = TESSERA_BINARY_DIR "/test-artifacts/key-pilot";

// The first start's splashes and profile (ADA, typed on the on-screen keyboard), then the quick
// race: the car one on, the track one on (canyon, the pack's second), the difficulty one on, and
// "startrace".
const char kPrefix[] = R"(# The splashes.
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
# The quick race: car, track and difficulty each one on, then "startrace".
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
// the main menu; its high scores then show the lap times and the race times of the track.
const char kSuffix[] = R"(# The results, then the main menu.
75 key down enter
76 key up enter
# The high scores: the lap times (one track on, to canyon), back; the race times, one track on.
150 key down down
151 key up down
152 key down down
153 key up down
160 key down ctrl
161 key up ctrl
190 key down ctrl
191 key up ctrl
220 key down right
221 key up right
260 key down tab
261 key up tab
280 key down down
281 key up down
290 key down ctrl
291 key up ctrl
320 key down right
321 key up right
360 key down tab
361 key up tab
380 key down tab
381 key up tab
420 close
)";

// Racer 0's finish time and best lap from the result line (position, finish, best lap, ...).
bool racerTimes(const std::string& line, std::string* finish, std::string* lap) {
    const size_t at = line.find(" r0=");
    if (at == std::string::npos)
        return false;
    std::istringstream fields(line.substr(at + 4));
    std::string position;
    return std::getline(fields, position, ',') && std::getline(fields, *finish, ',') &&
           std::getline(fields, *lap, ',');
}

}  // namespace

TEST(KeyPilot, RecordsTheQuickRaceWalk) {
    const char* target = std::getenv("BOLTRUN_RECORD_WALK");
    if (!target || !*target)
        GTEST_SKIP() << "records only with BOLTRUN_RECORD_WALK=<walk file>";
    std::string path = target;
    if (path[0] != '/')
        path = std::string(TESSERA_SOURCE_DIR) + "/" + path;

    PilotPlan plan;
    plan.data = kData;
    plan.prefix = kPrefix;
    plan.suffix = kSuffix;
    const PilotRun run = flyKeyPilot(plan);
    ASSERT_TRUE(run.error.empty()) << run.error << "\n" << run.output;
    const std::string& line = run.resultLine;
    std::string finish, lap;
    ASSERT_TRUE(racerTimes(line, &finish, &lap)) << run.output;

    const std::string walk =
        "# A quick race driven by keys on a first start: the splashes, the first profile (ADA), the\n"
        "# quick race with its car, track (canyon) and difficulty each stepped on, the race driven\n"
        "# to the finish, the results, the main menu, and its high scores: the lap times and the\n"
        "# race times of canyon, which hold the race's best lap and race time. Run twice on the\n"
        "# same save: the same output and last frame.\n"
        "# Written by the key pilot (tests/data/KeyPilot.h) with\n"
        "#   BOLTRUN_RECORD_WALK=tests/data/walks/quickrace.walk build/bin/tessera_tests "
        "--gtest_filter='KeyPilot.*'\n"
        "# which drove the car from the race's start to the finish, on frame " +
        std::to_string(run.finishFrame) +
        "; record it anew rather than edit it.\n"
        "#: step 40\n"
        "#: repeat\n"
        "#: expect output " +
        line +
        "\n"
        "#: expect no log does not exist yet\n"
        "#: expect no log did not load\n"
        "#: expect frame last lit\n"
        "#: check current-profile BRD.sav ADA\n"
        "#: check race-records BRD.sav pack=1 track=1 name=ADA lap=" +
        lap + " race=" + finish + "\n" + run.script;
    std::string error;
    ASSERT_TRUE(tsc_tools::writeHostFile(path, tsc_tools::Bytes(walk.begin(), walk.end()), &error)) << error;

    // The recorded keys replayed by the program itself: the same race.
    Walk parsed;
    ASSERT_TRUE(parseWalk("quickrace.walk", walk, &parsed, &error)) << error;
    const std::vector<std::string> problems = runWalk(parsed, {kBoltrun, kData, kArtifacts});
    std::string all;
    for (const std::string& p : problems) all += "  " + p + "\n";
    EXPECT_TRUE(problems.empty()) << all;
}
