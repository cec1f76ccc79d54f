#!/usr/bin/env python3
"""Independent model of the positional sound's arithmetic; prints the expected words that the sound
tests embed. 16.16 products are 64-bit products shifted right by 16 (toward minus infinity),
quotients (a << 16) / b truncated toward zero; a result that does not fit 32 bits holds at the
extreme of its sign. Floats are IEEE singles, every operation rounded to single precision."""

import struct

ONE = 65536
MAX, MIN = 2**31 - 1, -2**31
LIMIT = 6849269


def sat(v):
    return max(MIN, min(MAX, v))


def mul(a, b):
    return sat((a * b) >> 16)


def div(a, b):
    if b == 0:
        return MAX if a > 0 else MIN if a < 0 else 0
    q = abs(a << 16) // abs(b)
    return sat(q if (a >= 0) == (b > 0) else -q)


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def fixed_from_float(x):  # truncation toward zero
    return int(f32(x) * ONE)


def fx(v):
    return int(v * ONE)


def level(master, mic_range, min_d, max_d, d):
    """The reported (level, d2), or None when the source is not heard; d is the offset as raw words."""
    if any(abs(c) > LIMIT for c in d):
        d2 = MAX
    else:
        d2 = sum(mul(c, c) for c in d)
    if d2 <= 0:
        return master, d2
    max2, min2 = mul(max_d, max_d), mul(min_d, min_d)
    if d2 >= mul(mic_range, mic_range) or d2 >= max2:
        return None
    if min2 == max2:
        f = ONE
    else:
        f = mul(div(min2, sat(min2 - max2)), sat(ONE - div(max2, d2)))
    if f <= 0:
        return None
    return mul(master, min(f, ONE)), d2


def doppler(d2_now, d2_before, elapsed_ms, scale):
    if elapsed_ms == 0:
        return ONE
    rate = div(sat(d2_now - d2_before), elapsed_ms << 16)
    return max(0, sat(ONE - div(rate, scale)))


def frequency_shift(sample_hz, factor, hz):
    """(sample x factor + hz) / sample in single precision, then truncated to 16.16."""
    f = f32(factor / ONE)
    return fixed_from_float(f32(f32(f32(sample_hz) * f) + f32(hz)) / f32(sample_hz))


def channel_frequency(factor, pitch, sample_hz):
    return f32(f32(f32(factor / ONE) * f32(pitch / ONE)) * f32(sample_hz))


if __name__ == '__main__':
    print('level cases (level, d2):')
    cases = [
        ('at the microphone', fx(0.75), fx(50), fx(1), fx(10), (0, 0, 0)),
        ('min 1, max 10, 5 away', ONE, fx(50), fx(1), fx(10), (fx(5), 0, 0)),
        ('min 1, max 10, 5 away, master 0.5', fx(0.5), fx(50), fx(1), fx(10), (0, fx(3), fx(4))),
        ('min 4, max 10, 2 away', ONE, fx(50), fx(4), fx(10), (0, 0, fx(-2))),
        ('beyond the range', ONE, fx(3), fx(1), fx(10), (fx(5), 0, 0)),
        ('beyond max distance', ONE, fx(50), fx(1), fx(10), (fx(12), 0, 0)),
        ('100 away in one axis', ONE, fx(300), fx(50), fx(300), (fx(100), 0, 0)),
        ('200 away in one axis', ONE, fx(300), fx(50), fx(300), (fx(200), 0, 0)),
        ('min = max = 5, 3 away', ONE, fx(50), fx(5), fx(5), (fx(3), 0, 0)),
        ('min = max = 5, 5 away', ONE, fx(50), fx(5), fx(5), (fx(5), 0, 0)),
        ('max 0, 0.5 away', ONE, fx(50), 0, 0, (fx(0.5), 0, 0)),
        ('almost at the microphone', ONE, fx(50), fx(1), fx(10), (655, 0, 0)),
        ('min 0', ONE, fx(50), 0, fx(10), (fx(5), 0, 0)),
    ]
    for name, *args in cases:
        print(f'  {name}: {level(*args)}')
    print('doppler (scale 4.0, 40 ms):')
    for now, before in ((100, 140), (140, 100), (100, 300), (300, 100), (100, 100)):
        print(f'  {before} -> {now}: {doppler(fx(now), fx(before), 40, fx(4))}')
    print(f'  100 -> 140 in 0 ms: {doppler(fx(140), fx(100), 0, fx(4))}')
    print('frequency shift at 22050 Hz:')
    print(f'  0.0 from 1.0: {frequency_shift(22050, ONE, 0.0)}')
    print(f'  2205.0 from 1.0: {frequency_shift(22050, ONE, 2205.0)}')
    print(f'  -4410.0 from 1.5: {frequency_shift(22050, fx(1.5), -4410.0)}')
    print('channel frequency:')
    print(f'  factor 1.1 (72089), pitch 0.75, 22050 Hz: {channel_frequency(72089, fx(0.75), 22050)!r}')
    print('the audio frame test scene:')
    crowd = level(ONE, fx(50), fx(1), fx(10), (fx(5), 0, 0))
    print(f'  crowd: level {crowd}, channel volume {mul(ONE, mul(fx(0.5), crowd[0]))}')
    for t, x in ((0, 30), (40, 26)):
        lv, d2 = level(ONE, fx(50), fx(10), fx(40), (fx(x), 0, 0))
        print(f'  engine at {x} (t {t}): level {lv}, d2 {d2}, channel volume {mul(ONE, mul(ONE, lv))}')
    pitch = doppler(fx(26 * 26), fx(30 * 30), 40, fx(10))
    print(f'  engine pitch at t 40: {pitch}, channel frequency {channel_frequency(ONE, pitch, 22050)!r}')
