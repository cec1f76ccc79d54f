#pragma once
// The key pilot: plays the whole game from boot, as `boltrun --headless --step MS` does, and
// drives racer 0's car to the finish by keys, writing down every event it sends. The script it
// returns replays the same run through `boltrun --script`: the same step, the same events on the
// same frames and the fixed date make the same computation, so the race ends the same way.
//
// The run goes in three parts:
//   - `prefix`: script lines played as written (the menus up to the race's start);
//   - the drive: once the race runs, racer 0's car is steered toward the computer drivers' path
//     with Left and Right, held at speed with Tab (accelerate) and slowed with Escape (brake),
//     until it crosses the line for the last time;
//   - `suffix`: script lines whose frames count from the frame the car finished (the results and
//     the menus after them), ending with a close.
//
// The game runs in a child process of its own (its state is process-wide and it ends through
// exit), with a scratch per-user folder. Recording walks is done by hand (see KeyPilotTest.cpp):
// a walk is recorded once and committed.

#include <cstdint>
#include <string>

namespace tsc_test {

struct PilotPlan {
    // The data root the game starts on.
    std::string data;
    int32_t stepMs = 40;
    std::string prefix;
    std::string suffix;
    // The run is closed after this many frames when it has not ended before.
    int32_t frameLimit = 20000;
    // A per-user folder ($XDG_DATA_HOME) whose files the run starts on, copied first (a save that
    // earlier runs left); empty for a first start.
    std::string home;
};

struct PilotRun {
    // Empty when the car finished unwrecked and the run ended at its close with exit code 0.
    std::string error;
    // The whole script: the prefix as written, the driving keys, then the suffix's lines.
    std::string script;
    // The frame the car crossed the line for the last time; 0 when it never did.
    int32_t finishFrame = 0;
    // What the game printed, and the race's result line in it ("race type=..."; empty when
    // there is none), which a replay of the script must print again.
    std::string output;
    std::string resultLine;
};

// Blocks until the game has ended; a quick race takes about as long as the race's laps.
PilotRun flyKeyPilot(const PilotPlan& plan);

}  // namespace tsc_test
