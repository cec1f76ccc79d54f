#pragma once
// Where every random decision of the game draws from: the application holds one generator and
// hands it to GameData, so a run repeats from its seed and tests can script the draws.

#include <cstdint>

class TScRandom;

class GameRandom {
public:
    virtual ~GameRandom() = default;
    virtual uint32_t next() = 0;
};

// The game's generator: a TScRandom, owned.
class SeededGameRandom : public GameRandom {
public:
    // Null when out of memory.
    static SeededGameRandom* create(uint32_t seed);
    ~SeededGameRandom() override;

    uint32_t next() override;

private:
    explicit SeededGameRandom(TScRandom* random) : m_random(random) {}
    SeededGameRandom(const SeededGameRandom&) = delete;
    SeededGameRandom& operator=(const SeededGameRandom&) = delete;

    TScRandom* m_random;
};
