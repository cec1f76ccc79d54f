/*
 * Runs one race on screen, from enter() to leave(). Input handlers set controls on the player's
 * CarControl, switch the camera or change m_state; update() then looks for the race's end and
 * ticks the simulation through RaceView, and paint() draws the result. setState() does the work
 * tied to reaching a state, while pause(), resume() and quit() handle the clock and sound around
 * it. enter() has to come first, since it fetches the race, track and driver pointers the other
 * methods work on. It also sets m_demo, which changes the HUD, the viewport and how input and the
 * finish are handled.
 */
#include "game/race/screen/RaceScreenImpl.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/audio/TScAudio.h"
#include "engine/audio/xm/TScXmPlayer.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "game/app/GameData.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/flow/GameApp.h"
#include "game/app/flow/GameState.h"
#include "game/app/sound/SoundManager.h"
#include "game/race/car/Car.h"
#include "game/race/car/CarControl.h"
#include "game/race/nodes/GameNodeType.h"
#include "game/race/nodes/SkyNode.h"
#include "game/race/rules/RaceRules.h"
#include "game/race/screen/RaceHud.h"
#include "game/race/screen/RaceResultLine.h"
#include "game/race/screen/RaceView.h"
#include "game/race/track/TrackData.h"

namespace {

// The stick's dead zone either side of the centre and its travel beyond it.
constexpr int32_t kDeadZone = 2000;
// Full lock comes at 2000 + 28000 = 30000, a little before the end of the stick's 32767 range.
constexpr int32_t kTravel = 28000;
// The music's state for the win and lose patterns.
constexpr int32_t kPatternState = 1;
// The peer's leave that ends the race for good.
constexpr int32_t kPeerAborted = 2;
// Profiles of this name run the demo as a soak test, without the vibration motor.
constexpr const char* kStressProfile = "STRESS!";

}  // namespace

namespace {

// Beside boltrun's start and heap lines: the per-thread logs lie in the per-user folder.
void writeResultLine(const RaceRules& race) {
    char line[512];
    formatRaceResultLine(race, line, sizeof line);
    std::fputs(line, stdout);
    // Flushed at once, because stdout may be buffered when it goes to a pipe or a file and a
    // waiting reader would not see the line yet.
    std::fflush(stdout);
}

}  // namespace

RaceScreenImpl* RaceScreenImpl::create(TScGraphicsDevice* device, TSeGraph* graph,
                                       TSeRenderContext* renderContext, TSeSoundScape* soundScape) {
    // A failed allocation gives null and skips init(); a failed init() deletes the half-made
    // screen, so the caller gets either a usable screen or null.
    RaceScreenImpl* screen = new (std::nothrow) RaceScreenImpl(device, graph, renderContext, soundScape);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

RaceScreenImpl::~RaceScreenImpl() {
    // The race keeps a plain pointer to its camera control, so it is cleared before this object
    // goes, but only if it still points here and not at another control. leave() does the same.
    if (m_race && m_race->getCameraControl() == this)
        m_race->setCameraControl(nullptr);
    // Both are null after leave(), and then the deletes do nothing.
    delete m_view;
    delete m_hud;
}

// Car 0 is the player's. Null without a track, so callers test the result.
Car* RaceScreenImpl::playerCar() const {
    return m_track ? m_track->getCar(0) : nullptr;
}

void RaceScreenImpl::setPowerMode(uint32_t word) const {
    if (GameApp* app = dynamic_cast<GameApp*>(TScCore::getApp()))
        app->setPowerMode(word);
}

// One pending request resumes the audio once: the flag drops before the call, so a second caller
// in the same resume finds nothing to do.
void RaceScreenImpl::resumeAudioIfPending() {
    if (!m_audioResumePending)
        return;
    m_audioResumePending = false;
    if (GameApp* app = dynamic_cast<GameApp*>(TScCore::getApp()))
        app->resumeAudio();
}

void RaceScreenImpl::findSky() {
    TSeGraph* graph = getGraph();
    SkyNode* sky = nullptr;
    // Depth first; the last sky found wins. Each leaves the tree, so that only the view draws it.
    struct Walk {
        static void visit(TSeGraphGroup* node, SkyNode*& found) {
            for (TSeGraphGroup* child = node->getFirstGroup(); child;) {
                // The next sibling is read before the child can be detached, so the walk does not
                // depend on the links of a node that has left the tree.
                TSeGraphGroup* next = child->getNextGroup();
                visit(child, found);
                if (child->getTypeId() == GAME_NODE_SKY) {
                    found = static_cast<SkyNode*>(child);
                    child->getGraph()->detach(child->getIndex());
                }
                child = next;
            }
        }
    };
    if (TSeGraphGroup* root = graph->getRoot())
        Walk::visit(root, sky);
    // Set even when null, which leaves the view to draw the back-drop. The track's back-drop is
    // looked up only when the level has no sky node.
    m_view->setSkyNode(sky);
    if (!sky && m_race) {
        if (const char* backdrop = m_race->getTrackKey("track.%u.backdrop"))
            m_view->setBackdrop(backdrop);
    }
}

void RaceScreenImpl::enter() {
    m_accelerateHeld = false;
    GameData* data = getGameData();
    m_race = data ? data->getRaceMode() : nullptr;
    m_track = m_race ? m_race->getTrackData() : nullptr;
    // A view left from an earlier enter() is dropped first. The new one must exist before
    // findSky() and the flares, which both store into it.
    delete m_view;
    m_view = RaceView::create(getGraph(), m_renderContext, m_soundScape, getDevice());
    ResourceStack* settings = data ? data->getResourceStack() : nullptr;
    if (settings) {
        m_useButtons = settings->getInt("game.onscreen.use.screen.buttons") != 0;
        // Cleared before reading, so that no area from an earlier race carries over.
        for (TScRectangle* r : {&m_nitroArea, &m_accelerateArea, &m_brakeArea}) r->clear();
        settings->getRectangle(m_nitroArea, "game.onscreen.nitro");
        settings->getRectangle(m_accelerateArea, "game.onscreen.accelerate");
        settings->getRectangle(m_brakeArea, "game.onscreen.brake");
        m_winPattern = settings->getInt("game.win.pattern");
        m_losePattern = settings->getInt("game.lose.pattern");
    }
    if (m_view) {
        findSky();
        if (m_track)
            m_view->setFlares(m_track->getFlaresFileName());
    }
    delete m_hud;
    m_hud = RaceHud::create(getGraph(), m_renderContext, getDevice());
    // Must be known before setHudView() and setCameraMode() below, which both read it.
    m_demo = m_race && m_race->getRaceType() == RACE_DEMO;
    if (m_hud && m_demo) {
        m_hud->messages = m_hud->times = m_hud->buttons = m_hud->positions = m_hud->outsideNitro = false;
        m_hud->demoText = true;
    }
    if (m_demo && data) {
        const PersistentData* save = data->getSaveData();
        const Profile* profile = save ? save->getProfile(save->getCurrentProfileSlot()) : nullptr;
        SoundManager* sound = data->getSoundManager();
        if (profile && sound && std::strcmp(profile->getName(), kStressProfile) == 0) {
            // The player's own setting is kept for leave(). The flag records that there is
            // something to restore, so other profiles' settings are left alone.
            m_vibrationSaved = true;
            m_savedVibration = sound->isVibrationEnabled();
            sound->setVibrationEnabled(false);
        }
    }
    Car* car = playerCar();
    m_driver = car ? dynamic_cast<CarControl*>(car->getController()) : nullptr;
    if (m_driver)
        m_driver->resetSteering();
    if (m_race)
        m_race->setCameraControl(this);
    setHudView(false);
    // Flag 1 starts the chase camera orbiting the car. The call also activates that camera and
    // gives it its viewport, so it needs the track and the HUD from above.
    setCameraMode(kCameraOutside, 1);
    // Time spent loading is not simulated.
    if (TSeGraphTicker* ticker = getGraph()->getTicker())
        ticker->resync();
    // Passes straight on to racing: the race is started and the cars are reset before this
    // returns.
    setState(RACE_SCREEN_START);
    m_audioResumePending = false;
    m_raceOverHandled = false;
    m_resultWritten = false;
    setPowerMode(kPowerSaving);
    m_finishTick = 0;
}

void RaceScreenImpl::leave() {
    if (m_vibrationSaved) {
        if (SoundManager* sound = getGameData() ? getGameData()->getSoundManager() : nullptr)
            sound->setVibrationEnabled(m_savedVibration);
        m_vibrationSaved = false;
    }
    if (m_race && m_race->getCameraControl() == this)
        m_race->setCameraControl(nullptr);
    delete m_view;
    m_view = nullptr;
    delete m_hud;
    m_hud = nullptr;
}

void RaceScreenImpl::setState(int32_t state) {
    // m_state changes before the work below, so a nested setState() sees the state it was called
    // from as its previous one. Entering from START therefore never looks like a return from a
    // pause.
    const int32_t previous = m_state;
    m_state = state;
    switch (state) {
        case RACE_SCREEN_START:
            if (m_race)
                m_race->start();
            // Slots without a car are skipped; without a track the loop does not run at all.
            for (int32_t racer = 0; m_track && racer < TrackData::kMaxCars; ++racer) {
                if (Car* car = m_track->getCar(racer))
                    car->resetForRace();
            }
            setState(RACE_SCREEN_RACING);
            break;
        case RACE_SCREEN_RACING:
            // resume() has already done this when it is the caller; this covers a direct change
            // from paused to racing.
            if (previous == RACE_SCREEN_PAUSED)
                resumeAudioIfPending();
            break;
        case RACE_SCREEN_FINISHED:
            // Taken on each entry, so a pause resumed into the finished state starts the demo's
            // end delay again.
            m_finishTick = static_cast<uint32_t>(TScCore::getTick());
            if (m_race && m_race->canPause())
                setPowerMode(kDisplayLit);
            break;
        case RACE_SCREEN_LEAVING:
        case RACE_SCREEN_LEAVING_TOO: {
            if (m_race) {
                // The race ends before its line is written, so the line shows the race as end()
                // leaves it. end() runs on each entry to a leaving state, the line once per
                // enter().
                m_race->end();
                if (!m_resultWritten) {
                    m_resultWritten = true;
                    writeResultLine(*m_race);
                }
            }
            for (int32_t racer = 0; m_track && racer < TrackData::kMaxCars; ++racer) {
                if (Car* car = m_track->getCar(racer))
                    car->switchToAutopilot();
            }
            GameData* data = getGameData();
            if (data && data->getSoundManager())
                data->getSoundManager()->stopMusic();
            if (data)
                data->TScAppState::requestState(getNextState(), 0);
            break;
        }
        default:
            break;
    }
}

// Called once per race from update(), which has checked m_race. The order matters: setCameraMode()
// turns the outside nitro display back on and sets the HUD's smaller viewport, so the HUD flags
// and the full-screen viewport have to follow it.
void RaceScreenImpl::raceOver() {
    setState(RACE_SCREEN_FINISHED);
    setCameraMode(kCameraOutside, 0);
    if (m_hud) {
        m_hud->times = m_hud->buttons = m_hud->positions = m_hud->outsideNitro = false;
        // A wrecked player gets no results panel and keeps the messages on. A demo that was not
        // wrecked shows neither.
        if (!m_race->isRacerWrecked(0)) {
            m_hud->results = !m_demo;
            m_hud->messages = false;
        }
    }
    if (Car* car = playerCar()) {
        if (TSeGraphCamera* chase = static_cast<TSeGraphCamera*>(getGraph()->getNode(car->getChaseCamera())))
            chase->setViewport(0, 0, TScCore::getScreenWidth(), TScCore::getScreenHeight());
        // Overrides the flag 0 passed to setCameraMode() above, so the camera circles the finished
        // car.
        car->setOrbitCamera(true);
    }
    GameData* data = getGameData();
    if (SoundManager* sound = data ? data->getSoundManager() : nullptr) {
        // Only first place plays the win pattern; second of two already counts as lost.
        const bool won = m_race->getRacer(0).position == 1;
        sound->playMusic(static_cast<int16_t>(won ? m_winPattern : m_losePattern), kPatternState, -1, -1);
    }
}

void RaceScreenImpl::update() {
    if (m_race && !m_raceOverHandled && m_race->isRaceOver()) {
        // Set before the call, since isRaceOver() is asked on each frame and the finish must be
        // handled once.
        m_raceOverHandled = true;
        raceOver();
    }
    // Unsigned subtraction stays right when the tick counter wraps: a finish at 0xFFFFFF00 and a
    // tick of 0x100 give 512 ms. With a delay of 0 the demo leaves in the same update that finds
    // the race over.
    if (m_demo && m_state == RACE_SCREEN_FINISHED &&
        static_cast<uint32_t>(TScCore::getTick()) - m_finishTick >= m_demoEndDelay)
        setState(RACE_SCREEN_LEAVING);
    // A race that cannot pause, such as one against a peer, keeps running behind the pause panel.
    // The leaving states do not advance.
    const bool runs = m_state == RACE_SCREEN_RACING || m_state == RACE_SCREEN_FINISHED ||
                      (m_state == RACE_SCREEN_PAUSED && m_race && !m_race->canPause());
    if (runs && m_view)
        m_view->advance();
}

// --- Keys ----------------------------------------------------------------------------------------

bool RaceScreenImpl::onControlKeyDown(int32_t code) {
    // In a demo any key leaves, whatever it is bound to, and no control reaches the car.
    if (m_demo) {
        setState(RACE_SCREEN_LEAVING);
        return true;
    }
    if (!m_driver)
        return false;
    switch (code) {
        case TSC_KEY_LEFT:
            m_driver->setLeft(true);
            break;
        case TSC_KEY_RIGHT:
            m_driver->setRight(true);
            break;
        case TSC_KEY_A:
            m_driver->setAccelerating(true);
            // Remembers the key itself, apart from the car's state, because nitro also
            // accelerates. With A held, pressing and releasing C must leave the car accelerating.
            m_accelerateHeld = true;
            break;
        case TSC_KEY_B:
            m_driver->setBraking(true);
            break;
        case TSC_KEY_C:
            m_driver->setAccelerating(true);
            m_driver->setNitro(true);
            break;
        default:
            return false;
    }
    return true;
}

// Steering and accelerate releases are taken in every state, so a key let go during a pause does
// not stay stuck on. The other keys depend on the state: they drive while racing and act as menu
// keys when paused or finished.
bool RaceScreenImpl::onControlKeyUp(int32_t code) {
    const bool racing = m_state == RACE_SCREEN_RACING;
    const bool finished = m_state == RACE_SCREEN_FINISHED;
    const bool paused = m_state == RACE_SCREEN_PAUSED;
    switch (code) {
        case TSC_KEY_LEFT:
            if (m_driver)
                m_driver->setLeft(false);
            return true;
        case TSC_KEY_RIGHT:
            if (m_driver)
                m_driver->setRight(false);
            return true;
        case TSC_KEY_A:
            m_accelerateHeld = false;
            // Nitro keeps the car accelerating.
            if (m_driver && !m_driver->isNitro())
                m_driver->setAccelerating(false);
            return true;
        case TSC_KEY_B:
            if (racing && m_driver)
                m_driver->setBraking(false);
            else if (paused)
                quit();
            return true;
        case TSC_KEY_C:
            if (racing && m_driver) {
                m_driver->setNitro(false);
                // If A was let go during the nitro, its release left the car accelerating, and
                // this is where that stops. If A is still down, only the nitro ends.
                if (!m_accelerateHeld)
                    m_driver->setAccelerating(false);
            } else if (finished) {
                quit();
            } else if (paused) {
                resume();
            }
            return true;
        case TSC_KEY_EXTRA1:
            if (racing)
                pause();
            else if (finished)
                quit();
            else if (paused)
                resume();
            return true;
        default:
            return false;
    }
}

// --- Stylus --------------------------------------------------------------------------------------

bool RaceScreenImpl::onPointerDown(int32_t x, int32_t y) {
    // A press acts on the pedals like a move to the same point, so touching a pedal works without
    // dragging.
    onPointerMove(x, y);
    if (m_state == RACE_SCREEN_FINISHED)
        m_finishedTap = true;
    return true;
}

// Each call rewrites all three controls, so sliding from one area to another swaps pedals without
// a release. Accelerate is tested before nitro and wins where they overlap; any other point lifts
// the throttle and brakes only inside the brake area.
bool RaceScreenImpl::onPointerMove(int32_t x, int32_t y) {
    if (!m_useButtons || !m_driver)
        return true;
    if (RaceHud::inside(m_accelerateArea, x, y)) {
        m_driver->setAccelerating(true);
        m_driver->setBraking(false);
        m_driver->setNitro(false);
    } else if (RaceHud::inside(m_nitroArea, x, y)) {
        m_driver->setAccelerating(true);
        m_driver->setBraking(false);
        m_driver->setNitro(true);
    } else {
        m_driver->setAccelerating(false);
        m_driver->setBraking(RaceHud::inside(m_brakeArea, x, y));
        m_driver->setNitro(false);
    }
    return true;
}

bool RaceScreenImpl::onPointerUp(int32_t x, int32_t y) {
    // The state is then leaving, so none of the branches below applies to the same release.
    if (m_demo)
        setState(RACE_SCREEN_LEAVING);
    if (m_state == RACE_SCREEN_RACING && m_hud) {
        if (m_hud->isInViewButton(x, y))
            setCameraMode(m_cameraMode == kCameraOutside ? kCameraInCar : kCameraOutside, 0);
        else if (m_hud->isInPauseButton(x, y) &&
                 (m_race->canPause() || m_race->getRaceType() == RACE_MULTIPLAYER))
            pause();
    } else if (m_state == RACE_SCREEN_FINISHED) {
        // A release alone (its press came before the finish) needs a second tap.
        if (m_finishedTap)
            quit();
        else
            m_finishedTap = true;
    } else if (m_state == RACE_SCREEN_PAUSED && m_hud) {
        if (m_hud->isInContinueArea(x, y))
            resume();
        else if (m_hud->isInExitArea(x, y))
            quit();
    }
    // Done in every state, so a pedal pressed before a pause or the finish is let go. Steering is
    // not touched.
    if (m_useButtons)
        releaseControls();
    return true;
}

// Removes the dead zone, clamps the rest to the travel and scales it to 16.16 fixed point. 1500
// gives 0; 16000 leaves 14000, which is 14000 * 65536 / 28000 = 32768, or 0.5; 32767 leaves 30767,
// clamped to 28000, or 1.0. Starting from the zone's edge avoids a jump as the stick leaves it.
TScFixed RaceScreenImpl::analogSteering(int32_t value) {
    int32_t beyond = 0;
    if (value < -kDeadZone)
        beyond = value + kDeadZone < -kTravel ? -kTravel : value + kDeadZone;
    else if (value > kDeadZone)
        beyond = value - kDeadZone > kTravel ? kTravel : value - kDeadZone;
    return TScFixed::fromRaw(static_cast<int32_t>(static_cast<int64_t>(beyond) * 65536 / kTravel));
}

void RaceScreenImpl::onAnalogSteering(int32_t value) {
    if (m_driver)
        m_driver->setAnalogSteering(analogSteering(value));
}

// --- Pause and leave -----------------------------------------------------------------------------

void RaceScreenImpl::rememberMusic() {
    GameData* data = getGameData();
    const SoundManager* sound = data ? data->getSoundManager() : nullptr;
    // Has to run before the channels are paused, since a paused channel no longer reports that it
    // is playing. True implies that sound is not null, which the next line relies on.
    m_musicWasPlaying = sound && sound->isMusicPlaying() && TScAudio::isPlaying(sound->getMusicChannel());
    m_musicOrder = m_musicWasPlaying ? sound->getMusicOrder() : 0;
    // A player positioned at an order counts the one before until it renders its first row.
    const TScXmPlayer* player = sound ? sound->getMusicPlayer() : nullptr;
    // Music set to order 5 and paused before its first row reads as 4, and this makes it 5 again.
    if (m_musicWasPlaying && player && player->getPositionMs() == 0)
        ++m_musicOrder;
}

void RaceScreenImpl::restoreMusic() {
    GameData* data = getGameData();
    SoundManager* sound = data ? data->getSoundManager() : nullptr;
    // A paused channel counts as free: an effect started during the pause may have taken it.
    if (sound && m_musicWasPlaying && !TScAudio::isPlaying(sound->getMusicChannel()))
        sound->playMusic(static_cast<int16_t>(m_musicOrder), kPatternState, -1, -1);
    m_musicWasPlaying = false;
}

void RaceScreenImpl::pause() {
    if (m_state == RACE_SCREEN_PAUSED)
        return;
    // The finished state can be paused as well, so resume() returns to this state and not simply
    // to racing. The early return above keeps a second pause from storing PAUSED here.
    m_stateBeforePause = m_state;
    setState(RACE_SCREEN_PAUSED);
    if (m_hud) {
        m_hud->pausePanel = true;
        if (m_cameraMode == kCameraInCar)
            setHudView(true);
    }
    if (m_race && m_race->canPause()) {
        setPowerMode(kDisplayLit);
        if (TSeGraphTicker* ticker = getGraph()->getTicker())
            ticker->pause();
        // Before pauseAll(), which would make the music look stopped.
        rememberMusic();
        TScAudio::pauseAll();
    }
}

void RaceScreenImpl::resume() {
    if (m_state != RACE_SCREEN_PAUSED)
        return;
    // Called here too because setState() does it only on the way to racing, and the pause may have
    // begun in the finished state.
    resumeAudioIfPending();
    setState(m_stateBeforePause);
    if (m_hud) {
        m_hud->pausePanel = false;
        if (m_cameraMode == kCameraInCar)
            setHudView(true);
    }
    if (m_race && m_race->canPause()) {
        setPowerMode(kPowerSaving);
        // Channels are resumed before the music is checked; in the other order the paused music
        // channel would look free and the music would restart each time.
        TScAudio::resumeAll();
        restoreMusic();
        if (TSeGraphTicker* ticker = getGraph()->getTicker())
            ticker->resume();
    }
}

void RaceScreenImpl::quit() {
    // A ticker paused by pause() is set going again before leaving, so that the graph is not left
    // with a stopped clock.
    TSeGraphTicker* ticker = getGraph()->getTicker();
    if (ticker && ticker->isPaused())
        ticker->resume();
    setState(RACE_SCREEN_LEAVING);
}

void RaceScreenImpl::onPeerLeft(int32_t reason) {
    if (reason == kPeerAborted) {
        // Stored first, because entering the leaving state requests the stored state at once.
        setNextState(STATE_MP_RACE_ABORTED);
        setState(RACE_SCREEN_LEAVING);
    }
    setState(RACE_SCREEN_FINISHED);
}

void RaceScreenImpl::releaseControls() {
    if (!m_driver)
        return;
    m_driver->setAccelerating(false);
    m_driver->setBraking(false);
    m_driver->setNitro(false);
}

// --- Cameras and paint ---------------------------------------------------------------------------

void RaceScreenImpl::setHudView(bool inCar) {
    if (!m_hud)
        return;
    m_hud->cockpit = inCar;
    m_hud->redraw = true;
    // The demo keeps the nitro display off in both views, as enter() set it.
    if (!m_demo)
        m_hud->outsideNitro = !inCar;
}

// Modes other than the two are ignored. flag counts only outside, where nonzero makes the chase
// camera orbit. The active camera changes only if the car's index leads to a camera node; the
// car's visibility and the HUD follow the mode either way.
void RaceScreenImpl::setCameraMode(int32_t mode, int32_t flag) {
    if (mode != kCameraOutside && mode != kCameraInCar)
        return;
    m_cameraMode = mode;
    Car* car = playerCar();
    TSeGraph* graph = getGraph();
    const bool inCar = mode == kCameraInCar;
    if (car) {
        const int32_t index = inCar ? car->getCockpitCamera() : car->getChaseCamera();
        TSeGraphNode* node = index >= 0 ? graph->getNode(index) : nullptr;
        if (node && node->getTypeId() == TSE_OBJECT_CAMERA) {
            TSeGraphCamera* camera = static_cast<TSeGraphCamera*>(node);
            TScRectangle viewport;
            // The demo has no HUD frame around the picture, so its chase camera fills the screen.
            if (m_demo && !inCar)
                viewport.set(0, 0, TScCore::getScreenWidth(), TScCore::getScreenHeight());
            else if (m_hud)
                viewport = inCar ? m_hud->getInCarViewport() : m_hud->getOutsideViewport();
            camera->setViewport(viewport.x, viewport.y, viewport.width, viewport.height);
            graph->setActiveCameraIndex(index);
        }
        // In the car its body would fill the view.
        car->setEnabled(!inCar);
        car->setOrbitCamera(inCar ? false : flag != 0);
    }
    setHudView(inCar);
}

// Falls by one every 2 ms of the car's running time: 255 at 0 ms, 205 at 100 ms, 0 from 510 ms on.
// No car or a negative time gives no fade.
int32_t RaceScreenImpl::getFadeOpacity() const {
    const Car* car = playerCar();
    const int32_t t = car ? car->getRunningTime() : kFadeMs;
    return t >= 0 && t < kFadeMs ? 255 - t / 2 : 0;
}

void RaceScreenImpl::paint() {
    TSc2DImageManager* images = tscGetImageManager();
    // The HUD is prepared on the first paint that has an image manager, inside a 2D block of its
    // own, before the frame is cleared.
    if (m_hud && !m_hud->isPrepared() && images) {
        images->begin2D();
        m_hud->prepare();
        images->end2D();
    }
    if (TScGraphicsDevice* device = getDevice())
        device->clear(0x000000u, TScFixed::fromInt(1), CLEAR_COLOUR | CLEAR_DEPTH);
    if (m_view)
        m_view->render();
    // Drawn between the view and the HUD, so the race darkens while the instruments stay readable.
    // Outside the demo it covers just the viewport of the current camera.
    const int32_t opacity = getFadeOpacity();
    if (opacity > 0 && images) {
        TScRectangle area;
        if (m_demo)
            area.set(0, 0, TScCore::getScreenWidth(), TScCore::getScreenHeight());
        else if (m_hud)
            area = m_cameraMode == kCameraInCar ? m_hud->getInCarViewport() : m_hud->getOutsideViewport();
        images->begin2D();
        // Opacity goes into the top byte over black: 205 gives 0xCD000000.
        images->fillRect(area.x, area.y, area.width, area.height, static_cast<uint32_t>(opacity) << 24);
        images->end2D();
    }
    if (m_hud)
        m_hud->paint();
}
