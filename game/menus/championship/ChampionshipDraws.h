#pragma once
// The championship screens' random picks of a track or an opponent: random indices (the game's
// one generator, modulo the count) are drawn until one qualifies. Content where nothing or
// almost nothing qualifies must not hang the game, so the draws are bounded: after kMostDraws
// misses the first qualifying index in order is taken, and with none the caller hears -1.

#include <cstdint>

#include "game/app/GameData.h"

constexpr int32_t kMostDraws = 64;

template <class Qualifies>
int32_t boundedDraw(GameData* data, int32_t count, Qualifies qualifies) {
    if (!data || count < 1)
        return -1;
    for (int32_t draw = 0; draw < kMostDraws; ++draw) {
        const int32_t index = static_cast<int32_t>(data->random() % static_cast<uint32_t>(count));
        if (qualifies(index))
            return index;
    }
    for (int32_t index = 0; index < count; ++index) {
        if (qualifies(index))
            return index;
    }
    return -1;
}
