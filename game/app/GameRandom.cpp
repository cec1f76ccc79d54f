/*
 * Adapts a seeded TScRandom to the GameRandom interface; the wrapper deletes it, and create frees
 * it itself when the wrapper cannot be allocated.
 */
#include "game/app/GameRandom.h"

#include <new>

#include "engine/core/math/TScRandom.h"

SeededGameRandom* SeededGameRandom::create(uint32_t seed) {
    TScRandom* random = TScRandom::create(seed);
    if (!random)
        return nullptr;
    SeededGameRandom* made = new (std::nothrow) SeededGameRandom(random);
    if (!made)
        delete random;
    return made;
}

SeededGameRandom::~SeededGameRandom() {
    delete m_random;
}

uint32_t SeededGameRandom::next() {
    return m_random->next();
}
