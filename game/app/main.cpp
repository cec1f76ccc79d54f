/*
 * Turns the command line into options, builds the platform from them and hands control to the
 * engine's main with the two application hooks. Option and platform errors are printed to stderr
 * and end with code 2; a help request ends with 0.
 */
#include <csignal>
#include <cstdio>
#include <string>

#include "engine/core/shell/TScPlatform.h"
#include "engine/core/shell/TScWinceShell.h"
#include "engine/platform/TScPortOptions.h"
#include "game/app/GameHooks.h"

int main(int argc, char** argv) {
    TScPortOptions options;
    std::string error;
    if (!tscParsePortOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "boltrun: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        tscPrintPortHelp(stdout, "boltrun");
        return 0;
    }
    // Without this, writing to a closed pipe or socket would kill the process instead of returning
    // an error.
    std::signal(SIGPIPE, SIG_IGN);
    TScPlatform* platform = tscCreatePlatform(options, &error);
    if (!platform) {
        std::fprintf(stderr, "boltrun: %s\n", error.c_str());
        return 2;
    }
    tscSetPlatform(platform);
    if (!options.data.empty())
        tscWinceSetDataRoot(options.data.c_str());
    std::string commandLine = tscJoinCommandLine(options.rest);
    // SW_SHOWNORMAL
    int32_t code = tscWinceMain(nullptr, 1, appInitHook, appPreferencesHook, commandLine.c_str());
    platform->exitProcess(code);
    return code;
}
