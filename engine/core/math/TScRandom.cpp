/*
 * Generates two repeatable number streams and supplies the tick that can seed them. TScRandom
 * expands a seed into a block of words, renews the block in place once it is used up, and
 * scrambles a word on its way out. TScFastRandom keeps just two words and steps them on every
 * call. The tick source is one global pointer, so it has to be replaced before clock-seeded
 * generators are made.
 */
#include "engine/core/math/TScRandom.h"

#include <ctime>
#include <new>

namespace {

uint32_t monotonicTick() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Keeps the low 32 bits, so the tick wraps after about 49.7 days.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

TScTickSource g_tickSource = monotonicTick;

uint32_t rotateRight(uint32_t v, uint32_t n) {
    n &= 31u;
    // A count of 0 is handled apart because shifting a 32-bit value by 32 is undefined.
    return n == 0 ? v : (v >> n) | (v << (32u - n));
}

}  // namespace

void tscSetRandomTickSource(TScTickSource source) {
    // Null restores the default, so tscRandomTick can call the pointer unchecked.
    g_tickSource = source ? source : monotonicTick;
}

uint32_t tscRandomTick() {
    return g_tickSource();
}

TScRandom* TScRandom::create(uint32_t seed) {
    TScRandom* r = new (std::nothrow) TScRandom();
    if (!r)
        return nullptr;
    r->state = new (std::nothrow) uint32_t[kStateWords];
    if (!r->state) {
        delete r;
        return nullptr;
    }
    r->seed(seed);
    return r;
}

TScRandom* TScRandom::createFromClock() {
    return create(tscRandomTick());
}

void TScRandom::seed(uint32_t x) {
    if (!state)
        return;
    for (int32_t i = 0; i < kStateWords; ++i) {
        x = x * 29943829u - 1u;
        state[i] = x;
    }
    position = kStateWords;
}

void TScRandom::regenerate() {
    // The two masks overlap in bits 13-18 on purpose: enciphered content depends on this exact stream.
    for (int32_t i = 0; i < kStateWords; ++i) {
        const uint32_t y = (state[i] & 0xFFFFE000u) | (state[(i + 1) % kStateWords] & 0x7FFFFu);
        // Ascending order is part of the stream: from i = 176 on, index (i + 175) % 351 reads
        // words already renewed in this pass.
        state[i] = state[(i + 175) % kStateWords] ^ (y >> 1) ^ ((y & 1u) ? 0xEABD75F5u : 0u);
    }
    position = 0;
}

uint32_t TScRandom::next() {
    if (!state)
        return 0;
    if (position >= kStateWords)
        regenerate();
    uint32_t y = state[position++];
    // Scrambles only the copy; a state word of 1 comes out as 0x4080A1.
    y ^= y >> 11;
    y ^= (y & 0xCABCA5u) << 7;
    y ^= (y & ~0x54u) << 15;
    y ^= y >> 17;
    return y;
}

void TScRandom::destroy() {
    delete[] state;
    state = nullptr;
}

TScFastRandom::TScFastRandom() {
    seed(tscRandomTick());
}

void TScFastRandom::seed(uint32_t a) {
    s1 = rotateRight(a ^ 0x14951C57u, a & 31u);
    s0 = rotateRight(a ^ 0x6C691B25u, (a >> 5) & 31u);
}

uint32_t TScFastRandom::next() {
    // Arithmetic shift of the signed word plus a left shift: for negative s0 this is not a rotation.
    const uint32_t high = (s0 & 0x80000000u) ? ~(~s0 >> 13) : (s0 >> 13);
    // For s0 = 0x80000000 this is 0xFFFC0000, where a rotation would give 0x00040000.
    const uint32_t t = high + (s0 << 19);
    // Must follow t, which needs the old s0, and precede the change to s1.
    s0 = s1 ^ 0x51549515u;
    s1 ^= t;
    return s0;
}
