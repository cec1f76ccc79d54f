#include "game/menus/common/MenuPicker.h"

int32_t stepPicker(int32_t count, int32_t position, int32_t step) {
    if (count < 1)
        return -1;
    // 64-bit and a second modulo: a position or step from anywhere still lands inside the list.
    const int64_t n = count;
    const int64_t stepped = (n + position + step) % n;
    return static_cast<int32_t>(stepped < 0 ? stepped + n : stepped);
}
