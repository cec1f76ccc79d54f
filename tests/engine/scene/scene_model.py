#!/usr/bin/env python3
"""Independent model of the scene graph's fixed-point arithmetic; prints the expected words that the
tests embed. 16.16 products are 64-bit products shifted right by 16 (rounding toward minus
infinity), kept in 32 bits. The table sine and cosine values used are those the engine documents:
cos 0 = sin(pi/2) = 65535, sin 0 = cos(pi/2) = 0."""


def wrap(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >= 1 << 31 else v


def mul(a, b):
    return wrap((a * b) >> 16)


def idiv(a, b):  # C division, truncating toward zero
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


SIN = {0: 0, 102943: 65535}
COS = {0: 65535, 102943: 0}


def scale_translation_angles(k, x, y, z, a1, a2, a3):
    s1, c1, s2, c2, s3, c3 = SIN[a1], COS[a1], SIN[a2], COS[a2], SIN[a3], COS[a3]
    return [
        mul(mul(k, c2), c3), mul(mul(k, c2), s3), mul(-k, s2), 0,
        mul(k, mul(mul(s1, s2), c3) - mul(c1, s3)), mul(k, mul(mul(s1, s2), s3) + mul(c1, c3)),
        mul(mul(k, s1), c2), 0,
        mul(k, mul(mul(c1, s2), c3) + mul(s1, s3)), mul(k, mul(mul(c1, s2), s3) - mul(s1, c3)),
        mul(mul(k, c1), c2), 0,
        x, y, z, 65536,
    ]


def prescale(v):
    m = 0
    for c in v:
        m |= abs(c)
    h = m.bit_length() - 1 if m else 0
    if m < 65536:
        return [c << (16 - h) for c in v]
    k = min(h - 16, 31)
    return [c >> k for c in v]


def normalize(v):
    """Bisection on the scale of the pre-scaled vector, 16 rounds."""
    if v == [0, 0, 0]:
        return v
    v = prescale(v)
    e, s = list(v), list(v)
    for _ in range(16):
        length = wrap(sum(mul(c, c) for c in e))
        s = [c >> 1 for c in s]
        if length > 65536:
            e = [a - b for a, b in zip(e, s)]
        elif length < 65536:
            e = [a + b for a, b in zip(e, s)]
        else:
            break
    return e


LIMIT = 6849269


def limit_vector_range(v):
    if all(-LIMIT <= c <= LIMIT for c in v):
        return v
    v = normalize([idiv(c, 1024) for c in v])
    return [mul(c, LIMIT) for c in v]


if __name__ == "__main__":
    O = 65536
    print("identity:", scale_translation_angles(O, 0, 0, 0, 0, 0, 0))
    print("a3 = pi/2:", scale_translation_angles(O, O, -2 * O, 3 * O, 0, 0, 102943))
    print("k 2, a1 = pi/2:", scale_translation_angles(2 * O, 0, 0, 0, 102943, 0, 0))
    print("normalize checks:", normalize([3 * O, 0, 0]), normalize([O, O, O]), normalize([-5 * O, 12 * O, 0]))
    for v in ([104 * O, 0, 0], [LIMIT, -LIMIT, LIMIT], [200 * O, 0, 0], [-300 * O, 400 * O, 0], [0, 0, LIMIT + 1]):
        print("limit", v, "->", limit_vector_range(v))
