/*
 * Computes blended pixels one channel at a time, for 16-bit and 32-bit formats. Both entry points
 * split the pixels into channels, apply the formula the mode selects and pack the result again.
 * Integer divisions round down and their order is part of the result, so regrouping a formula can
 * change the expected pixel.
 */
#pragma once
// Straightforward per-channel readings of the blend formulas, for checking the packed kernels.

#include <algorithm>
#include <cstdint>

namespace ref {

// Takes bits 11-15, 6-10 and 0-4, five bits each. Bit 5 is skipped and put16 leaves it 0, so
// 0xFFFF split and packed again gives 0xFFDF.
inline uint32_t ch16(uint32_t p, int i) {
    return i == 0 ? p >> 11 & 31 : i == 1 ? p >> 6 & 31 : p & 31;
}
inline uint32_t put16(const uint32_t c[3]) {
    return c[0] << 11 | c[1] << 6 | c[2];
}

// 16-bit formula of a mode (0-8, others copy; 9 = multiply scaled) on one pixel.
inline uint32_t blend16(int mode, uint32_t d, uint32_t s, uint32_t c) {
    if (mode < 1 || mode > 9)
        return s;
    uint32_t out[3];
    for (int i = 0; i < 3; ++i) {
        const uint32_t D = ch16(d, i), S = ch16(s, i);
        // The + 1 makes a full source neutral: S = 31 gives D, while S = 0 gives 0.
        const uint32_t M = (S + 1) * D / 32;
        switch (mode) {
            case 1:
                // c is a weight from 0 to 32. D = 10, S = 20, c = 8 gives (240 + 160) / 32 = 12.
                out[i] = (D * (32 - c) + S * c) / 32;
                break;
            case 2:
                out[i] = (D + S) / 2;
                break;
            case 3:
                out[i] = (c * M + (32 - c) * D) / 32;
                break;
            case 4:
                out[i] = M;
                break;
            case 5:
                out[i] = std::min<uint32_t>(31, D + S * c / 32);
                break;
            case 6:
                out[i] = std::min<uint32_t>(31, D + S);
                break;
            case 7:
                // With c up to 32, c * S is at most 992, so the unsigned subtraction cannot wrap.
                out[i] = D * (1024 - c * S) / 1024;
                break;
            case 8:
                out[i] = D * (32 - S) / 32;
                break;
            case 9:
                out[i] = c * (S + 1) * D / 1024;
                break;
        }
    }
    return put16(out);
}

inline uint32_t r(uint32_t x, uint32_t y) {
    // Rounds to the nearest: 128 * 127 gives 16383 / 255 = 64, where plain division gives 63. A
    // factor of 255 returns the other value exactly.
    return (x * y + 127) / 255;
}
inline uint32_t ch32(uint32_t p, int i) {
    return p >> (24 - 8 * i) & 255;
}  // 0 = alpha

// 32-bit formulas; xrgb selects the XRGB destination family.
inline uint32_t blend32(int mode, bool xrgb, uint32_t s, uint32_t d, uint32_t c) {
    if (mode < 0 || mode > 8)
        mode = 0;
    if (!xrgb && mode == 0) {
        mode = 1;
        c = 255;
    }
    if (xrgb && mode == 0) {
        // An opaque source is copied as it is; any other falls through to plain over with c = 255.
        if ((s >> 24) == 255)
            return s;
        mode = 1;
        c = 255;
    }
    // Pairs the modes: 3 gives 4 / 2 * 2 - 1 = 3 and 4 gives 5 / 2 * 2 - 1 = 3. Mode 0 was already
    // turned into 1 above.
    const int family = mode == 0 ? 1 : (mode + 1) / 2 * 2 - 1;  // 1 over, 3 mul, 5 add, 7 inv
    const uint32_t As = s >> 24, Ad = d >> 24;
    const uint32_t a = r(As, c);
    uint32_t out[4];
    for (int i = 1; i < 4; ++i) {
        const uint32_t S = ch32(s, i), D = ch32(d, i);
        switch (family) {
            case 1:
                // Source colours are not multiplied by their alpha here, so they must already be.
                // With S no larger than As the sum stays within 255 and cannot spill into the next
                // channel.
                out[i] = r(S, c) + r(D, 255 - a);
                break;
            case 3:
                out[i] = xrgb ? r(D, 255 - a + r(S, c)) : r(D, 255 - a) + r(r(S, c), D + 255 - Ad);
                break;
            case 5:
                // Clamping to Ad keeps the colour no larger than the destination alpha, which this
                // family leaves unchanged.
                out[i] = xrgb ? std::min<uint32_t>(255, D + r(S, c)) : std::min(Ad, D + r(S, r(c, Ad)));
                break;
            default:
                out[i] = r(D, 255 - r(S, c));
                break;
        }
    }
    // For over, Ad = 0 and a = 128 give 255 - r(255, 127) = 128, the source's own coverage.
    if (xrgb)
        out[0] = 255;
    else if (family == 1)
        out[0] = 255 - r(255 - Ad, 255 - a);
    else if (family == 3)
        out[0] = Ad + a - r(Ad, a);
    else
        out[0] = Ad;
    return out[0] << 24 | out[1] << 16 | out[2] << 8 | out[3];
}

}  // namespace ref
