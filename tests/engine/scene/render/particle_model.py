#!/usr/bin/env python3
"""Independent model of the particle system's random generator and value noise.

Prints the first outputs of nextRandom after seeding with 0xF00BA517 and noise(n) for a few n,
as the golden values of the particle tests."""

M = 0xFFFFFFFF


def s32(x):
    x &= M
    return x - (1 << 32) if x & 0x80000000 else x


def asr(x, n):
    return (s32(x) >> n) & M


def rot(x, n):
    left = 0 if n == 0 else (x << (32 - n)) & M
    return (left + asr(x, n)) & M


def seed(s):
    s2 = rot(s ^ 0x14951C57, s & 31)
    s1 = rot(s ^ 0x6C691B25, asr(s, 5) & 31)
    return [s1, s2]


def next_random(state):
    s1, s2 = state
    t = (asr(s1, 13) + (s1 << 19)) & M
    r = s2 ^ 0x51549515
    state[0] = r
    state[1] = s2 ^ t
    return s32(r)


def noise(n):
    u = n & M
    return (rot(u ^ 0x14951C57, u & 31) ^ 0x1515) & 0x7FFF


if __name__ == "__main__":
    st = seed(0xF00BA517)
    print("nextRandom:", ", ".join(str(next_random(st)) for _ in range(6)))
    print("noise:", ", ".join(f"{n}:{noise(n)}" for n in (0, 1, 2, 31, 1000, -1)))
