#include "engine/core/math/TScVector.h"

namespace {

// Both vector sizes normalize through these two routines over their component words, so the 2D
// and 3D results agree bit for bit (a 2D vector gives what the 3D one gives with z = 0).

template <int N>
TScFixed prescaleComponents(TScFixed* const (&c)[N]) {
    uint32_t m = 0;
    for (TScFixed* v : c) {
        m |= tscMagnitude32(v->raw());
    }
    const int h = tscHighestBit32(m);
    if (m < static_cast<uint32_t>(TSC_FIXED_ONE)) {
        const int k = 16 - h;
        for (TScFixed* v : c) {
            v->setRaw(tscShl32(v->raw(), k));
        }
        // 2^32 for k = 16 keeps none of its bits.
        return TScFixed::fromRaw(tscShl32(TSC_FIXED_ONE, k));
    }
    const int k = h - 16;
    for (TScFixed* v : c) {
        v->setRaw(v->raw() >> k);
    }
    return TScFixed::fromRaw(TSC_FIXED_ONE >> k);
}

// Bisection on the scale: the step starts at the prescaled vector and halves every round.
template <int N>
void normalizeComponents(TScFixed* const (&c)[N]) {
    prescaleComponents(c);
    TScFixed e[N];
    TScFixed s[N];
    for (int i = 0; i < N; ++i) {
        e[i] = s[i] = *c[i];
    }
    const TScFixed one = TScFixed::fromRaw(TSC_FIXED_ONE);
    for (int round = 0; round < 16; ++round) {
        TScFixed l = e[0] * e[0];
        for (int i = 1; i < N; ++i) {
            l += e[i] * e[i];
        }
        if (l == one) {
            break;
        }
        for (int i = 0; i < N; ++i) {
            s[i] = TScFixed::fromRaw(s[i].raw() >> 1);
            e[i] = l > one ? e[i] - s[i] : e[i] + s[i];
        }
    }
    for (int i = 0; i < N; ++i) {
        *c[i] = e[i];
    }
}

}  // namespace

TScFixed TScVector2::prescale() {
    TScFixed* const c[] = {&x, &y};
    return prescaleComponents(c);
}

void TScVector2::normalize() {
    TScFixed* const c[] = {&x, &y};
    normalizeComponents(c);
}

TScFixed TScVector3::prescale() {
    TScFixed* const c[] = {&x, &y, &z};
    return prescaleComponents(c);
}

void TScVector3::normalize() {
    TScFixed* const c[] = {&x, &y, &z};
    normalizeComponents(c);
}
