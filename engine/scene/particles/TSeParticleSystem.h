#pragma once
// A fixed-point particle emitter: a pool of particles born at a rate, living for a time, moving
// under velocity, acceleration and drag, bouncing off or dying at box bounds, spinning, and
// changing size, transparency and texture over their life; nearly every parameter can be varied by
// a modulator (a wave, value noise or a random value). A definition file of fixed layout describes
// it. The particle-system drawable owns it, steps it with the scene time and queues its particles
// as camera-facing quads. Textures are owned unless flagged as shared (the resource manager's).
//
// Times are 16.16 milliseconds and wrap every 65.5 s by design: differences are taken in wrapping
// 32-bit arithmetic.

#include <cstdint>

class TScFile;
class TScTexture;
class TSeRenderQueue;

// A value for a time: off, sine, cosine, triangle, shifted triangle or value noise; a period of 0
// makes any type but off random.
struct TSeParticleModulator {
    enum Type : int32_t { OFF = 0, SINE = 1, COSINE = 2, TRIANGLE = 3, SHIFTED_TRIANGLE = 4, NOISE = 5 };
    int32_t type;
    int32_t amplitude;  // 16.16
    int32_t period;     // 16.16; one cycle lasts 1024 x period ms
};

// The fixed part of a definition file, in file order. Values marked 16.16 are raw words.
struct TSeParticleDefinition {
    // Bits 0-2: the negative x, y, z bounds bounce (else particles die there); bits 3-5: the
    // positive ones; bit 6: catch-up stepping.
    int32_t flags;
    int32_t initialVelocity[3];  // 16.16 units per 100 ms
    TSeParticleModulator velocityModulator[3];
    int32_t velocityRetention[3];  // 16.16; 1.0 = no drag
    int32_t acceleration[3];       // 16.16
    TSeParticleModulator accelerationModulator[3];
    int32_t emissionRate;  // 16.16 particles per second
    int32_t lifetime;      // ms
    TSeParticleModulator lifetimeModulator;
    int32_t emissionLimit;           // particles in total; 0 = no limit
    int32_t poolSize;                // live particles at most
    int32_t particleSize;            // 16.16; scales the whole emitter
    int32_t timeScale;               // 16.16
    int32_t updateFrequency;         // 16.16 updates per second; 0 = every step
    int32_t blendMode;               // 0-4, applied by the render queue
    int32_t alphaBirth, alphaDeath;  // 16.16 in 0..255
    TSeParticleModulator alphaModulator;
    int32_t sizeBirth, sizeDeath;  // 16.16 factors
    TSeParticleModulator sizeModulator;
    int32_t angularVelocity;  // 16.16 radians per 100 ms
    TSeParticleModulator angularVelocityModulator;
    TSeParticleModulator initialAngleModulator;
    TSeParticleModulator textureModulator;
    int32_t emissionExtents[3];  // 16.16; 0 = no spread
    int32_t bounds[3];           // 16.16 half-widths; 0 = no bound
    int32_t preWarmUpdates;
};

struct TSeParticle {
    int32_t position[3];  // 16.16, emitter space before the particle size
    int32_t velocity[3];  // 16.16 per 100 ms
    int32_t angle;
    int32_t angularVelocity;
    int32_t age;  // 16.16 ms; -1.0 marks a free entry
    int32_t lifetime;
    int32_t phase;  // 0..32767 ms offset of the motion modulators
};

class TSeParticleSystem {
public:
    enum Flag : int32_t { FLAG_CATCH_UP = 0x40 };
    static constexpr int32_t kFixedPartSize = 268;
    // Refused pool sizes and pre-warm counts beyond these keep a definition from tying up memory
    // or time.
    static constexpr int32_t kMaxPoolSize = 16384;
    static constexpr int32_t kMaxPreWarmUpdates = 1000;
    static constexpr int32_t kMaxNameLength = 255;
    static constexpr int32_t kMaxNames = 256;
    static constexpr uint32_t kSeed = 0xF00BA517u;

    // No particles, textures or names; size factor 1.0; the generator seeded with kSeed.
    TSeParticleSystem();
    // Releases owned textures.
    ~TSeParticleSystem();
    TSeParticleSystem(const TSeParticleSystem&) = delete;
    TSeParticleSystem& operator=(const TSeParticleSystem&) = delete;

    // Reads a definition from the stream's position to its end, then sizes the pool and restarts.
    // False, with nothing changed, for a null stream, a definition shorter than its fixed part, a
    // pool size or pre-warm count out of range, or texture names beyond the limits (255 characters,
    // 256 names). Textures held before are dropped (released when owned).
    bool load(TScFile* stream);
    // load from a data file; false, unchanged, when it cannot be opened.
    bool loadFile(const char* path, int32_t source = 0);
    // Writes the definition (names each followed by '|', then "||"); false when a write fails.
    bool save(TScFile* stream) const;
    bool save(const char* path, int32_t source = 0) const;
    // Loads one owned texture per name from `folder` + name (the name alone without a folder),
    // through the data root and the libraries; a name that is absolute or has ".." components, or
    // an image that cannot be loaded, leaves a null entry. True when every texture loaded.
    bool loadTextures(const char* folder);
    // Takes textures the resource manager owns, in name order; false when out of memory.
    bool setSharedTextures(TScTexture* const* textures, int32_t count);

    // Replaces the pool by n free entries and restarts; false (unchanged) for n out of range.
    bool setMaxParticles(int32_t n);
    // Frees every particle, resets the timing and runs the pre-warm updates.
    void restart();
    // Advances to the scene time `now` (16.16 ms), honouring the update frequency.
    void step(int32_t now);
    // One simulation update of dt (16.16 ms).
    void update(int32_t dt);
    // Queues every live particle as a camera-facing quad.
    void render(TSeRenderQueue* queue);

    void spawn(TSeParticle& particle);
    int32_t evaluateModulator(const TSeParticleModulator& modulator, int32_t t);
    int32_t nextRandom();
    static int32_t noise(int32_t n);
    void seed(uint32_t s);
    static bool readModulator(const uint8_t* data, TSeParticleModulator& out);
    static bool writeModulator(TScFile* stream, const TSeParticleModulator& modulator);

    const TSeParticleDefinition& getDefinition() const { return m_def; }
    // Takes the fields as they are (no restart; setMaxParticles sizes the pool).
    void setDefinition(const TSeParticleDefinition& definition) { m_def = definition; }
    int32_t getBlendMode() const { return m_def.blendMode; }
    int32_t getParticleSize() const { return m_def.particleSize; }
    void setParticleSize(int32_t size) { m_def.particleSize = size; }
    // Set by the drawable before every render: 1 / the camera zoom.
    void setSizeFactor(int32_t factor) { m_sizeFactor = factor; }
    int32_t getNameCount() const { return m_nameCount; }
    const char* getName(int32_t i) const { return m_names[i]; }
    // Replaces the names by copies; false (unchanged) beyond the limits or out of memory.
    bool setNames(const char* const* names, int32_t count);
    int32_t getTextureCount() const { return m_textureCount; }
    TScTexture* getTexture(int32_t i) const { return m_textures[i]; }
    bool hasSharedTextures() const { return m_sharedTextures != 0; }

    int32_t getPoolSize() const { return m_poolSize; }
    const TSeParticle& getParticle(int32_t i) const { return m_pool[i]; }
    TSeParticle& getParticle(int32_t i) { return m_pool[i]; }
    int32_t getLiveCount() const;
    int32_t getSystemTime() const { return m_systemTime; }
    void setSystemTime(int32_t t) { m_systemTime = t; }
    int32_t getLastStepTime() const { return m_lastStepTime; }
    int32_t getEmittedCount() const { return m_emitted; }
    int32_t getAccumulator() const { return m_accumulator; }
    int32_t getStartTime() const { return m_startTime; }

private:
    // Textures go (released when owned); names stay.
    void dropTextures();
    void freeNames();
    // 16.16 ms between updates for the update frequency (0 gives one 40 ms step).
    int32_t updateInterval() const;
    void move(TSeParticle& p, int32_t h);

    TSeParticleDefinition m_def;
    int32_t m_sizeFactor;
    char** m_names = nullptr;
    int32_t m_nameCount = 0;
    TSeParticle* m_pool = nullptr;
    int32_t m_poolSize = 0;
    int32_t m_textureCount = 0;
    TScTexture** m_textures = nullptr;
    int32_t m_startTime = 0;
    int32_t m_lastStepTime = 0;
    int32_t m_systemTime = 0;
    int32_t m_emitted = 0;
    int32_t m_accumulator = 0;
    uint32_t m_s1 = 0;
    uint32_t m_s2 = 0;
    int32_t m_sharedTextures = 0;
};
