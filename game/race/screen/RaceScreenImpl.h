#pragma once
// The screen of a running race: it starts the race mode, turns engine keys, stylus pedals and
// analogue steering into the player car's controls, advances the simulation once a frame through
// its race view, switches between the chase and the in-car camera, runs pause, finish and leave,
// and paints the view, the fade after a respawn and the head-up display. It is the race's camera
// control while it is shown. It owns its view and HUD; the render context, sound scape, graph and
// device are the application's.
//
// States: 0 start (passes to 1 at once), 1 racing, 2 finished, 3 paused, 4 leaving (5 the same).

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScRectangle.h"
#include "game/app/screens/ScreenInterfaces.h"
#include "game/race/rules/RaceCameraControl.h"

class Car;
class CarControl;
class RaceHud;
class RaceRules;
class RaceView;
class TrackData;
class TSeRenderContext;
class TSeSoundScape;

enum RaceScreenState : int32_t {
    RACE_SCREEN_START = 0,
    RACE_SCREEN_RACING = 1,
    RACE_SCREEN_FINISHED = 2,
    RACE_SCREEN_PAUSED = 3,
    RACE_SCREEN_LEAVING = 4,
    RACE_SCREEN_LEAVING_TOO = 5,
};

class RaceScreenImpl : public RaceScreen, public RaceCameraControl {
public:
    static constexpr int32_t kCameraOutside = 0;
    static constexpr int32_t kCameraInCar = 1;
    // Power words: the display may sleep, or stays lit.
    static constexpr uint32_t kPowerSaving = 63460;
    static constexpr uint32_t kDisplayLit = 19114;
    // The respawn fade's length (ms).
    static constexpr int32_t kFadeMs = 512;

    // Null when the screen cannot be made.
    static RaceScreenImpl* create(TScGraphicsDevice* device, TSeGraph* graph, TSeRenderContext* renderContext,
                                  TSeSoundScape* soundScape);
    ~RaceScreenImpl() override;

    void enter() override;
    void leave() override;
    void update() override;
    void paint() override;

    // --- Input (the screen has no widgets: every event is the screen's own) ---------------------
    using MenuScreen::onControlKeyDown;
    using MenuScreen::onControlKeyUp;
    using MenuScreen::onPointerDown;
    using MenuScreen::onPointerMove;
    using MenuScreen::onPointerUp;
    bool onControlKeyDown(int32_t code) override;
    bool onControlKeyUp(int32_t code) override;
    bool onPointerDown(int32_t x, int32_t y) override;
    bool onPointerMove(int32_t x, int32_t y) override;
    bool onPointerUp(int32_t x, int32_t y) override;
    // -32768..32767 of a game controller's stick; a dead zone of 2000 either side of the centre.
    void onAnalogSteering(int32_t value);
    // The steering the stick value gives, -1.0 (full left) .. 1.0.
    static TScFixed analogSteering(int32_t value);

    // --- Flow ----------------------------------------------------------------------------------
    void pause() override;
    void resume();
    void quit();
    void releaseControls() override;
    // The two-device race's peer left (reason 2: the race could not go on, which is left for the
    // aborted race's state) or the race cannot start: the race counts as finished.
    void onPeerLeft(int32_t reason);
    void setAudioResumePending(bool pending) override { m_audioResumePending = pending; }
    void setDemoEndDelay(uint32_t ms) override { m_demoEndDelay = ms; }
    void setState(int32_t state);
    int32_t getState() const { return m_state; }

    // --- Cameras -------------------------------------------------------------------------------
    void setCameraMode(int32_t mode, int32_t flag) override;
    int32_t getCameraMode() const { return m_cameraMode; }
    void setHudView(bool inCar);
    // 0 (clear) .. 255 (black) of the fade after the player car's last respawn.
    int32_t getFadeOpacity() const;

    RaceHud* getHud() const { return m_hud; }
    RaceView* getView() const { return m_view; }
    bool usesScreenButtons() const { return m_useButtons; }

private:
    RaceScreenImpl(TScGraphicsDevice* device, TSeGraph* graph, TSeRenderContext* renderContext,
                   TSeSoundScape* soundScape)
        : RaceScreen(device, graph), m_renderContext(renderContext), m_soundScape(soundScape) {}
    Car* playerCar() const;
    void findSky();
    void raceOver();
    void setPowerMode(uint32_t word) const;
    void resumeAudioIfPending();
    void rememberMusic();
    void restoreMusic();
    bool isDemo() const { return m_demo; }

    TSeRenderContext* m_renderContext;
    TSeSoundScape* m_soundScape;
    RaceView* m_view = nullptr;
    TrackData* m_track = nullptr;
    RaceRules* m_race = nullptr;
    CarControl* m_driver = nullptr;
    RaceHud* m_hud = nullptr;
    int32_t m_cameraMode = kCameraOutside;
    int32_t m_state = RACE_SCREEN_START;
    int32_t m_stateBeforePause = RACE_SCREEN_RACING;
    bool m_raceOverHandled = false;
    // The race's result line is written once, as the screen ends the race.
    bool m_resultWritten = false;
    bool m_audioResumePending = false;
    bool m_useButtons = false;
    TScRectangle m_nitroArea, m_accelerateArea, m_brakeArea;
    bool m_finishedTap = false;
    uint32_t m_demoEndDelay = 0;
    uint32_t m_finishTick = 0;
    int32_t m_winPattern = 0;
    int32_t m_losePattern = 0;
    bool m_vibrationSaved = false;
    bool m_savedVibration = false;
    bool m_demo = false;
    bool m_accelerateHeld = false;
    // The music as the pause found it: a sound started during the pause may take its channel.
    bool m_musicWasPlaying = false;
    int32_t m_musicOrder = 0;
};
