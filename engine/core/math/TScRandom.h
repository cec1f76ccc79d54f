#pragma once
// Deterministic 32-bit generators. TScRandom is the long-period shift-register generator that the
// game and the content cipher draw from; the same seed gives the same sequence everywhere, which
// the cipher relies on to read content written on another machine. TScFastRandom is the two-word
// generator for cheap per-frame noise. The creator owns a TScRandom: destroy(), then delete.

#include <cstdint>

class TScRandom {
public:
    static constexpr int32_t kStateWords = 351;

    // New generator seeded with `seed`; null when the object or its state cannot be allocated.
    static TScRandom* create(uint32_t seed);
    // The same, seeded from the engine clock.
    static TScRandom* createFromClock();

    // Refills the whole state; the next output follows a full regeneration.
    void seed(uint32_t seed);
    uint32_t next();
    // Frees the state; the caller deletes the object afterwards.
    void destroy();

    ~TScRandom() { destroy(); }

private:
    TScRandom() = default;
    TScRandom(const TScRandom&) = delete;
    TScRandom& operator=(const TScRandom&) = delete;

    void regenerate();

    uint32_t* state = nullptr;
    int32_t position = kStateWords;
};

class TScFastRandom {
public:
    // Seeded from the engine clock.
    TScFastRandom();
    explicit TScFastRandom(uint32_t seed) { this->seed(seed); }

    void seed(uint32_t a);
    uint32_t next();

private:
    uint32_t s0 = 0;
    uint32_t s1 = 0;
};

// The clock that seeds generators created "from the clock": milliseconds as uint32. Defaults to
// the monotonic system clock; the engine points it at its own tick so a deterministic run repeats.
using TScTickSource = uint32_t (*)();
void tscSetRandomTickSource(TScTickSource source);
uint32_t tscRandomTick();
