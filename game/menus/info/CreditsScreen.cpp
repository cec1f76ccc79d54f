/*
 * Shows the rolling credits and runs a hidden particle effect on top of them. enter builds the
 * scroller's text, the picture and the particles, update moves the particles in fixed time steps,
 * paint draws everything, and leave frees it again. The input handlers steer the effect through
 * m_effect, m_follow and the emitter position. A particle takes these up only when it restarts, so
 * a change spreads through the set over time instead of showing at once.
 */
#include "game/menus/info/CreditsScreen.h"

#include <new>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScMath.h"
#include "engine/core/math/TScVector.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ResourceStack.h"
#include "game/menus/common/MenuWidgets.h"
#include "game/menus/info/CreditsScroller.h"

namespace {

// Position and pivot, blend mode and opacity: what the particle is drawn with.
constexpr uint32_t kParticleImageFlags = 7177;
// Lives are counted in steps of 20 ms: 100 steps are 2 seconds, and the 12 of the pattern are 240
// ms, so its particles stay close to their cells.
constexpr int32_t kEmitLife = 100;
constexpr int32_t kPatternLife = 12;
// The pattern: five rows of sixteen cells, bit c of a row is column c.
constexpr uint16_t kPattern[] = {0x0630, 0x494A, 0xFFFF, 0x494A, 0x694B};
constexpr int32_t kPatternRows = 5;
constexpr int32_t kPatternColumns = 16;
// The pattern's cell size is the screen width over this.
constexpr int32_t kPatternScale = 36;

const int32_t kFirstSequence[] = {TSC_KEY_UP, TSC_KEY_UP, TSC_KEY_DOWN, TSC_KEY_LEFT};
const int32_t kSecondSequence[] = {TSC_KEY_DOWN, TSC_KEY_UP,    TSC_KEY_UP, TSC_KEY_DOWN,
                                   TSC_KEY_LEFT, TSC_KEY_RIGHT, TSC_KEY_UP, TSC_KEY_UP};

uint32_t now() {
    return static_cast<uint32_t>(TScCore::getTick());
}

// The grey level of the particle picture at pixel (x, y), in 16.16 arithmetic.
uint32_t particleGrey(int32_t x, int32_t y) {
    // Measures from the pixel's centre: columns 15 and 16 lie at 0.5 and -0.5, which puts the
    // middle of the disc between them and keeps the picture symmetric.
    const TScFixed half = TScFixed::fromRaw(TSC_FIXED_HALF);
    const TScFixed dx = TScFixed::fromInt(16 - x) - half;
    const TScFixed dy = TScFixed::fromInt(16 - y) - half;
    const TScFixed radius = TScFixed::fromRaw(15 * TSC_FIXED_ONE + TSC_FIXED_HALF);
    const TScFixed d = TScMath::sqrt(dx * dx + dy * dy) / radius;
    if (d > TScFixed::fromInt(1))
        return 0;
    const TScFixed rest = TScFixed::fromInt(1) - d;
    // Halfway out, d = 0.5 gives 0.125 * 255, about 31. The four middle pixels have d of about
    // 0.046 and reach about 221.
    const int32_t level = (rest * rest * rest * 255).toInt();
    return static_cast<uint32_t>(level < 0 ? 0 : level > 255 ? 255 : level);
}

}  // namespace

CreditsScreen* CreditsScreen::create(TScGraphicsDevice* device, TSeGraph* graph, ResourceStack* resources) {
    CreditsScreen* screen = new (std::nothrow) CreditsScreen(device, graph, resources);
    if (!screen)
        return nullptr;
    if (!screen->init(device)) {
        delete screen;
        return nullptr;
    }
    screen->m_width = screen->getRoot()->getWidth();
    screen->m_height = screen->getRoot()->getHeight();
    screen->m_emitterX = screen->m_width / 2;
    screen->m_emitterY = screen->m_height / 2;
    screen->m_scroller = new (std::nothrow) CreditsScroller(resources);
    if (!screen->m_scroller) {
        // The destructor copes with a half-built screen, because the pointers it deletes start out
        // null.
        delete screen;
        return nullptr;
    }
    return screen;
}

CreditsScreen::~CreditsScreen() {
    // leave sets the particles and the image to null, so deleting them again here does nothing; it
    // matters for a screen destroyed without leave.
    delete[] m_particles;
    delete m_particleImage;
    delete m_scroller;
}

void CreditsScreen::enter() {
    MenuScreen::enter();
    m_background =
        m_resources ? m_resources->getImage("menu.default.background", ContentPack::kImageFlags) : nullptr;
    m_width = getRoot()->getWidth();
    m_height = getRoot()->getHeight();
    m_scroller->init(m_width, m_height);
    // Frees the picture of an earlier enter that had no leave after it; the particles below are
    // treated the same way.
    delete m_particleImage;
    m_particleImage = createParticleImage();
    // Seeded before the particles below draw their first random numbers.
    m_random.seed(now());
    delete[] m_particles;
    m_particles = new (std::nothrow) Particle[kParticles];
    m_emitterX = m_width / 2;
    m_emitterY = m_height / 2;
    if (m_particles) {
        for (int32_t i = 0; i < kParticles; ++i) {
            restartParticle(m_particles[i], EFFECT_OFF, kGravity);
            // Random lives from 0 to 99 spread the restarts over two seconds; with equal lives all
            // particles would burst out together. Until its first restart under an effect each one
            // stays invisible.
            m_particles[i].life = static_cast<int32_t>(m_random.next() % kEmitLife);
        }
    }
    m_effect = EFFECT_OFF;
    m_follow = false;
    m_nextStepTime = now();
    // Keys released on an earlier visit must not complete a sequence on this one.
    for (int32_t& key : m_keys) key = 0;
}

void CreditsScreen::leave() {
    delete[] m_particles;
    // With null pointers, update and paint pass over the particles until the next enter.
    m_particles = nullptr;
    delete m_particleImage;
    m_particleImage = nullptr;
    m_scroller->release();
    m_background = nullptr;
    MenuScreen::leave();
}

void CreditsScreen::update() {
    if (m_effect == EFFECT_OFF || !m_particles)
        return;
    const uint32_t time = now();
    // Unsigned differences: the clock wraps.
    while (static_cast<int32_t>(m_nextStepTime - time) < 0) {
        stepParticles();
        // Adding the step, rather than taking the current time, keeps the remainder: 50 ms behind
        // runs three steps and leaves the next due in 10 ms.
        m_nextStepTime += kStepMs;
    }
}

void CreditsScreen::paint() {
    TSc2DImageManager* images = tscGetImageManager();
    if (images)
        images->begin2D();
    if (m_background)
        m_background->drawAt(TScFixed::fromInt(0), TScFixed::fromInt(0));
    m_scroller->paint();
    if (m_effect != EFFECT_OFF && m_particles && m_particleImage) {
        // Additive blending lets overlapping particles brighten each other, and the black corners
        // of the square picture add nothing.
        m_particleImage->setBlendMode(BLEND_ADD);
        for (int32_t i = 0; i < kParticles; ++i) {
            const Particle& p = m_particles[i];
            if (!p.visible)
                continue;
            const TScFixed vx = TScFixed::fromRaw(p.vx);
            const TScFixed vy = TScFixed::fromRaw(p.vy);
            // Faster particles are drawn further up and left: half of 32 less the speed, at
            // least 2 pixels, in whole even steps.
            const int16_t speed = static_cast<int16_t>(TScMath::sqrtFast(vx * vx + vy * vy).raw() >> 15);
            // The shift by 15 leaves twice the speed in pixels: 3 pixels a step give 6, a reach of
            // 26 and an offset of 13. A particle at rest gets 16, which centres the 32-pixel
            // picture on it.
            const int32_t reach = 32 - speed;
            const int32_t offset = ((reach < 4 ? 4 : reach) & ~1) / 2;
            m_particleImage->drawAt(TScFixed::fromRaw(p.x) - TScFixed::fromInt(offset),
                                    TScFixed::fromRaw(p.y) - TScFixed::fromInt(offset));
        }
    }
    if (images)
        images->end2D();
}

bool CreditsScreen::onPointerDown(int32_t x, int32_t y) {
    const int32_t middle = m_height / 2;
    // From off, the spot starts effect 1; after that m_effect % 3 + 1 runs through 2, 3 and back
    // to 1. Tapping therefore never switches the effect off; enter does.
    if (x >= m_width - kSpotWidth && y >= middle - kSpotReach && y <= middle + kSpotReach)
        m_effect = m_effect == EFFECT_OFF ? EFFECT_FOLLOW : m_effect % EFFECT_PATTERN + 1;
    // Also true for the tap that has just switched the effect on, so the fountain begins under the
    // stylus.
    if (m_effect != EFFECT_OFF) {
        m_emitterX = x;
        m_emitterY = y;
        m_follow = true;
    }
    return true;
}

bool CreditsScreen::onPointerMove(int32_t x, int32_t y) {
    // Followed even while no effect runs, because a key sequence may start the fountain later and
    // it then rises from this point.
    m_emitterX = x;
    m_emitterY = y;
    return true;
}

bool CreditsScreen::onPointerUp(int32_t, int32_t) {
    // The release of the tap that started an effect finds it running and so does not leave the
    // screen.
    if (m_effect == EFFECT_OFF)
        requestMenuState(*this, getNextState());
    else if (m_effect == EFFECT_FOLLOW)
        m_follow = false;
    return true;
}

bool CreditsScreen::onControlKeyDown(int32_t code) {
    // These keys leave even while an effect runs, unlike a tap.
    if (code == static_cast<int32_t>(TSC_KEY_A) || code == static_cast<int32_t>(TSC_KEY_START))
        requestMenuState(*this, getNextState());
    return true;
}

bool CreditsScreen::onControlKeyUp(int32_t code) {
    rememberKey(code);
    return true;
}

void CreditsScreen::rememberKey(int32_t code) {
    // Entry 0 is the oldest key and the last entry the newest.
    for (int32_t i = 1; i < kHistory; ++i) m_keys[i - 1] = m_keys[i];
    m_keys[kHistory - 1] = code;
    bool first = true;
    // Compared with the four oldest of the eight entries, so the sequence takes effect once four
    // more keys have been released after it.
    for (int32_t i = 0; i < 4; ++i) first = first && m_keys[i] == kFirstSequence[i];
    bool second = true;
    for (int32_t i = 0; i < kHistory; ++i) second = second && m_keys[i] == kSecondSequence[i];
    // The first sequence also works from off; the second counts only while an effect is running.
    if (first)
        m_effect = EFFECT_FOUNTAIN;
    else if (second && m_effect != EFFECT_OFF)
        m_effect = EFFECT_PATTERN;
}

TSc2DImage* CreditsScreen::createParticleImage() {
    TSc2DImageManager* images = tscGetImageManager();
    TScSurface* surface = images ? TScSurface::create(kParticleSize, kParticleSize, 0) : nullptr;
    if (!surface)
        return nullptr;
    void* pixels = nullptr;
    const int32_t pitch = surface->lock(&pixels, PF_XRGB8888, 0);
    if (pitch == 0 || !pixels) {
        delete surface;
        return nullptr;
    }
    for (int32_t y = 0; y < kParticleSize; ++y) {
        // The pitch is in bytes and may be more than 32 * 4, so rows are stepped as bytes before
        // the cast.
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + int64_t(y) * pitch);
        for (int32_t x = 0; x < kParticleSize; ++x) {
            const uint32_t grey = particleGrey(x, y);
            row[x] = grey << 16 | grey << 8 | grey;
        }
    }
    surface->unlock();
    TSc2DImage* image = images->createImage(surface, kParticleImageFlags);
    if (!image) {
        // The surface is deleted here only when no image was made from it; after success it must
        // not be.
        delete surface;
        return nullptr;
    }
    // With the pivot at the top left corner, the offset paint subtracts is the whole shift of the
    // picture.
    image->setPivot(TScVector2(TScFixed::fromInt(0), TScFixed::fromInt(0)));
    return image;
}

void CreditsScreen::restartParticle(Particle& particle, int32_t effect, int32_t gravity) {
    if (effect == EFFECT_PATTERN) {
        int32_t column = 0;
        int32_t row = 0;
        // Draws again until the cell is set in the pattern, so particles start on set cells only.
        // Columns 16 to 31 are rejected before the row is shifted.
        do {
            column = static_cast<int32_t>(m_random.next() & 31);
            row = static_cast<int32_t>(m_random.next() % kPatternRows);
        } while (column >= kPatternColumns || !(kPattern[row] >> column & 1));
        const int32_t cell = m_width / kPatternScale;
        // Column 0 is the rightmost: on a screen 320 wide a cell is 8, column 0 lies at 288 and
        // column 15 at 168. At height 240 the rows run from 140 to 172.
        particle.x = TScFixed::fromInt((16 - column) * cell + m_width / 2).raw();
        particle.y = TScFixed::fromInt(row * cell + 2 * m_height / 3 - cell * 5 / 2).raw();
        particle.vx = 2 * unitRandom() - TSC_FIXED_ONE;
        particle.vy = -unitRandom();
        particle.vyIncrement = gravity / 4;
        particle.life = kPatternLife;
        particle.visible = true;
        return;
    }
    particle.x = TScFixed::fromInt(m_emitterX).raw();
    particle.y = TScFixed::fromInt(m_emitterY).raw();
    // Sideways from -2 to just under 2 pixels a step, upwards by less than 5. With kGravity the
    // fastest climb for about 25 steps and nearly 65 pixels.
    particle.vx = 4 * unitRandom() - 2 * TSC_FIXED_ONE;
    particle.vy = -5 * unitRandom();
    particle.vyIncrement = gravity;
    particle.life = kEmitLife;
    particle.visible = effect != EFFECT_OFF;
}

void CreditsScreen::stepParticles() {
    if (!m_particles)
        return;
    const int32_t bottom = TScFixed::fromInt(m_height).raw();
    for (int32_t i = 0; i < kParticles; ++i) {
        Particle& p = m_particles[i];
        // A particle that has left the bottom restarts early instead of living on unseen. The
        // restarted one still makes its move below.
        if (p.life < 1 || p.y >= bottom) {
            restartParticle(p, m_effect, kGravity);
            // With the stylus up, new particles run on unseen while those in flight finish their
            // course, so the fountain dies away and returns softly.
            if (m_effect == EFFECT_FOLLOW)
                p.visible = m_follow;
        }
        p.x = tscAdd32(p.x, p.vx);
        p.y = tscAdd32(p.y, p.vy);
        p.vy = tscAdd32(p.vy, p.vyIncrement);
        p.life -= 1;
    }
}
