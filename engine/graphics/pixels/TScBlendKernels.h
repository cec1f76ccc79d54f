#pragma once
// Per-pixel blend arithmetic, inline so that block routines, spans and surface loops instantiate
// one loop per mode with no call per pixel. Integer only.
//
// 16-bit kernels work on PF_RGB555_16 pixels spread into one word (red 11-15, green 22-26,
// blue 0-4): the gaps let one multiply by a weight of at most 32 scale all channels at once.
// 32-bit kernels work on premultiplied ARGB sources over premultiplied or XRGB destinations.

#include <cstdint>

namespace TScBlend16 {

constexpr uint32_t kSpreadMask = 0x07C0F81Fu;
constexpr uint32_t kCarryBits = 1u << 5 | 1u << 16 | 1u << 27;

inline uint32_t spread(uint32_t p) {
    return (p & 0xF81Fu) | (p & 0x07C0u) << 16;
}
inline uint32_t fold(uint32_t w) {
    return (w >> 16 & 0x7C0u) | (w & 0xF81Fu);
}
// Turns each channel's carry bit into an all-ones channel.
inline uint32_t saturate(uint32_t w) {
    const uint32_t c = w & kCarryBits;
    return w | (c - (c >> 5));
}
inline uint32_t red(uint32_t p) {
    return p >> 11 & 31;
}
inline uint32_t green(uint32_t p) {
    return p >> 6 & 31;
}
inline uint32_t blue(uint32_t p) {
    return p & 31;
}
inline uint32_t pack(uint32_t r, uint32_t g, uint32_t b) {
    return r << 11 | g << 6 | b;
}

// floor((D (32 - c) + S c) / 32)
inline uint32_t alpha(uint32_t d, uint32_t s, uint32_t c) {
    return fold((spread(d) * (32 - c) + spread(s) * c) >> 5);
}
inline uint32_t half(uint32_t d, uint32_t s) {
    return fold((spread(d) + spread(s)) >> 1);
}
// floor((S + 1) D / 32)
inline uint32_t mul(uint32_t d, uint32_t s) {
    return pack(((red(s) + 1) * red(d)) >> 5, ((green(s) + 1) * green(d)) >> 5,
                ((blue(s) + 1) * blue(d)) >> 5);
}
inline uint32_t mulAlpha(uint32_t d, uint32_t s, uint32_t c) {
    return alpha(d, mul(d, s), c);
}
inline uint32_t add(uint32_t d, uint32_t s) {
    return fold(saturate(spread(d) + spread(s)));
}
// min(31, D + floor(S c / 32))
inline uint32_t addAlpha(uint32_t d, uint32_t s, uint32_t c) {
    return fold(saturate(spread(d) + ((spread(s) * c >> 5) & kSpreadMask)));
}
// floor(D (32 - S) / 32)
inline uint32_t inv(uint32_t d, uint32_t s) {
    return pack((red(d) * (32 - red(s))) >> 5, (green(d) * (32 - green(s))) >> 5,
                (blue(d) * (32 - blue(s))) >> 5);
}
// floor(D (1024 - c S) / 1024)
inline uint32_t invAlpha(uint32_t d, uint32_t s, uint32_t c) {
    return pack((red(d) * (1024 - c * red(s))) >> 10, (green(d) * (1024 - c * green(s))) >> 10,
                (blue(d) * (1024 - c * blue(s))) >> 10);
}

// Kernel types for loop templates: apply (destination, source, opacity 0-32).
struct Copy {
    static uint32_t apply(uint32_t, uint32_t s, uint32_t) { return s; }
};
struct Alpha {
    static uint32_t apply(uint32_t d, uint32_t s, uint32_t c) { return alpha(d, s, c); }
};
struct Half {
    static uint32_t apply(uint32_t d, uint32_t s, uint32_t) { return half(d, s); }
};
struct MulAlpha {
    static uint32_t apply(uint32_t d, uint32_t s, uint32_t c) { return mulAlpha(d, s, c); }
};
struct Mul {
    static uint32_t apply(uint32_t d, uint32_t s, uint32_t) { return mul(d, s); }
};
struct AddAlpha {
    static uint32_t apply(uint32_t d, uint32_t s, uint32_t c) { return addAlpha(d, s, c); }
};
struct Add {
    static uint32_t apply(uint32_t d, uint32_t s, uint32_t) { return add(d, s); }
};
struct InvAlpha {
    static uint32_t apply(uint32_t d, uint32_t s, uint32_t c) { return invAlpha(d, s, c); }
};
struct Inv {
    static uint32_t apply(uint32_t d, uint32_t s, uint32_t) { return inv(d, s); }
};
// Multiply scaled toward black by the opacity: floor(c (S + 1) D / 1024).
struct MulScaled {
    static uint32_t apply(uint32_t d, uint32_t s, uint32_t c) {
        return pack((c * (red(s) + 1) * red(d)) >> 10, (c * (green(s) + 1) * green(d)) >> 10,
                    (c * (blue(s) + 1) * blue(d)) >> 10);
    }
};

// Calls f.template operator()<Kernel>() for a mode 0-8 (others copy).
template <typename F>
inline auto dispatch(int32_t mode, F&& f) {
    switch (mode) {
        case 1:
            return f(Alpha{});
        case 2:
            return f(Half{});
        case 3:
            return f(MulAlpha{});
        case 4:
            return f(Mul{});
        case 5:
            return f(AddAlpha{});
        case 6:
            return f(Add{});
        case 7:
            return f(InvAlpha{});
        case 8:
            return f(Inv{});
        default:
            return f(Copy{});
    }
}

}  // namespace TScBlend16

namespace TScBlend32 {

// x y / 255 rounded to nearest, exact for 8-bit x and y.
inline uint32_t r255(uint32_t x, uint32_t y) {
    const uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}
// r255 on two 8-bit lanes held at bits 0-7 and 16-23.
inline uint32_t lanes(uint32_t v, uint32_t m) {
    const uint32_t t = v * m + 0x00800080u;
    return ((t + (t >> 8 & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}
// r255 of every byte of p with m.
inline uint32_t scale(uint32_t p, uint32_t m) {
    return lanes(p & 0x00FF00FFu, m) | lanes(p >> 8 & 0x00FF00FFu, m) << 8;
}
inline uint32_t byteAt(uint32_t p, int shift) {
    return p >> shift & 0xFF;
}

// Premultiplied over premultiplied; the sums stay in bytes for valid premultiplied inputs.
inline uint32_t pOver(uint32_t s, uint32_t d, uint32_t c) {
    const uint32_t sc = scale(s, c);
    return sc + scale(d, 255 - (sc >> 24));
}
inline uint32_t pMul(uint32_t s, uint32_t d, uint32_t c) {
    const uint32_t a = r255(s >> 24, c);
    const uint32_t ad = d >> 24;
    uint32_t out = (ad + a - r255(ad, a)) << 24;
    for (int sh = 0; sh < 24; sh += 8) {
        const uint32_t dc = byteAt(d, sh);
        const uint32_t v = r255(dc, 255 - a) + r255(r255(byteAt(s, sh), c), dc + 255 - ad);
        out |= (v & 0xFF) << sh;
    }
    return out;
}
inline uint32_t pAdd(uint32_t s, uint32_t d, uint32_t c) {
    const uint32_t ad = d >> 24;
    const uint32_t se = scale(s, r255(c, ad));
    uint32_t out = ad << 24;
    for (int sh = 0; sh < 24; sh += 8) {
        const uint32_t v = byteAt(d, sh) + byteAt(se, sh);
        out |= (v < ad ? v : ad) << sh;
    }
    return out;
}
inline uint32_t inv(uint32_t s, uint32_t d, uint32_t c, uint32_t alphaWord) {
    const uint32_t sc = scale(s, c);
    uint32_t out = alphaWord;
    for (int sh = 0; sh < 24; sh += 8) out |= r255(byteAt(d, sh), 255 - byteAt(sc, sh)) << sh;
    return out;
}
inline uint32_t pInv(uint32_t s, uint32_t d, uint32_t c) {
    return inv(s, d, c, d & 0xFF000000u);
}
inline uint32_t xOver(uint32_t s, uint32_t d, uint32_t c) {
    const uint32_t sc = scale(s, c);
    return ((sc + scale(d, 255 - (sc >> 24))) & 0x00FFFFFFu) | 0xFF000000u;
}
inline uint32_t xCopy(uint32_t s, uint32_t d, uint32_t) {
    return (s >> 24) == 255 ? s : xOver(s, d, 255);
}
inline uint32_t xMul(uint32_t s, uint32_t d, uint32_t c) {
    const uint32_t sc = scale(s, c);
    const uint32_t base = 255 - (sc >> 24);
    uint32_t out = 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8) out |= (r255(byteAt(d, sh), base + byteAt(sc, sh)) & 0xFF) << sh;
    return out;
}
inline uint32_t xAdd(uint32_t s, uint32_t d, uint32_t c) {
    const uint32_t sc = scale(s, c);
    uint32_t out = 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8) {
        const uint32_t v = byteAt(d, sh) + byteAt(sc, sh);
        out |= (v < 255 ? v : 255) << sh;
    }
    return out;
}
inline uint32_t xInv(uint32_t s, uint32_t d, uint32_t c) {
    return inv(s, d, c, 0xFF000000u);
}

}  // namespace TScBlend32
