#include "engine/core/math/TScVector.h"

TScFixed TScVector3::prescale() {
    const uint32_t m = tscMagnitude32(x.raw()) | tscMagnitude32(y.raw()) | tscMagnitude32(z.raw());
    const int h = tscHighestBit32(m);
    if (m < static_cast<uint32_t>(TSC_FIXED_ONE)) {
        const int k = 16 - h;
        x.setRaw(tscShl32(x.raw(), k));
        y.setRaw(tscShl32(y.raw(), k));
        z.setRaw(tscShl32(z.raw(), k));
        // 2^32 for k = 16 keeps none of its bits.
        return TScFixed::fromRaw(tscShl32(TSC_FIXED_ONE, k));
    }
    int k = h - 16;
    const int shift = k >= 32 ? 31 : k;
    x.setRaw(x.raw() >> shift);
    y.setRaw(y.raw() >> shift);
    z.setRaw(z.raw() >> shift);
    return TScFixed::fromRaw(k >= 32 ? 0 : TSC_FIXED_ONE >> k);
}

void TScVector3::normalize() {
    prescale();
    TScVector3 e = *this;
    TScVector3 s = *this;
    const TScFixed one = TScFixed::fromRaw(TSC_FIXED_ONE);
    for (int i = 0; i < 16; ++i) {
        const TScFixed l = e.lengthSquared();
        s.set(TScFixed::fromRaw(s.x.raw() >> 1), TScFixed::fromRaw(s.y.raw() >> 1),
              TScFixed::fromRaw(s.z.raw() >> 1));
        if (l > one) {
            e -= s;
        } else if (l < one) {
            e += s;
        } else {
            break;
        }
    }
    *this = e;
}
