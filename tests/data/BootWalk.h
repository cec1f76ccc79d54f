#pragma once
// The boot walk: the real `boltrun`, headless and stepped, started on a data set with input
// scripts, and held to what each walk expects. A walk is one file under tests/data/walks/ (its
// name without ".walk" names the test); the tests find every walk there, so adding one is adding
// the file.
//
// A walk is one or more starts of the game that share a per-user folder ($XDG_DATA_HOME), new and
// empty when the walk begins: the first start finds no save file, later ones find what the
// earlier ones left. Each start's lines are its input script as `boltrun --script` reads them
// (one event a line, "<frame> close" last); lines beginning with "#:" are directives:
//
//   #: start                   ends the current start and begins the next
//   #: step MS                 milliseconds per frame (default 16); script frames hold for one step
//   #: quits N                 the game ends by itself on frame N (a quit from its menus),
//                              before the close, which then stands only as a limit
//   #: repeat                  runs the start twice from the same per-user folder; both runs must
//                              print the same output and end on the same frame
//   #: capture off             captures no frames (a long race would fill the disk with them);
//                              such a start expects no frame
//   #: before ACTION ARGUMENT  a named action of WalkHooks.cpp on the per-user folder first
//   #: check CHECK ARGUMENT    a named check of WalkHooks.cpp after the start
//   #: expect output TEXT      the output holds TEXT (also: expect no output TEXT)
//   #: expect log TEXT         the game's log holds TEXT (also: expect no log TEXT)
//   #: expect file NAME        NAME exists in the per-user folder (also: expect no file NAME)
//   #: expect frame N lit      captured frame N (or "last") shows something (also: ... N black)
//   #: expect sound output     the game opened its sound output (also: expect no sound output)
//
// Every start must also end in order at its close (or its "quits" frame): exit code 0, "stopped
// after" that frame, and nothing on the output from the fatal path or a sanitizer.
//
// What a start leaves is kept under the walk's artifacts folder, one folder per start ("1", "2";
// "2-first" and "2-again" for a repeat): its script, output, log, the sound it played (sound.wav) and its
// captured frames, of which those that repeat the frame before are dropped and the rest stored
// run-length packed.

#include <cstdint>
#include <string>
#include <vector>

namespace tsc_test {

struct WalkExpectation {
    enum Kind { OUTPUT, LOG, FILE, FRAME_LIT, SOUND_OUTPUT, CHECK };
    Kind kind;
    // "expect no ...", or "... black" for a frame.
    bool negated = false;
    // The text, file name, or check name with its argument.
    std::string text;
    // FRAME_LIT: the frame counted from 1; -1 for the last.
    int32_t frame = 0;
    int32_t line = 0;
};

struct WalkStart {
    int32_t line = 0;  // of its first line
    int32_t stepMs = 16;
    bool repeat = false;
    bool capture = true;
    // The walk's text with every line that is not this start's blanked, so that the script's line
    // numbers are the walk's.
    std::string script;
    int32_t closeFrame = 0;
    // The frame the game ends on by itself, before the close; 0 when it ends at the close.
    int32_t quitFrame = 0;
    // Named actions with their arguments ("sound-off BRD.sav").
    std::vector<std::string> before;
    std::vector<WalkExpectation> expectations;
};

struct Walk {
    std::string name;
    std::vector<WalkStart> starts;
};

// Where a walk runs and what it keeps.
struct WalkPlace {
    std::string program;
    // The data folder; empty for the program's own folder, as a player runs the game.
    std::string data;
    // Made anew for the walk.
    std::string artifacts;
};

// False with "NAME:LINE: what" in `error` when the walk text is malformed.
bool parseWalk(const std::string& name, const std::string& text, Walk* out, std::string* error);

// Runs every start in order; every problem as "start N: what" (empty when the walk passes).
std::vector<std::string> runWalk(const Walk& walk, const WalkPlace& place);

// The walk files of the folder, in name order.
std::vector<std::string> findWalks(const std::string& folder);

}  // namespace tsc_test
