/*
 * Runs the whole game headless inside a test and moves it on frame by frame. start() launches it
 * with a scratch user folder and a profile; the demo and quick race calls do that themselves, set
 * up a race mode and request its loading state, after which runFrames() or runUntilState() carries
 * it on. Input is posted as platform messages. The getters walk from the app through the data hub
 * and race mode to the track and its cars, and give null where a link is absent. stop() undoes it
 * all, and the destructor calls it.
 */
#include "tests/game/race/RaceHarness.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/core/io/TScFileSystem.h"
#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/core/shell/TScWinceShell.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/platform/TScHeadlessPlatform.h"
#include "game/app/GameData.h"
#include "game/app/GameHooks.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/flow/GameApp.h"
#include "game/app/flow/GameState.h"
#include "game/menus/common/RaceSetup.h"
#include "game/race/screen/RaceResultLine.h"
#include "game/race/screen/RaceScreenImpl.h"
#include "game/race/track/TrackData.h"
#include "tests/engine/graphics/TScMesaTestSupport.h"

namespace {

// The demo content the build makes.
constexpr uint16_t kDemoPack = 1;
// Used for both kinds of race. In a quick race racer 0 is the player, which leaves one opponent.
constexpr int32_t kRacers = 2;
constexpr int32_t kLaps = 3;
constexpr const char* kProfileName = "TESTER";

// The game's start-up reads it; one harness runs at a time.
std::string g_userFolder;

// The game's own start-up hook, then its per-user folder moved to the harness's scratch folder.
bool harnessInitHook(TScNullCompressor* nullCompressor) {
    // The game's hook runs first, so that the user folder set below is the last one set. A false
    // from either step goes back to the launch as a failure.
    if (!appInitHook(nullCompressor))
        return false;
    TScFileSystem* fs = TScFileSystem::getCurrent();
    return fs && fs->setUserDataFolder(g_userFolder.c_str());
}

// The platform key the engine translates to `engineKey`; 0 when none does.
uint32_t platformKeyOf(uint32_t engineKey) {
    // Tries the codes 1 to 255 and takes the lowest that translates to the key. Code 0 is left out
    // because it is the answer for "none".
    for (uint32_t key = 1; key < 256; ++key) {
        if (tscTranslateKey(key) == engineKey)
            return key;
    }
    return 0;
}

}  // namespace

// Headless with the step clock; messages the harness posts join the script's, and presented
// frames are kept while capturing is on. It also hears the game's state changes, since a state
// the game passes through inside one frame is never seen between frames.
class RaceHarness::Platform : public TScHeadlessPlatform, public TScAppStateListener {
public:
    Platform() : TScHeadlessPlatform(kStepMs) {}

    void postMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
        post(TScMessage{nullptr, message, wParam, lParam});
    }
    bool wantsFrameCapture() override { return capturing; }
    void captureFrame(const uint32_t* pixels, int32_t width, int32_t height) override {
        // The pixels belong to the caller, so they are copied. The sizes are widened before
        // multiplying, so the product is not worked out in 32-bit int.
        frame.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
        // Drops the top byte, so 0xFF102030 is kept as 0x102030 and frames compare by colour
        // alone.
        for (uint32_t& p : frame) p &= 0xFFFFFFu;
        frameWidth = width;
        frameHeight = height;
    }
    // The list grows with each change until requestLoading() or runUntilState() clears it.
    void onStateChange(int32_t, int32_t newState) override { statesEntered.push_back(newState); }

    bool capturing = false;
    std::vector<uint32_t> frame;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    std::vector<int32_t> statesEntered;
};

RaceHarness::RaceHarness() = default;

RaceHarness::~RaceHarness() {
    stop();
}

// Keeps the reason and returns false, so that a caller can record it and leave in one statement.
bool RaceHarness::fail(const std::string& why) {
    m_failure = why;
    return false;
}

bool RaceHarness::start() {
    // A second call succeeds without launching again, which lets the race calls use start()
    // without asking first.
    if (m_running)
        return true;
    // mkdtemp() writes the folder's real name over the X's, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/race-harness-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        return fail("no scratch folder");
    m_userFolder = made;
    // Set before the launch: the hook that reads it is a plain function and cannot be given the
    // harness.
    g_userFolder = m_userFolder + "/user";
    tscWinceResetState();
    m_platform = new Platform();
    m_platform->setAudioOutput("null");
    // The platform and the data root have to be in place before the launch, which runs on the one
    // and reads its files from the other.
    tscSetPlatform(m_platform);
    tscWinceSetDataRoot(TESSERA_BINARY_DIR "/bin");
    int32_t code = 0;
    if (!tscWinceLaunch(nullptr, 1, harnessInitHook, appPreferencesHook, "", &code)) {
        // The harness does not count as running yet, so stop() skips stopping the game and only
        // clears away the platform and the folder.
        stop();
        return fail("the game did not start (exit code " + std::to_string(code) + ")");
    }
    // Must be set before gameData() is used below, because app() returns null until the harness is
    // running.
    m_running = true;
    // The game opened its GL device on Mesa: the leak checker needs the drivers kept.
    tscPinLoadedGlDrivers();
    if (!gameData() || !TScCore::getGraphicsDevice()) {
        stop();
        return fail("the game has no data hub or graphics device");
    }
    GameData* data = gameData();
    // Added after the launch, so the states entered during start-up are not in the list.
    data->addListener(m_platform);
    // A first profile, as the first start's name entry makes: the race modes draw their drivers
    // from the current profile's pack.
    PersistentData* save = data->getSaveData();
    if (!data->getCurrentProfile()) {
        save->selectProfile(0);
        if (Profile* first = save->getProfile(0)) {
            first->setInUse();
            first->setName(kProfileName);
        }
    }
    return true;
}

// Each part checks its own state, so this may be called twice or after a start that failed
// half-way. The game stops first, while its platform still exists; the platform is then taken out
// of the shell before it is deleted.
void RaceHarness::stop() {
    if (m_running) {
        // The hub is reached through app(), which needs m_running, so the flag is cleared only
        // after the listener is removed and the game has stopped.
        if (GameData* data = gameData())
            data->removeListener(m_platform);
        tscWinceStop();
        m_running = false;
    }
    if (m_platform) {
        tscSetPlatform(nullptr);
        delete m_platform;
        m_platform = nullptr;
    }
    tscWinceSetDataRoot(nullptr);
    if (!m_userFolder.empty()) {
        std::error_code ignored;
        // The form with an error code does not throw when a file cannot be removed, which matters
        // because the destructor comes through here.
        std::filesystem::remove_all(m_userFolder, ignored);
        m_userFolder.clear();
    }
}

// --- Set-up ----------------------------------------------------------------------------------------

int32_t RaceHarness::findInDemoPack(const char* kind, const char* name) const {
    GameData* data = gameData();
    ContentPack* pack = data ? data->getContentRegistry()->getPack(kDemoPack) : nullptr;
    if (!pack || !name)
        return -1;
    // "cars" and "tracks" count them; their names are text keys such as "car.bolt".
    const std::string wanted = std::string(kind) + "." + name;
    // For kind "car" and name "bolt" the count is read from "cars", each entry's key is looked up
    // with "car.%u.name", and the match wanted is "car.bolt". The result is the index from 0, or
    // -1 when there is no pack, no name or no match.
    const std::string format = std::string(kind) + ".%u.name";
    const int32_t count = pack->getInt((std::string(kind) + "s").c_str());
    for (int32_t i = 0; i < count; ++i) {
        const char* key = pack->getIndexedString(i, format.c_str());
        if (key && wanted == key)
            return i;
    }
    return -1;
}

bool RaceHarness::requestLoading(int32_t loadingState) {
    GameData* data = gameData();
    if (!data || !data->getRaceMode())
        return fail("no race mode");
    // Cleared before the request, so that a following runUntilState() finds only states entered
    // because of it.
    m_platform->statesEntered.clear();
    // The qualified name calls the base class's own function directly, whatever GameData declares
    // under that name.
    data->TScAppState::requestState(loadingState, 0);
    return true;
}

bool RaceHarness::startDemoRace(const char* track) {
    // start() has recorded its own reason by then, so it is not overwritten here.
    if (!start())
        return false;
    const int32_t index = findInDemoPack("track", track);
    if (index < 0)
        return fail(std::string("the demo pack has no track ") + (track ? track : "(null)"));
    GameData* data = gameData();
    RaceRules* race = data->createSingleRace(RACE_DEMO, kRacers, kLaps);
    if (!race)
        return fail("no demo race mode");
    // As the main menu's demo: drivers picked at random (the game's seeded generator).
    const int32_t difficulty = static_cast<int32_t>(data->random() % 3);
    race->clearPickedDrivers();
    // The difficulty above is drawn first and the drivers after it, in racer order. Another order
    // or an extra draw would change which drivers a seeded run gets.
    for (int32_t racer = 0; racer < kRacers; ++racer)
        race->setRacerDriver(racer, race->pickRandomDriver(difficulty));
    race->setTrack(kDemoPack, static_cast<uint8_t>(index));
    // Takes the race as it is set up, so the drivers and the track have to be chosen before this.
    loadRacePacks(data, *race);
    return requestLoading(STATE_DEMO_LOADING);
}

bool RaceHarness::startQuickRace(const char* car, const char* track, int32_t difficulty) {
    if (!start())
        return false;
    const int32_t carIndex = findInDemoPack("car", car);
    const int32_t trackIndex = findInDemoPack("track", track);
    // When both are unknown the car is the one reported. A null name is written as "(null)", since
    // a null pointer must not be added to a string.
    if (carIndex < 0 || trackIndex < 0)
        return fail(std::string("the demo pack has no ") + (carIndex < 0 ? "car " : "track ") +
                    ((carIndex < 0 ? car : track) ? (carIndex < 0 ? car : track) : "(null)"));
    GameData* data = gameData();
    RaceRules* race = data->createSingleRace(RACE_QUICK, kRacers, kLaps);
    DriverSettings* player = data->getOpponentRoster()->getSlot(0);
    if (!race || !player)
        return fail("no quick race mode");
    player->packId = kDemoPack;
    player->car = static_cast<uint8_t>(carIndex);
    player->carFlagBit = 0;
    // The slot is filled in before it is handed over, so the race never has the player on the car
    // of an earlier race.
    race->setRacerDriver(0, player);
    race->setTrack(kDemoPack, static_cast<uint8_t>(trackIndex));
    // The demo picks a driver for each racer itself; here only the player is set, and the race
    // mode gets the difficulty before its packs are loaded.
    race->setDifficulty(static_cast<uint8_t>(difficulty));
    loadRacePacks(data, *race);
    return requestLoading(STATE_QUICK_RACE_LOADING);
}

bool RaceHarness::startPreparedRace(int32_t loadingState) {
    // Unlike the other two, this does not launch the game: the caller must have started it and set
    // up the race mode already.
    if (!m_running)
        return fail("the game is not running");
    return requestLoading(loadingState);
}

// --- Frames ----------------------------------------------------------------------------------------

void RaceHarness::runFrames(int32_t frames) {
    for (int32_t i = 0; m_running && i < frames; ++i) tscWinceRunFrame(nullptr);
}

bool RaceHarness::runUntilState(int32_t state, int32_t maxFrames) {
    if (!m_running)
        return false;
    // Looks through the states entered since the last clear and not at the present one, so a state
    // that came and went within a frame is found.
    auto reached = [this, state] {
        const std::vector<int32_t>& entered = m_platform->statesEntered;
        for (int32_t s : entered) {
            if (s == state)
                return true;
        }
        return false;
    };
    // The list is checked before each frame, so a state already in it ends the wait without
    // running any. A state the game was in before the last clear does not count, and the wait then
    // uses up all its frames.
    for (int32_t i = 0; i < maxFrames && !reached(); ++i) tscWinceRunFrame(nullptr);
    const bool found = reached();
    // Cleared whether or not the state was found, so the next wait needs a fresh entry. States
    // entered in the same frame after the wanted one are forgotten too.
    m_platform->statesEntered.clear();
    return found;
}

int32_t RaceHarness::frames() const {
    return m_platform ? m_platform->frames() : 0;
}

int32_t RaceHarness::state() const {
    const GameData* data = gameData();
    return data ? data->getState() : -1;
}

// --- Input -----------------------------------------------------------------------------------------

void RaceHarness::postKey(uint32_t message, uint32_t engineKey) {
    const uint32_t key = platformKeyOf(engineKey);
    // A key with no platform code posts nothing, and neither does a harness that has no platform.
    if (m_platform && key != 0)
        m_platform->postMessage(message, key, 0);
}

void RaceHarness::pressKey(uint32_t engineKey) {
    // Only the press is posted; the caller ends it with releaseKey().
    postKey(TSC_WM_KEYDOWN, engineKey);
}

void RaceHarness::releaseKey(uint32_t engineKey) {
    postKey(TSC_WM_KEYUP, engineKey);
}

void RaceHarness::stylusDown(int32_t x, int32_t y) {
    if (m_platform)
        m_platform->postMessage(TSC_WM_LBUTTONDOWN, TSC_MK_LBUTTON, tscMakePointParam(x, y));
}

void RaceHarness::stylusMove(int32_t x, int32_t y) {
    // The move carries the button flag, as a drag with the stylus held down; the release carries
    // none, as the button is up by then.
    if (m_platform)
        m_platform->postMessage(TSC_WM_MOUSEMOVE, TSC_MK_LBUTTON, tscMakePointParam(x, y));
}

void RaceHarness::stylusUp(int32_t x, int32_t y) {
    if (m_platform)
        m_platform->postMessage(TSC_WM_LBUTTONUP, 0, tscMakePointParam(x, y));
}

// --- The game --------------------------------------------------------------------------------------

GameApp* RaceHarness::app() const {
    return m_running ? dynamic_cast<GameApp*>(TScCore::getApp()) : nullptr;
}

GameData* RaceHarness::gameData() const {
    const GameApp* game = app();
    return game ? game->getGameData() : nullptr;
}

RaceRules* RaceHarness::race() const {
    const GameData* data = gameData();
    return data ? data->getRaceMode() : nullptr;
}

TrackData* RaceHarness::track() const {
    const RaceRules* mode = race();
    return mode ? mode->getTrackData() : nullptr;
}

Car* RaceHarness::car(int32_t racer) const {
    const TrackData* data = track();
    return data ? data->getCar(racer) : nullptr;
}

RaceScreenImpl* RaceHarness::raceScreen() const {
    const GameData* data = gameData();
    // Null whenever something other than the race screen has the input, as well as when there is
    // no game.
    return data ? dynamic_cast<RaceScreenImpl*>(data->getInputController()) : nullptr;
}

std::string RaceHarness::resultLine() const {
    const RaceRules* mode = race();
    if (!mode)
        return {};
    char line[512];
    formatRaceResultLine(*mode, line, sizeof line);
    return line;
}

// --- Frames as presented ---------------------------------------------------------------------------

void RaceHarness::setCapturing(bool on) {
    // Only switches the taking of frames. The last one taken stays readable after capturing is
    // turned off, until stop() deletes the platform.
    if (m_platform)
        m_platform->capturing = on;
}

const std::vector<uint32_t>& RaceHarness::lastFrame() const {
    // Gives the returned reference something lasting to refer to when there is no platform. With
    // one, it refers to the platform's own buffer, which the next captured frame overwrites and
    // stop() destroys, so a test that compares two frames has to copy the first.
    static const std::vector<uint32_t> none;
    return m_platform ? m_platform->frame : none;
}

int32_t RaceHarness::frameWidth() const {
    return m_platform ? m_platform->frameWidth : 0;
}

int32_t RaceHarness::frameHeight() const {
    return m_platform ? m_platform->frameHeight : 0;
}

bool RaceHarness::writeFrame(const char* name) const {
    const std::vector<uint32_t>& frame = lastFrame();
    // Without a captured frame nothing is written and the result is false.
    return !frame.empty() && tscWriteTestArtifact(name, frame.data(), frameWidth(), frameHeight());
}
