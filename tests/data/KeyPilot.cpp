#include "tests/data/KeyPilot.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScFatal.h"
#include "engine/core/shell/TScWinceShell.h"
#include "engine/platform/TScHeadlessPlatform.h"
#include "engine/platform/TScInputScript.h"
#include "game/app/GameData.h"
#include "game/app/GameHooks.h"
#include "game/app/flow/GameApp.h"
#include "game/race/car/AiPath.h"
#include "game/race/car/Car.h"
#include "game/race/car/CarTuning.h"
#include "game/race/rules/RaceRules.h"
#include "game/race/track/TrackData.h"
#include "tests/game/app/ProgramRun.h"
#include "tools/lib/ContentFiles.h"

namespace tsc_test {

namespace {

namespace fs = std::filesystem;

const TScFixed kOne = TScFixed::fromRaw(TSC_FIXED_ONE);
// Computer drivers of the highest skill take corners up to half as fast again as a node says.
constexpr double kCornerAllowance = 1.5;
// As the computer drivers drive: full throttle while the aim lies within this misalignment
// (1 - the cosine of its angle) or below the speed (units a second), the brake beyond twice it.
constexpr double kDirectionTolerance = 0.15;
constexpr double kMinBrakeSpeed = 4.0;
// The aim moves on to the next path node this close to the one approached (world units).
constexpr double kLookAhead = 6.0;
// A car that passes no path node for this many frames is stuck (against a wall, say); it backs
// off for as many frames as given, with the wheels the other way.
constexpr int32_t kStuckFrames = 150;
constexpr int32_t kBackOffFrames = 40;
// A car further than this from where it was a frame before has been put back on the track.
constexpr double kRespawnJump = 20.0;

double real(TScFixed v) {
    return v.raw() / 65536.0;
}

// Frame numbers of the script lines are shifted by `by`; comments and blank lines stay.
std::string shiftedScript(const std::string& text, int32_t by) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') {
            out += line + "\n";
            continue;
        }
        const size_t end = line.find_first_not_of("0123456789", start);
        out += std::to_string(by + std::atoi(line.c_str() + start)) + line.substr(end) + "\n";
    }
    return out;
}

enum PilotKey { KEY_ACCELERATE, KEY_BRAKE, KEY_LEFT, KEY_RIGHT, KEY_COUNT };
const char* const kKeyNames[KEY_COUNT] = {"tab", "escape", "left", "right"};

// The headless platform with the pilot in its event pump: each frame, before the script's own
// events, it looks at the race and sends what it decided, writing each event down.
class PilotPlatform : public TScHeadlessPlatform {
public:
    PilotPlatform(const PilotPlan& plan, const std::string& folder);

    void exitProcess(int32_t code) override;

protected:
    void pumpNativeEvents() override;

private:
    void send(const std::string& event);
    void hold(PilotKey key, bool down);
    // The race of racer 0, while it still has to finish.
    void drive(const RaceRules& race);
    void steer(Car& car, const TrackData& track);
    void finish();

    const PilotPlan m_plan;
    const std::string m_folder;
    std::string m_record;
    int32_t m_decided = -1;
    int32_t m_finishFrame = 0;
    bool m_wrecked = false;
    std::vector<TScScriptEvent> m_after;
    size_t m_afterPos = 0;
    bool m_held[KEY_COUNT] = {};
    AiPath m_path{kOne, kOne, nullptr};
    bool m_anchored = false;
    double m_last[3] = {};
    const PathNode* m_approached = nullptr;
    int32_t m_approachedSince = 0;
    int32_t m_backOff = 0;
};

PilotPlatform::PilotPlatform(const PilotPlan& plan, const std::string& folder)
    : TScHeadlessPlatform(plan.stepMs), m_plan(plan), m_folder(folder), m_record(plan.prefix) {
    if (!m_record.empty() && m_record.back() != '\n')
        m_record += "\n";
}

void PilotPlatform::exitProcess(int32_t code) {
    std::string error;
    tsc_tools::writeHostFile(m_folder + "/script.txt", tsc_tools::Bytes(m_record.begin(), m_record.end()),
                             &error);
    const std::string finish = std::to_string(m_finishFrame) + (m_wrecked ? " wrecked" : "");
    tsc_tools::writeHostFile(m_folder + "/finish.txt", tsc_tools::Bytes(finish.begin(), finish.end()),
                             &error);
    TScHeadlessPlatform::exitProcess(code);
}

void PilotPlatform::send(const std::string& event) {
    const std::string line = std::to_string(frames()) + " " + event;
    std::vector<TScScriptEvent> parsed;
    std::string error;
    if (!tscParseInputScript(line.data(), line.size(), &parsed, &error) || parsed.size() != 1)
        tscFatal(("The key pilot made a bad event: " + line).c_str());
    post(parsed[0].message);
    m_record += line + "\n";
}

void PilotPlatform::hold(PilotKey key, bool down) {
    if (m_held[key] == down)
        return;
    m_held[key] = down;
    send(std::string("key ") + (down ? "down " : "up ") + kKeyNames[key]);
}

void PilotPlatform::pumpNativeEvents() {
    TScHeadlessPlatform::pumpNativeEvents();
    // The pump runs whenever the queue runs dry: once a frame decides.
    if (frames() == m_decided)
        return;
    m_decided = frames();
    if (m_finishFrame) {
        while (m_afterPos < m_after.size() && m_after[m_afterPos].frame <= frames())
            post(m_after[m_afterPos++].message);
        return;
    }
    GameApp* app = dynamic_cast<GameApp*>(TScCore::getApp());
    const GameData* data = app ? app->getGameData() : nullptr;
    const RaceRules* race = data ? data->getRaceMode() : nullptr;
    if (race && race->getRaceType() != RACE_DEMO)
        drive(*race);
}

void PilotPlatform::drive(const RaceRules& race) {
    TrackData* track = race.getTrackData();
    Car* car = track ? track->getCar(0) : nullptr;
    if (!car || !car->isRaceStarted() || race.getRacerCount() == 0)
        return;
    if (race.isRacerFinished(0)) {
        m_wrecked = race.isRacerWrecked(0);
        finish();
        return;
    }
    steer(*car, *track);
}

void PilotPlatform::steer(Car& car, const TrackData& track) {
    const TScVector3 at = car.getPosition();
    const double p[3] = {real(at.x), real(at.y), real(at.z)};
    const double jump = std::hypot(p[0] - m_last[0], p[2] - m_last[2]);
    if (!m_anchored || jump > kRespawnJump) {
        m_path.init(&track.getPathNode(track.findNearestPathNode(at)));
        m_anchored = true;
    }
    std::copy(p, p + 3, m_last);
    for (int32_t i = 0; i < AiPath::kWindow && m_path.getNode(1); ++i) m_path.advance(at);

    TScVector3 aim = m_path.getTarget(0);
    if (m_path.getNode(1) && std::hypot(real(aim.x) - p[0], real(aim.z) - p[2]) < kLookAhead)
        aim = m_path.getTarget(1);
    const TScVector3 way = aim - at;
    // The aim in the car's axes: x to the right, z ahead.
    const double x = real(way.dot(car.getAxis(0)));
    const double z = real(way.dot(car.getAxis(2)));
    const CarPhysics& physics = car.getPhysics();
    const double most = real(physics.maxTurningAngle);
    double wanted = std::atan2(x, z);
    const double off = std::fabs(wanted);
    wanted = std::fmax(-most, std::fmin(most, wanted));
    const double speed = std::sqrt(real(car.getVelocity().lengthSquared()));

    if (m_path.getNode(0) != m_approached) {
        m_approached = m_path.getNode(0);
        m_approachedSince = frames();
    }
    if (frames() - m_approachedSince > kStuckFrames) {
        m_backOff = kBackOffFrames;
        m_approachedSince = frames() + kBackOffFrames;
    }
    if (m_backOff) {
        --m_backOff;
        hold(KEY_ACCELERATE, false);
        hold(KEY_BRAKE, true);
        hold(KEY_LEFT, wanted > 0);
        hold(KEY_RIGHT, wanted <= 0);
        return;
    }

    // The wheels turn at the turning speed a step: within a step of the wanted angle they hold.
    const double current = real(car.getSteering());
    const double tolerance = real(physics.turningSpeed);
    hold(KEY_LEFT, wanted < current - tolerance);
    hold(KEY_RIGHT, wanted > current + tolerance);

    const PathNode* node = m_path.getNode(0);
    const double limit =
        node->speed.raw() >= TrackData::kNoSpeedLimit ? 1e9 : real(node->speed) * kCornerAllowance;
    const double misalignment = 1 - std::cos(off);
    const bool accelerate = speed <= limit && (misalignment < kDirectionTolerance || speed < kMinBrakeSpeed);
    const bool brake = !accelerate && (speed > limit || misalignment > 2 * kDirectionTolerance);
    hold(KEY_BRAKE, brake);
    hold(KEY_ACCELERATE, accelerate);
}

void PilotPlatform::finish() {
    m_finishFrame = frames();
    for (int32_t key = 0; key < KEY_COUNT; ++key) hold(PilotKey(key), false);
    const std::string after = shiftedScript(m_plan.suffix, m_finishFrame);
    m_record += after;
    std::string error;
    if (!tscParseInputScript(after.data(), after.size(), &m_after, &error))
        tscFatal(("The key pilot's closing lines: " + error).c_str());
}

std::string readFile(const std::string& path) {
    tsc_tools::Bytes bytes;
    std::string error;
    tsc_tools::readHostFile(path, &bytes, &error);
    return std::string(bytes.begin(), bytes.end());
}

// The child's whole life: the game as boltrun runs it, ended through exitProcess.
[[noreturn]] void runChild(const PilotPlan& plan, const std::string& folder) {
    const std::string home = folder + "/home";
    fs::create_directories(home);
    std::error_code copied;
    if (!plan.home.empty())
        fs::copy(plan.home, home, fs::copy_options::recursive, copied);
    if (copied) {
        std::fprintf(stderr, "key pilot: %s cannot be copied: %s\n", plan.home.c_str(),
                     copied.message().c_str());
        _exit(122);
    }
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (!std::freopen((folder + "/output.txt").c_str(), "w", stdout))
        _exit(120);
    dup2(fileno(stdout), fileno(stderr));
    std::vector<TScScriptEvent> prefix;
    std::string error;
    if (!tscParseInputScript(plan.prefix.data(), plan.prefix.size(), &prefix, &error)) {
        std::printf("key pilot: the prefix: %s\n", error.c_str());
        std::fflush(stdout);
        _exit(121);
    }
    auto* platform = new PilotPlatform(plan, folder);
    platform->setScript(std::move(prefix));
    platform->setFrameLimit(plan.frameLimit);
    platform->setAudioOutput("null");
    tscSetPlatform(platform);
    tscWinceSetDataRoot(plan.data.c_str());
    const int32_t code = tscWinceMain(nullptr, 1, appInitHook, appPreferencesHook, "");
    platform->exitProcess(code);
    _exit(code);
}

}  // namespace

PilotRun flyKeyPilot(const PilotPlan& plan) {
    PilotRun run;
    const std::string folder = tempDir();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        run.error = "fork failed";
        return run;
    }
    if (child == 0)
        runChild(plan, folder);
    int status = 0;
    waitpid(child, &status, 0);
    run.output = readFile(folder + "/output.txt");
    run.script = readFile(folder + "/script.txt");
    const std::string finish = readFile(folder + "/finish.txt");
    run.finishFrame = std::atoi(finish.c_str());
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line) && run.resultLine.empty();) {
        if (line.rfind("race type=", 0) == 0)
            run.resultLine = line;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (code != 0)
        run.error = "the game ended with exit code " + std::to_string(code);
    else if (!run.finishFrame)
        run.error = "racer 0 never finished";
    else if (finish.find("wrecked") != std::string::npos)
        run.error = "racer 0 was wrecked on frame " + std::to_string(run.finishFrame);
    std::error_code ec;
    fs::remove_all(folder, ec);
    return run;
}

}  // namespace tsc_test
