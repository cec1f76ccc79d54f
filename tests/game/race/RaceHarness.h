#pragma once
// The whole game in this process, entered at a race's set-up rather than at boot: the game's own
// start-up on the headless platform with a 40 ms step (the clock and the date are fixed, so a run
// repeats exactly), the demo content of the build as its data, a scratch per-user folder, the GL
// device headless on Mesa and the null sound output. A test sets up a race mode, which requests
// its loading state, then runs frames, feeds keys and stylus events through the engine's input
// path to the current screen, and reads the cars, the race mode and the result line.
//
//     RaceHarness game;
//     ASSERT_TRUE(game.startDemoRace("canyon")) << game.failure();
//     ASSERT_TRUE(game.runUntilState(STATE_DEMO_RUNNING, 200));
//     game.pressKey(TSC_KEY_A);
//     game.runFrames(50);
//
// One harness at a time in a process (the engine's context is process-wide); a second one may
// follow once the first is gone. Frames are the application's: one message-loop pass each.

#include <cstdint>
#include <string>
#include <vector>

class Car;
class GameApp;
class GameData;
class RaceRules;
class RaceScreenImpl;
class TrackData;

class RaceHarness {
public:
    // Milliseconds the clock advances per frame.
    static constexpr int32_t kStepMs = 40;

    RaceHarness();
    // Stops the game in order and removes the scratch folder.
    ~RaceHarness();
    RaceHarness(const RaceHarness&) = delete;
    RaceHarness& operator=(const RaceHarness&) = delete;

    // --- Set-up: each starts the game when it is not running yet, makes the race mode and
    // requests its loading state; false, with the reason in failure(), when it cannot ----------
    // Two computer drivers, three laps, on the demo pack's track of that name ("canyon").
    bool startDemoRace(const char* track);
    // The player in the demo pack's car of that name against a computer driver; difficulty 0-2.
    bool startQuickRace(const char* car, const char* track, int32_t difficulty);
    // The race mode the caller made through gameData() (a championship race, say), its packs
    // loaded, is started through `loadingState`. start() first to reach gameData().
    bool startPreparedRace(int32_t loadingState);
    // The game alone, still at its boot state; true when it runs.
    bool start();
    const std::string& failure() const { return m_failure; }

    // --- Frames ---------------------------------------------------------------------------------
    void runFrames(int32_t frames);
    // Runs until the game's state is `state` (checked before each frame); false when it is not
    // reached within `maxFrames`.
    bool runUntilState(int32_t state, int32_t maxFrames);
    int32_t frames() const;
    // The game's state machine's state.
    int32_t state() const;

    // --- Input, delivered at the next frame -------------------------------------------------------
    // An engine key (TSC_KEY_A, TSC_KEY_LEFT, ...) as the platform key that maps to it.
    void pressKey(uint32_t engineKey);
    void releaseKey(uint32_t engineKey);
    // The stylus: down, moved while down, up.
    void stylusDown(int32_t x, int32_t y);
    void stylusMove(int32_t x, int32_t y);
    void stylusUp(int32_t x, int32_t y);

    // --- The game as it is now (null when there is none) ---------------------------------------
    GameApp* app() const;
    GameData* gameData() const;
    RaceRules* race() const;
    TrackData* track() const;
    Car* car(int32_t racer) const;
    RaceScreenImpl* raceScreen() const;
    // The race's result line as the race screen prints it; empty without a race mode.
    std::string resultLine() const;

    // --- Frames as presented --------------------------------------------------------------------
    // While on, each presented frame is kept (the last one only); off by default, as reading
    // frames back costs time.
    void setCapturing(bool on);
    // The last frame kept: 0x..RRGGBB words, rows from the top; empty before one was presented.
    const std::vector<uint32_t>& lastFrame() const;
    int32_t frameWidth() const;
    int32_t frameHeight() const;
    // Writes the last frame kept as build/test-artifacts/<name>.tga; false when there is none or
    // it cannot be written.
    bool writeFrame(const char* name) const;

private:
    class Platform;

    bool fail(const std::string& why);
    // The demo pack's 0-based index of the `kind` ("car", "track") named `name`; -1 for none.
    int32_t findInDemoPack(const char* kind, const char* name) const;
    bool requestLoading(int32_t loadingState);
    void postKey(uint32_t message, uint32_t engineKey);
    void stop();

    Platform* m_platform = nullptr;
    std::string m_userFolder;
    std::string m_failure;
    bool m_running = false;
};
