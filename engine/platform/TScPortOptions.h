#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class TScPlatform;

// Options of the Linux port. They are taken off the command line before the engine stores
// it and never reach the game.
struct TScPortOptions {
    bool help = false;
    bool headless = false;
    int32_t frames = -1;            // quit after this many frames; -1 = run until closed
    int32_t stepMs = 0;             // headless: the clock advances this much per frame instead of running
    int32_t frameMs = 0;            // headless on the real clock: least time of a frame; 0 = unpaced
    std::string script;             // timed input events
    std::string capture;            // folder for frame images
    std::string data;               // data root; empty = the executable's folder
    std::string audio;              // sdl | null | wav:FILE; empty: null when headless, else sdl
    std::vector<std::string> rest;  // what the game gets
};

// False with a message on bad options. argv[0] is skipped.
bool tscParsePortOptions(int argc, const char* const* argv, TScPortOptions* out, std::string* error);
void tscPrintPortHelp(FILE* out, const char* program);
// The rest of the command line joined by spaces, as the engine stores it.
std::string tscJoinCommandLine(const std::vector<std::string>& args);

// The options of this process (set by tscCreatePlatform).
const TScPortOptions& tscPortOptions();
// Data root: --data or the executable's folder, '/' separated, without a trailing '/'.
std::string tscPortDataRoot();

// Creates the backend the options ask for: headless when asked or when no display can be
// used. Null with a one-line message when the data folder is missing or not a folder, the script
// cannot be loaded, or the capture folder cannot be created (with its parents) or written.
TScPlatform* tscCreatePlatform(const TScPortOptions& options, std::string* error);
