#!/usr/bin/env python3
"""Exact-integer model of the engine's rigid bodies, written apart from the C++ code.

The golden words of the dynamics tests come from here: inertia of boxes and spheres, a spinning
sphere, free fall under both integrators, a turned box's world inverse inertia, and contact
responses. Values are raw 16.16 words held as Python ints; the shared 16.16 helpers come from the
collision model. Run it to print the tables the tests embed: python3 rigid_body_model.py
"""

import os
import sys
from math import cos, radians, sin

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "collision"))
from collision_model import (ONE, HALF, RANGE, INT_MAX, INT_MIN, w, mul, div, dot, vadd, vsub, vmul,  # noqa: E402
                             vneg, normalize, in_range, len2_clamped)

TWO = 2 * ONE
HUNDRED = 100 * ONE
HUNDREDTH = 655  # 0.01 truncated


def f32(x):  # a float constant as TScFixed(float) makes it: truncated toward zero
    import struct
    v = struct.unpack("f", struct.pack("f", x))[0]
    r = int(abs(v) * ONE)
    return -r if v < 0 else r


def div_sat(a, b):  # (a << 16) / b truncated, saturating on a zero divisor and on overflow
    n = a * 65536
    if b == 0:
        return INT_MAX if n > 0 else (INT_MIN if n < 0 else 0)
    q = abs(n) // abs(b)
    q = q if (n >= 0) == (b > 0) else -q
    return max(INT_MIN, min(INT_MAX, q))


def vdiv_sat(v, s):
    return [div_sat(c, s) for c in v]


def int_div(a, n):  # plain integer quotient truncated toward zero
    q = abs(a) // abs(n)
    return q if (a >= 0) == (n > 0) else -q


def limit(v):  # the range limit: direction kept, length 104.51
    if in_range(v):
        return list(v)
    return vmul(normalize([int_div(c, 1024) for c in v]), RANGE)


def cross(a, b):  # a x b, usual sense
    return [w(mul(a[1], b[2]) - mul(a[2], b[1])), w(mul(a[2], b[0]) - mul(a[0], b[2])),
            w(mul(a[0], b[1]) - mul(a[1], b[0]))]


def sqrt_fixed(x):
    from math import isqrt
    return isqrt((x & 0xFFFFFFFF) << 16)


def recip(p):  # 2^32 / p truncated, low 32 bits
    n = 1 << 32
    q = n // abs(p)
    return w(q if p > 0 else -q)


# --- quaternions (x, y, z, w) --------------------------------------------------------------------

def half0(a):
    return w(-((-a) // 2) if a < 0 else a // 2)


def qmul(p, r):  # Hamilton product p r in the engine's eight-product form
    x1, y1, z1, w1 = p
    x2, y2, z2, w2 = r
    a = mul(w(w1 + x1), w(w2 + x2))
    b = mul(w(z1 - y1), w(y2 - z2))
    c = mul(w(w1 - x1), w(y2 + z2))
    d = mul(w(y1 + z1), w(w2 - x2))
    e = mul(w(x1 + z1), w(x2 + y2))
    f = mul(w(x1 - z1), w(x2 - y2))
    g = mul(w(w1 + y1), w(w2 - z2))
    h = mul(w(w1 - y1), w(w2 + z2))
    return [w(a - half0(w(e + f + g + h))), w(c + half0(w(e - f + g - h))),
            w(d + half0(w(e - f - g + h))), w(b + half0(w(-e - f + g + h)))]


def qnorm(q):
    n = 0
    for c in q:
        n = w(n + mul(c, c))
    if n < 0:
        n = 0x7FFFFFFF
    return sqrt_fixed(n)


def mat_from_quat(q):  # row vectors: body to world
    x, y, z, ww = q
    s = div(TWO, w(mul(x, x) + mul(y, y) + mul(z, z) + mul(ww, ww)))
    return [w(ONE - mul(w(mul(y, y) + mul(z, z)), s)), mul(s, w(mul(x, y) + mul(z, ww))),
            mul(s, w(mul(x, z) - mul(ww, y))),
            mul(s, w(mul(x, y) - mul(ww, z))), w(ONE - mul(s, w(mul(x, x) + mul(z, z)))),
            mul(s, w(mul(y, z) + mul(ww, x))),
            mul(s, w(mul(x, z) + mul(ww, y))), mul(s, w(mul(y, z) - mul(ww, x))),
            w(ONE - mul(s, w(mul(x, x) + mul(y, y))))]


def m3mul(a, b):
    out = []
    for i in range(3):
        for j in range(3):
            t = 0
            for k in range(3):
                t = w(t + mul(a[3 * i + k], b[3 * k + j]))
            out.append(t)
    return out


def m3t(a):
    return [a[3 * (i % 3) + i // 3] for i in range(9)]


def m3x(m, v):  # row vector v times m
    return [w(w(mul(v[0], m[c]) + mul(v[1], m[3 + c])) + mul(v[2], m[6 + c])) for c in range(3)]


def diag(a, b, c):
    return [a, 0, 0, 0, b, 0, 0, 0, c]


def diag_inverse(m):  # Gauss-Jordan on a diagonal matrix; a zero pivot gives the zero matrix
    d = [m[0], m[4], m[8]]
    if 0 in d:
        return diag(0, 0, 0)
    return diag(*[ONE if p == ONE else recip(p) for p in d])


# --- inertia -------------------------------------------------------------------------------------

def box_inertia(s, m):
    product = mul(mul(m, len2_clamped(s)), TWO)
    k = div(product, 12 * ONE)
    inv = div_sat(12 * ONE, product)
    sq = [mul(x, mul(mul(2 * ONE, inv), x)) for x in s]
    tensor = diag(div(mul(m, w(sq[1] + sq[2])), 12 * ONE), div(mul(m, w(sq[0] + sq[2])), 12 * ONE),
                  div(mul(m, w(sq[0] + sq[1])), 12 * ONE))
    return k, inv, tensor, diag_inverse(tensor)


def sphere_inertia(r, m):
    product = mul(mul(r, mul(2 * m, r)), TWO)
    k = div(product, 5 * ONE)
    inv = div_sat(5 * ONE, product)
    d = div(mul(mul(mul(TWO, m), mul(2 * r, inv)), r), 5 * ONE)
    tensor = diag(d, d, d)
    return k, inv, tensor, diag_inverse(tensor)


# --- the quaternion body --------------------------------------------------------------------------

class Body:
    def __init__(self, mass, inertia, position, orientation=(0, 0, 0, ONE)):
        self.m = mass
        self.k, self.inv, _, self.ibinv = inertia
        self.x = list(position)
        self.q = list(orientation)
        self.L = [0, 0, 0]
        self.A = [0, 0, 0]
        self.force = [0, 0, 0]
        self.torque = [0, 0, 0]
        self.compute_velocities()
        self.saved = None

    def state(self):
        return (list(self.x), list(self.q), list(self.L), list(self.A))

    def compute_velocities(self):
        self.v = limit(vmul(self.L, div_sat(mul(HUNDREDTH, HUNDRED), self.m)))
        n = qnorm(self.q)
        self.q = [0, 0, 0, ONE] if n == 0 else [div(c, n) for c in self.q]
        self.R = mat_from_quat(self.q)
        self.iw = m3mul(m3mul(m3t(self.R), self.ibinv), self.R)
        self.omega = limit(m3x(self.iw, vmul(self.A, mul(mul(self.inv, HUNDRED), HUNDREDTH))))

    def step_from(self, dt, start):
        x0, q0, L0, A0 = start
        spin = vmul(self.omega, HUNDRED) + [0]
        turn = [mul(c, mul(HALF, dt)) for c in qmul(spin, self.q)]
        self.x = vadd(x0, vmul(self.v, mul(dt, HUNDRED)))
        self.L = limit(vadd(L0, vmul(vmul(self.force, mul(dt, ONE)), HUNDREDTH)))
        self.q = [w(a + b) for a, b in zip(q0, turn)]
        self.A = limit(vadd(A0, vmul(vmul(self.torque, mul(dt, ONE)), HUNDREDTH)))

    def integrate(self, mode, sub, gravity, dt):
        self.force = vadd(self.force, vmul(gravity, mul(self.m, ONE)))
        if mode == 2:
            if sub == 0:
                self.saved = self.state()
                self.step_from(mul(HALF, dt), self.state())
                self.compute_velocities()
            elif sub == 1:
                self.step_from(dt, self.saved)
        elif sub == 0:
            self.step_from(dt, self.state())
        self.force = [0, 0, 0]
        self.torque = [0, 0, 0]


def fall(mode, steps, gravity, dt):
    """A unit-mass sphere body at rest at the origin falls; getTransform after every step."""
    b = Body(ONE, sphere_inertia(ONE, ONE), [0, 0, 0])
    rows = []
    for _ in range(steps):
        for sub in range(2 if mode == 2 else 1):
            b.integrate(mode, sub, gravity, dt)
        b.compute_velocities()
        rows.append((b.x[1], b.v[1]))
    return rows


def spin(steps, angular_momentum, dt):
    """A unit sphere given an angular momentum spins freely (midpoint); getTransform every step."""
    b = Body(ONE, sphere_inertia(ONE, ONE), [0, 0, 0])
    b.A = list(angular_momentum)
    b.compute_velocities()
    out = []
    for _ in range(steps):
        for sub in range(2):
            b.integrate(2, sub, [0, 0, 0], dt)
        b.compute_velocities()
        out.append((list(b.q), list(b.omega)))
    return out


# --- contact responses ----------------------------------------------------------------------------

def respond(contacts, rate, velocity_at, impulse, apply):
    """The response scheme both bodies share; contacts are (point, normal, depth, other velocity).

    velocity_at(p) is the working velocity at a point, impulse(contact, vr) the impulse of a selected
    contact before the range limit and the 0.01, apply(contact, J) takes it in. Returns the
    position correction."""
    c = [0, 0, 0]
    pending = list(contacts)

    def uncovered(ct):
        _, n, d, _ = ct
        return vsub(vmul(n, d), vdiv_sat(vmul(n, dot(n, c)), len2_clamped(n)))

    while True:
        best = None
        for ct in pending:
            pen = uncovered(ct)
            if dot(pen, ct[1]) <= 0:
                continue
            vr = vsub(velocity_at(ct[0]), vmul(ct[3], rate))
            m = dot(pen, vr)
            if m >= 0:
                continue
            ratio = div_sat(w(-len2_clamped(pen)), m)
            if best is None or ratio > best[0]:
                best = (ratio, ct, pen, vr)
        if best is None:
            break
        _, ct, pen, vr = best
        apply(ct, vmul(limit(impulse(ct, vr)), HUNDREDTH))
        c = vadd(c, pen)
        pending.remove(ct)
    for ct in pending:
        pen = uncovered(ct)
        if dot(pen, ct[1]) > 0:
            c = vadd(c, pen)
    return c


def slip(n, vr, q):  # minus the tangential part of vr
    return vsub(vdiv_sat(vmul(n, dot(n, vr)), q), vr)


def respond_translation(mass, momentum, contacts, e, mu, rate, other_mass=None):
    """A translation body's response; other_mass is that of another translation body, or None."""
    body = {"L": list(momentum)}
    body["v"] = limit(vdiv_sat(vmul(body["L"], mul(HUNDREDTH, HUNDRED)), mass))

    def impulse(ct, vr):  # the products in the order the formulas give them
        n = ct[1]
        q = len2_clamped(n)
        approach = mul(w(-(ONE + e)), dot(n, vr))
        if other_mass is None:
            j = div_sat(mul(mass, approach), q)
        else:
            j = div_sat(mul(mul(mass, other_mass), approach), mul(w(mass + other_mass), q))
        t = slip(n, vr, q)
        tt = len2_clamped(t)
        friction = [0, 0, 0]
        if tt > 0:
            base = mul(w(-mu), dot(t, vr))
            if other_mass is None:
                jf = div_sat(mul(base, mass), tt)
            else:
                jf = div_sat(mul(mul(base, mass), other_mass), mul(w(mass + other_mass), tt))
            friction = vmul(t, jf)
        return vadd(vmul(n, j), vdiv_sat(friction, mul(mass, rate)))

    def apply(ct, J):
        body["L"] = limit(vadd(body["L"], J))
        body["v"] = limit(vdiv_sat(vmul(body["L"], mul(HUNDREDTH, HUNDRED)), mass))

    c = respond(contacts, rate, lambda p: vmul(body["v"], HUNDRED), impulse, apply)
    return body["L"], c


def respond_quat(a, contacts, e, mu, rate, other=None):
    """A quaternion body's response from its step-start state; other is a quaternion body or None."""
    wx, iw = a.x, a.iw
    work = {"L": list(a.L), "A": list(a.A), "v": list(a.v), "omega": list(a.omega)}
    L, A = list(a.L), list(a.A)

    def term(u, q, mass, r, inverse):
        return w(div_sat(mul(a.k, q), mass) + dot(u, cross(m3x(inverse, cross(r, u)), r)))

    def along(p, u, q, numerator):
        k = term(u, q, a.m, vsub(p, wx), iw)
        if other is not None:
            k = w(k + term(u, q, other.m, vsub(p, other.x), other.iw))
        return vmul(u, mul(div_sat(numerator, k if k != 0 else 1), a.k))

    def impulse(ct, vr):
        p, n = ct[0], ct[1]
        q = len2_clamped(n)
        restitution = along(p, n, q, mul(w(-(ONE + e)), dot(n, vr)))
        t = slip(n, vr, q)
        tt = len2_clamped(t)
        friction = along(p, t, tt, mul(w(-mu), dot(t, vr))) if tt > 0 else [0, 0, 0]
        return vadd(restitution, vdiv_sat(friction, mul(a.m, rate)))

    def apply(ct, J):
        nonlocal L, A
        angular = cross(vsub(ct[0], wx), J)
        work["L"] = limit(vadd(work["L"], J))
        work["A"] = limit(vadd(work["A"], angular))
        L = limit(vadd(L, J))
        A = limit(vadd(A, angular))
        work["v"] = limit(vdiv_sat(vmul(work["L"], mul(HUNDREDTH, HUNDRED)), a.m))
        work["omega"] = limit(m3x(iw, vmul(work["A"], mul(mul(a.inv, HUNDRED), HUNDREDTH))))

    def velocity_at(p):
        return vmul(vadd(work["v"], cross(work["omega"], vsub(p, wx))), HUNDRED)

    c = respond(contacts, rate, velocity_at, impulse, apply)
    return L, A, c


def main():
    print("inertia (k, 1/k, tensor, inverse):")
    print("  sphere r=1 m=1:", sphere_inertia(ONE, ONE))
    for s, m in [([2 * ONE, 2 * ONE, 2 * ONE], ONE), ([4 * ONE, ONE, 2 * ONE], 3 * ONE),
                 ([2 * ONE, 0, 0], ONE), ([0, 0, 0], ONE), ([ONE, ONE, ONE], 0)]:
        print("  box", s, "m", m, box_inertia(s, m))

    # One Euler step of dt = 1.0 under torque (0, 0.8, 0).
    b = Body(ONE, sphere_inertia(ONE, ONE), [0, 0, 0])
    b.torque = [0, f32(0.8), 0]
    b.step_from(ONE, b.state())
    b.compute_velocities()
    print("euler step under torque: angular momentum", b.A, "angular velocity", b.omega)

    for q in ([f32(0.6), 0, 0, f32(0.9)], [0, 0, 0, 2 * ONE]):
        n = qnorm(q)
        print("renormalised", q, "->", [div(c, n) for c in q])

    # A 4 x 1 x 2 box of mass 3 turned 30 degrees about y, angular momentum 0.01 about world x.
    turned = [0, int(sin(radians(15)) * ONE), 0, int(cos(radians(15)) * ONE)]
    b = Body(3 * ONE, box_inertia([4 * ONE, ONE, 2 * ONE], 3 * ONE), [0, 0, 0], turned)
    b.A = [HUNDREDTH, 0, 0]
    b.compute_velocities()
    print("turned box: orientation", turned, "angular velocity", b.omega)

    g = [0, -f32(9.81), 0]
    dt = ONE // 25
    print("fall, midpoint (height, velocity):", fall(2, 10, g, dt))
    print("fall, euler (height, velocity):", fall(0, 10, g, dt))
    spun = spin(25, [f32(0.003), f32(0.008), 0], dt)
    print("spin after 1 and 25 steps (orientation, angular velocity):", spun[0], spun[-1])

    rate = 25 * ONE
    print("translation body of mass 2 (momentum, correction):")
    floor = ([0, 0, 0], [0, ONE, 0], ONE // 4, [0, 0, 0])
    deep = ([0, 0, 0], [0, ONE, 0], ONE // 2, [0, 0, 0])
    falling = [0, -mul(2 * ONE, HUNDREDTH), 0]  # 1 unit/s down
    rows = [("one floor contact", falling, [floor], None),
            ("the same contact twice", falling, [floor, floor], None),
            ("deep, then shallow", falling, [deep, floor], None),
            ("shallow, then deep", falling, [floor, deep], None),
            ("moving apart", vneg(falling), [floor], None),
            ("sliding at 2 units/s", [mul(2 * ONE, 2 * HUNDREDTH), falling[1], 0], [floor], None),
            ("on a matrix body of mass 1", falling, [floor], ONE)]
    for what, L, contacts, other in rows:
        print("  %s:" % what, L, respond_translation(2 * ONE, L, contacts, HALF, HALF, rate, other_mass=other))

    # Two unit spheres of radius 1 meeting head-on along x at 1 unit/s each.
    a = Body(ONE, sphere_inertia(ONE, ONE), [-ONE + ONE // 8, 0, 0])
    bb = Body(ONE, sphere_inertia(ONE, ONE), [ONE - ONE // 8, 0, 0])
    a.L = [HUNDREDTH, 0, 0]
    bb.L = [-HUNDREDTH, 0, 0]
    a.compute_velocities()
    bb.compute_velocities()
    # Each side's record carries the other's point velocity per step, as the group reports it.
    vb = [div(c, rate) for c in vmul(bb.v, HUNDRED)]
    va = [div(c, rate) for c in vmul(a.v, HUNDRED)]
    ca = ([0, 0, 0], [-ONE, 0, 0], ONE // 4, vb)
    cb = ([0, 0, 0], [ONE, 0, 0], ONE // 4, va)
    print("quaternion pair (momentum, angular momentum, correction); point velocities", va, vb)
    print("  a:", respond_quat(a, [ca], HALF, HALF, rate, other=bb))
    print("  b:", respond_quat(bb, [cb], HALF, HALF, rate, other=a))
    print("  a against an immovable side:", respond_quat(a, [ca], HALF, HALF, rate))
    # A unit sphere sliding at 2 units/s and falling at 1 onto a floor touched below its centre.
    s = Body(ONE, sphere_inertia(ONE, ONE), [0, ONE - ONE // 4, 0])
    s.L = [2 * HUNDREDTH, -HUNDREDTH, 0]
    s.compute_velocities()
    print("sphere on a floor:", respond_quat(s, [floor], HALF, HALF, rate))


if __name__ == "__main__":
    main()
