// The boot walks: every walk under tests/data/walks/ run on the built demo set, as a player
// starts the game (the data beside the program), each a test of its own; their frames, logs and
// sound stay under build/test-artifacts/boot-walk/. Then the harness itself: malformed walks are
// refused with their line, and a run that goes wrong is reported, whichever way it goes wrong.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/data/BootWalk.h"
#include "tests/game/app/ProgramRun.h"
#include "tools/lib/ContentFiles.h"

using namespace tsc_test;

namespace {

const std::string kWalks = TESSERA_SOURCE_DIR "/tests/data/walks";
const std::string kArtifacts = TESSERA_BINARY_DIR "/test-artifacts/boot-walk";

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += "  " + line + "\n";
    return out;
}

std::string walkName(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

// Parses the text, which must be a walk; an empty walk when it is not.
Walk parsed(const std::string& text) {
    Walk walk;
    std::string error;
    // EXPECT, not ASSERT: a fatal assertion returns without a value and so compiles only in a
    // function returning void.
    EXPECT_TRUE(parseWalk("t.walk", text, &walk, &error)) << error;
    return walk;
}

// Looks for a part of a problem, so a test can name the start of a message and leave out the
// program output that follows it.
bool holds(const std::vector<std::string>& problems, const std::string& what) {
    for (const std::string& p : problems) {
        if (p.find(what) != std::string::npos)
            return true;
    }
    return false;
}

// runWalk in a scratch folder of the test's own.
class BootWalkTest : public testing::Test {
protected:
    void SetUp() override { dir = tempDir(); }
    // Runs after a failed ASSERT as well, so the folder and the artifacts in it do not outlive the
    // test.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

// The parameter is the path of one walk file, so a failing walk does not hide the results of the
// others.
class BootWalk : public testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(BootWalk, EndsInOrderAsExpected) {
    tsc_tools::Bytes bytes;
    std::string error;
    ASSERT_TRUE(tsc_tools::readHostFile(GetParam(), &bytes, &error)) << error;
    Walk walk;
    ASSERT_TRUE(
        parseWalk(walkName(GetParam()) + ".walk", std::string(bytes.begin(), bytes.end()), &walk, &error))
        << error;
    // Each walk has an artifacts folder of its own, since runWalk empties the one it is given and
    // would delete another walk's files.
    const std::vector<std::string> problems =
        runWalk(walk, {kBoltrun, "", kArtifacts + "/" + walkName(GetParam())});
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

// The folder is listed when the test program starts, so a new walk file becomes a test without a
// change to the code.
INSTANTIATE_TEST_SUITE_P(Demo, BootWalk, testing::ValuesIn(findWalks(kWalks)),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = walkName(info.param);
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name and wants each name once, so two walks may not differ only in
                             // other characters: "a-b" and "a_b" would both become a_b. The cast
                             // matters because isalnum is undefined for negative values other than
                             // EOF.
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(parseWalk, SplitsStartsAndKeepsTheWalksLineNumbers) {
    const Walk walk = parsed(
        "#: step 40\n#: expect log hello\n#: capture off\n5 key down up\n9 close\n"
        "#: start\n#: repeat\n#: quits 2\n#: before sound-off BRD.sav\n#: expect frame last black\n#: expect "
        "no sound "
        "output\n"
        "#: check save-reads BRD.sav\n3 close\n");
    ASSERT_EQ(walk.starts.size(), 2u);
    const WalkStart& first = walk.starts[0];
    EXPECT_EQ(first.stepMs, 40);
    EXPECT_EQ(first.closeFrame, 9);
    ASSERT_EQ(first.expectations.size(), 1u);
    EXPECT_EQ(first.expectations[0].kind, WalkExpectation::LOG);
    EXPECT_EQ(first.expectations[0].text, "hello");
    const WalkStart& second = walk.starts[1];
    EXPECT_EQ(second.line, 7);
    // The second start is back at the defaults for what it does not set: nothing carries over from
    // the first, which has step 40 and no capture.
    EXPECT_EQ(second.stepMs, 16);
    EXPECT_TRUE(second.repeat);
    EXPECT_FALSE(first.capture);
    EXPECT_TRUE(second.capture);
    EXPECT_EQ(second.closeFrame, 3);
    EXPECT_EQ(first.quitFrame, 0);
    EXPECT_EQ(second.quitFrame, 2);
    EXPECT_EQ(second.before, std::vector<std::string>{"sound-off BRD.sav"});
    // The check counts as an expectation, in file order after the two "expect" lines.
    ASSERT_EQ(second.expectations.size(), 3u);
    EXPECT_EQ(second.expectations[0].kind, WalkExpectation::FRAME_LIT);
    EXPECT_EQ(second.expectations[0].frame, -1);
    EXPECT_TRUE(second.expectations[0].negated);
    EXPECT_EQ(second.expectations[1].kind, WalkExpectation::SOUND_OUTPUT);
    EXPECT_TRUE(second.expectations[1].negated);
    EXPECT_EQ(second.expectations[2].kind, WalkExpectation::CHECK);
    EXPECT_EQ(second.expectations[2].line, 12);
    // The second start's script holds its own lines where the walk has them, the first's blanked.
    EXPECT_EQ(second.script,
              "\n\n\n\n\n\n#: repeat\n#: quits 2\n#: before sound-off BRD.sav\n#: expect frame last black\n"
              "#: expect no sound output\n#: check save-reads BRD.sav\n3 close\n");
}

TEST(parseWalk, RefusesMalformedWalksNamingTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Each `error` is part of a message and holds the parser to its wording. A missing close is
    // reported at the start's first line: the third case gives 3, the line after its "#: start".
    // In the "quits 7" case the close is on frame 7 too, which shows that equal frames are
    // refused.
    const Case cases[] = {
        {"", "t.walk:1: the start does not end with a close event"},
        {"5 close\n6 key down up\n", "t.walk:1: the start does not end with a close event"},
        {"5 close\n#: start\n#: step 20\n", "t.walk:3: the start does not end with a close event"},
        {"1 key sideways up\n2 close\n", "t.walk: line 1: "},
        {"#: start now\n5 close\n", "t.walk:1: \"start\" takes nothing after it"},
        {"#: step 0\n5 close\n", "t.walk:1: \"step\" wants milliseconds from 1 to 1000"},
        {"#: step fast\n5 close\n", "\"step\" wants milliseconds"},
        {"#: repeat twice\n5 close\n", "t.walk:1: \"repeat\" takes nothing after it"},
        {"#: quits soon\n5 close\n", "t.walk:1: \"quits\" wants a frame from 1"},
        {"#: quits 0\n5 close\n", "t.walk:1: \"quits\" wants a frame from 1"},
        {"5 close\n#: start\n#: quits 7\n7 close\n",
         "t.walk:3: the game quits on frame 7, not before its close on frame 7"},
        {"#: go 5\n5 close\n", "t.walk:1: unknown directive \"go\""},
        {"#: before erase-all\n5 close\n", "t.walk:1: no action \"erase-all\" in tests/data/WalkHooks.cpp"},
        {"5 close\n#: check nothing-wrong\n", "t.walk:2: no check \"nothing-wrong\""},
        {"#: expect log\n5 close\n", "t.walk:1: \"expect log\" needs a text"},
        {"#: expect frame 0 lit\n5 close\n", "\"expect frame\" wants a frame from 1"},
        {"#: expect frame last grey\n5 close\n", "\"expect frame\" wants a frame from 1"},
        {"#: expect no frame 3 lit\n5 close\n", "unknown expectation \"no frame 3 lit\""},
        {"#: expect silence\n5 close\n", "t.walk:1: unknown expectation \"silence\""},
        {"#: capture some\n5 close\n", "t.walk:1: \"capture\" takes only \"off\""},
        {"#: capture off\n#: expect frame last lit\n5 close\n",
         "t.walk:2: \"expect frame\" in a start that captures no frames"},
    };
    for (const Case& c : cases) {
        Walk walk;
        std::string error;
        EXPECT_FALSE(parseWalk("t.walk", c.text, &walk, &error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\nerror: " << error;
    }
}

// On the demo set: every kind of expectation that does not hold is reported with its line.
TEST_F(BootWalkTest, RunWalkReportsExpectationsThatDoNotHold) {
    // The first nine lines are one failing expectation each, so the line number in a message tells
    // which of them it came from.
    const Walk walk = parsed(
        "#: expect log no such line\n#: expect no output boltrun: started\n#: expect file nothing.sav\n"
        "#: expect no file BRD.sav\n#: expect frame 3 lit\n#: expect frame 99 black\n"
        "#: expect no sound output\n#: check save-reads nothing.sav\n#: check sound-off BRD.sav\n5 close\n");
    const std::vector<std::string> problems = runWalk(walk, {kBoltrun, "", dir + "/artifacts"});
    const char* const expected[] = {
        "start 1: t.walk:1: expected log \"no such line\"",
        "start 1: t.walk:2: expected no output \"boltrun: started\"",
        "start 1: t.walk:3: expected file nothing.sav in the per-user folder",
        "start 1: t.walk:4: expected no file BRD.sav in the per-user folder",
        "start 1: t.walk:5: frame 3 is black",
        "start 1: t.walk:6: no frame 99 was captured",
        "start 1: t.walk:7: the game opened its sound output",
        "start 1: t.walk:8: save-reads: the save file nothing.sav cannot be opened",
        "start 1: t.walk:9: sound-off: the save file BRD.sav has effects or music on",
    };
    for (const char* what : expected)
        EXPECT_TRUE(holds(problems, what)) << what << "\ngot:\n" << joined(problems);
    // The count shows that nothing else went wrong: the start itself ended in order with exit code
    // 0, and no expectation was reported twice.
    EXPECT_EQ(problems.size(), std::size(expected)) << joined(problems);
    // What the run left is kept: its script, output, log and the one distinct (black) frame, packed.
    const std::string kept = dir + "/artifacts/1";
    for (const char* name : {"script.txt", "output.txt", "sound.wav", "frames/frame_000001.tga"})
        EXPECT_TRUE(std::filesystem::exists(kept + "/" + name)) << name;
    // Frame 2 is as black as frame 1, so keepDistinctFrames has deleted it.
    EXPECT_FALSE(std::filesystem::exists(kept + "/frames/frame_000002.tga"));
    tsc_tools::Bytes frame;
    std::string error;
    ASSERT_TRUE(tsc_tools::readHostFile(kept + "/frames/frame_000001.tga", &frame, &error)) << error;
    // Index 2 is read next, so the test stops here unless the file holds at least the 18 bytes of
    // a TGA header.
    ASSERT_GT(frame.size(), 17u);
    EXPECT_EQ(frame[2], 10) << "run-length packed";
    bool log = false;
    // The log's name depends on the thread, so only its prefix can be looked for.
    for (const auto& entry : std::filesystem::directory_iterator(kept))
        log = log || entry.path().filename().string().rfind("TScLogger_", 0) == 0;
    EXPECT_TRUE(log) << "the game's log is kept with the run";
}

// A start that goes wrong is reported however it goes wrong: through the game's fatal path (here
// a data folder without the game's data), or as a stand-in program tells it: a sanitizer's
// report, a stop at another frame than the close's, a repeat that does not repeat.
TEST_F(BootWalkTest, RunWalkReportsStartsThatGoWrong) {
    const std::string empty = dir + "/empty";
    std::filesystem::create_directories(empty);
    // One failed start brings several problems: the exit code, the fatal text and the missing stop
    // line are tested independently of one another.
    std::vector<std::string> problems = runWalk(parsed("5 close\n"), {kBoltrun, empty, dir + "/a"});
    for (const char* what :
         {"start 1: exit code 1",
          "start 1: fatal text: Tessera/WinCE: Unable to open game data! Please reinstall the game.",
          "start 1: it did not stop in order at its close on frame 5"})
        EXPECT_TRUE(holds(problems, what)) << what << "\ngot:\n" << joined(problems);

    struct Case {
        const char* walk;
        const char* says;  // the stand-in program's shell commands
        // Null when the walk must pass.
        const char* problem;
    };
    const Case cases[] = {
        {"5 close\n", "echo 'boltrun: stopped after 5 frames'", nullptr},
        {"5 close\n",
         "echo 'boltrun: stopped after 5 frames'; echo '==7==ERROR: AddressSanitizer: heap-use-after-free'",
         "start 1: fatal text: ==7==ERROR: AddressSanitizer: heap-use-after-free"},
        {"5 close\n",
         "echo 'boltrun: stopped after 5 frames'; echo 'a.cpp:3:9: runtime error: signed integer overflow'",
         "start 1: fatal text: a.cpp:3:9: runtime error"},
        {"5 close\n", "echo 'boltrun: stopped after 305 frames'",
         "start 1: it did not stop in order at its close on frame 5"},
        {"5 close\n#: start\n7 close\n", "echo 'boltrun: stopped after 5 frames'",
         "start 2: it did not stop in order at its close on frame 7"},
        {"#: repeat\n5 close\n", "echo 'boltrun: stopped after 5 frames'; echo $$",
         "start 1: the second run prints other output"},
        // Frames are captured unless the start says otherwise.
        {"#: expect no output --capture\n5 close\n", "echo \"$@\"; echo 'boltrun: stopped after 5 frames'",
         "start 1: t.walk:1: expected no output \"--capture\""},
        {"#: capture off\n#: expect no output --capture\n5 close\n",
         "echo \"$@\"; echo 'boltrun: stopped after 5 frames'", nullptr},
    };
    const std::string program = dir + "/stand-in.sh";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::string error;
        // The script's exit code is that of its last echo, 0, so the exit code adds no problem of
        // its own.
        const std::string text = std::string("#!/bin/sh\n") + c.says + "\n";
        ASSERT_TRUE(tsc_tools::writeHostFile(program, tsc_tools::Bytes(text.begin(), text.end()), &error));
        // A newly written file has no execute permission by default, and runOnce starts the
        // program by its path.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        // The cases can share one artifacts folder, because runWalk empties it first.
        problems = runWalk(parsed(c.walk), {program, "", dir + "/b"});
        if (!c.problem)
            EXPECT_TRUE(problems.empty()) << joined(problems);
        else
            EXPECT_TRUE(holds(problems, c.problem)) << c.problem << "\ngot:\n" << joined(problems);
    }
}
