#include "engine/core/math/TScVector.h"

#include <cstddef>
#include <utility>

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

// Bisection on the scale: the step starts at the prescaled vector and halves every round. The
// add-or-subtract choice is made with a mask, not a branch (it flips unpredictably), and each round
// is a fold over the components so that they stay in registers.
template <size_t... I>
void bisect(int32_t (&e)[sizeof...(I)], int32_t (&s)[sizeof...(I)], std::index_sequence<I...>) {
    for (int round = 0; round < 16; ++round) {
        int32_t l = 0;
        ((l = tscAdd32(l, tscFixedMulQ16(e[I], e[I]))), ...);
        if (l == TSC_FIXED_ONE) {
            return;
        }
        const uint32_t subtract = l > TSC_FIXED_ONE ? ~0u : 0u;
        ((s[I] >>= 1, e[I] = static_cast<int32_t>(static_cast<uint32_t>(e[I]) +
                                                  ((static_cast<uint32_t>(s[I]) ^ subtract) - subtract))),
         ...);
    }
}

template <int N>
void normalizeComponents(TScFixed* const (&c)[N]) {
    prescaleComponents(c);
    int32_t e[N];
    int32_t s[N];
    for (int i = 0; i < N; ++i) {
        e[i] = s[i] = c[i]->raw();
    }
    bisect(e, s, std::make_index_sequence<N>());
    for (int i = 0; i < N; ++i) {
        c[i]->setRaw(e[i]);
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
