#pragma once
// The credits (states 5, 45 and 83): the credits text rolling up over the menus' background in an
// endless loop, until a confirm or back key or a tap moves on to the next state (the state flow
// also moves on by itself after "menu.credits.exit.delay.ms"). Hidden in it is a fountain of 100
// particles: a tap at the middle of the right edge switches it on and then through its three
// effects (a fountain at the stylus, one that stays, a pattern), and two key sequences switch to
// the second and third effect. While an effect runs, taps move the fountain instead of leaving.
//
// The screen owns its scroller, the particles and the particle image; the background belongs to
// the resources, which are the game's settings stack.

#include <cstdint>

#include "engine/core/math/TScRandom.h"
#include "game/app/screens/MenuScreen.h"

class CreditsScroller;
class ResourceStack;
class TSc2DImage;

class CreditsScreen : public MenuScreen {
public:
    static constexpr int32_t kParticles = 100;
    static constexpr int32_t kParticleSize = 32;
    static constexpr int32_t kStepMs = 20;
    static constexpr int32_t kHistory = 8;
    // 0.2 pixels per step per step, in 16.16.
    static constexpr int32_t kGravity = 13107;
    // The hidden spot: this far from the right edge and from the vertical middle.
    static constexpr int32_t kSpotWidth = 20;
    static constexpr int32_t kSpotReach = 10;

    enum Effect : int32_t {
        EFFECT_OFF = 0,
        EFFECT_FOLLOW = 1,
        EFFECT_FOUNTAIN = 2,
        EFFECT_PATTERN = 3,
    };

    // Positions and speeds in 16.16 pixels (per 20 ms step).
    struct Particle {
        int32_t x = 0;
        int32_t y = 0;
        int32_t vx = 0;
        int32_t vy = 0;
        int32_t vyIncrement = 0;
        int32_t life = 0;
        bool visible = false;
    };

    // Null when the screen's initialisation or the scroller cannot be made.
    static CreditsScreen* create(TScGraphicsDevice* device, TSeGraph* graph, ResourceStack* resources);
    ~CreditsScreen() override;

    // The background, the scroller, the particle image and the particles, all waiting.
    void enter() override;
    void leave() override;
    // The particle steps that are due, while an effect runs.
    void update() override;
    void paint() override;

    bool onPointerDown(int32_t x, int32_t y) override;
    bool onPointerMove(int32_t x, int32_t y) override;
    bool onPointerUp(int32_t x, int32_t y) override;
    bool onControlKeyDown(int32_t code) override;
    bool onControlKeyUp(int32_t code) override;
    using MenuScreen::onControlKeyDown;
    using MenuScreen::onControlKeyUp;
    using MenuScreen::onPointerDown;
    using MenuScreen::onPointerMove;
    using MenuScreen::onPointerUp;

    // The particle picture: a soft disc, 32 x 32, grey levels 255 (1 - d)^3 over the distance d
    // from its centre in units of 15.5 pixels. Null when it cannot be made; the caller owns it.
    static TSc2DImage* createParticleImage();
    // Restarts the particle at the emitter for `effect` with `gravity` (16.16).
    void restartParticle(Particle& particle, int32_t effect, int32_t gravity);
    // One 20 ms step of every particle.
    void stepParticles();

    int32_t getEffect() const { return m_effect; }
    bool isFollowing() const { return m_follow; }
    int32_t getEmitterX() const { return m_emitterX; }
    int32_t getEmitterY() const { return m_emitterY; }
    const Particle* getParticles() const { return m_particles; }
    TSc2DImage* getParticleImage() const { return m_particleImage; }
    CreditsScroller* getScroller() const { return m_scroller; }
    TScFastRandom& getRandom() { return m_random; }

private:
    CreditsScreen(TScGraphicsDevice* device, TSeGraph* graph, ResourceStack* resources)
        : MenuScreen(device, graph), m_resources(resources) {}
    // Shifts the released key into the history and switches the effect a sequence asks for.
    void rememberKey(int32_t code);
    // (next & 4095) / 4096 in 16.16.
    int32_t unitRandom() { return static_cast<int32_t>((m_random.next() & 4095) << 4); }

    ResourceStack* m_resources;
    CreditsScroller* m_scroller = nullptr;
    TSc2DImage* m_background = nullptr;
    TSc2DImage* m_particleImage = nullptr;
    Particle* m_particles = nullptr;
    TScFastRandom m_random{0};
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_emitterX = 0;
    int32_t m_emitterY = 0;
    bool m_follow = false;
    int32_t m_effect = EFFECT_OFF;
    uint32_t m_nextStepTime = 0;
    int32_t m_keys[kHistory] = {};
};
