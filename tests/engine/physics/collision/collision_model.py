#!/usr/bin/env python3
"""Exact-integer model of the engine's 16.16 collision geometry, written apart from the C++ code.

The golden values of the physics tests come from here. Every value is a raw 16.16 word held as a
Python int; helpers wrap to 32 bits where the engine's words wrap. Run it to print the tables the
tests embed: python3 collision_model.py
"""

from math import isqrt

ONE = 1 << 16
HALF = 1 << 15
RANGE = 6849269
INT_MAX = 2**31 - 1
INT_MIN = -2**31


def w(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def mul(a, b):  # 64-bit product shifted right by 16 (floor)
    return w((a * b) >> 16)


def div(a, b):  # (a << 16) / b truncated toward zero, low 32 bits; b = 0 saturates
    if b == 0:
        return INT_MAX if a > 0 else (INT_MIN if a < 0 else 0)
    n = a * 65536
    q = abs(n) // abs(b)
    return w(q if (n >= 0) == (b > 0) else -q)


def half0(a):  # integer halving toward zero
    return w(-((-a) // 2) if a < 0 else a // 2)


def fabs(a):
    return w(-a) if a < 0 else a


def sqrt(x):
    return w(isqrt((x & 0xFFFFFFFF) << 16))


def sqrt_fast(x):
    return w(isqrt(x & 0xFFFFFFFF) << 8)


# --- vectors -------------------------------------------------------------------------------------

def vadd(a, b):
    return [w(x + y) for x, y in zip(a, b)]


def vsub(a, b):
    return [w(x - y) for x, y in zip(a, b)]


def vneg(a):
    return [w(-x) for x in a]


def vmul(v, s):
    return [mul(x, s) for x in v]


def vdiv(v, s):
    return [div(x, s) for x in v]


def dot(a, b):
    t = 0
    for x, y in zip(a, b):
        t = w(t + mul(x, y))
    return t


def in_range(v):
    return all(-RANGE <= c <= RANGE for c in v)


def len2_clamped(v):
    return dot(v, v) if in_range(v) else INT_MAX


def prescale(v):
    m = 0
    for c in v:
        m |= abs(c) & 0xFFFFFFFF
    h = m.bit_length() - 1 if m else 0
    if h < 16:
        k = 16 - h
        return [w(c << k) for c in v]
    return [c >> (h - 16) for c in v]


def prescale_factor(v):  # 1.0 moved as far as the components were, 0 once it passes bit 31
    m = 0
    for c in v:
        m |= abs(c) & 0xFFFFFFFF
    h = m.bit_length() - 1 if m else 0
    return w(ONE << (16 - h)) if h < 16 else ONE >> (h - 16)


def normalize(v):
    e = prescale(v)
    s = list(e)
    for _ in range(16):
        L = dot(e, e)
        s = [c >> 1 for c in s]
        if L < ONE:
            e = vadd(e, s)
        elif L > ONE:
            e = vsub(e, s)
        else:
            break
    return e


# --- matrices (row vectors: p' = p M; translation in 12-14) --------------------------------------

def identity():
    return [ONE if i % 5 == 0 else 0 for i in range(16)]


def xform_point(m, p):
    out = []
    for c in range(3):
        t = mul(p[0], m[c])
        t = w(t + mul(p[1], m[4 + c]))
        t = w(t + mul(p[2], m[8 + c]))
        out.append(w(t + m[12 + c]))
    return out


def xform_vector(m, p):
    out = []
    for c in range(3):
        t = mul(p[0], m[c])
        t = w(t + mul(p[1], m[4 + c]))
        out.append(w(t + mul(p[2], m[8 + c])))
    return out


def matmul(a, b):
    out = []
    for i in range(4):
        for j in range(4):
            t = 0
            for k in range(4):
                t = w(t + mul(a[4 * i + k], b[4 * k + j]))
            out.append(t)
    return out


def invert_rigid(m):
    r = [m[0:3], m[4:7], m[8:11]]
    t = m[12:15]
    out = [0] * 16
    for i in range(3):
        for j in range(3):
            out[4 * i + j] = r[j][i]
    out[15] = ONE
    for i in range(3):
        out[12 + i] = w(-dot(t, r[i]))
    return out


def row(m, i):
    return m[4 * i:4 * i + 3]


# --- conversions and growth ----------------------------------------------------------------------

def box_center_half(bmin, bmax):  # (min + max) * 0.5 as a 16.16 product
    return [mul(w(a + b), HALF) for a, b in zip(bmin, bmax)]


def sphere_of_box(bmin, bmax):
    c = [half0(w(a + b)) for a, b in zip(bmin, bmax)]
    d = vsub(bmax, bmin)
    if not in_range(d):
        return c, RANGE
    return c, half0(dot(d, normalize(d)))


def sphere_transform(c, r, m):
    c2 = xform_point(m, c)
    best = None
    for axis in range(3):
        p = list(c)
        p[axis] = w(p[axis] + mul(r, ONE))
        v = vsub(xform_point(m, p), c2)
        L = len2_clamped(v)
        best = L if best is None else max(best, L)
    if best != mul(r, r):
        r = sqrt(best)
    return c2, r


def box_transform(bmin, bmax, m):
    h = vmul(vsub(bmax, bmin), HALF)
    c = vadd(bmin, h)
    c2 = xform_point(m, c)
    axes = []
    for axis in range(3):
        p = list(c)
        p[axis] = w(p[axis] + h[axis])
        axes.append(vsub(xform_point(m, p), c2))
    h2 = [w(w(fabs(axes[0][i]) + fabs(axes[1][i])) + fabs(axes[2][i])) for i in range(3)]
    return vsub(c2, h2), vadd(c2, h2)


def sphere_merge(s, o, root=sqrt, fast=False):
    (sc, sr), (oc, orr) = s, o
    d = vsub(oc, sc)
    L = len2_clamped(d)
    g = w(max(sr, orr) - min(sr, orr))
    if mul(g, g) < L:
        dist = root(L)
        R = div(w(w(sr + orr) + dist), 2 * ONE) if fast else half0(w(w(sr + orr) + dist))
        sc = vadd(sc, vmul(d, div(w(R - sr), dist)))
        return sc, R
    return (oc, orr) if sr < orr else (sc, sr)


def sphere_extend(s, p, root=sqrt):
    c, r = s
    d = vsub(p, c)
    L = len2_clamped(d)
    if mul(r, r) >= L:
        return s
    dist = root(L)
    R = half0(w(r + dist))
    return vadd(c, vmul(d, div(w(dist - R), dist))), R


def box_of_points(points):
    pts = list(points)
    bmin, bmax = list(pts[0]), list(pts[0])
    for p in pts[1:]:
        bmin = [min(a, b) for a, b in zip(bmin, p)]
        bmax = [max(a, b) for a, b in zip(bmax, p)]
    return bmin, bmax


def sphere_of_points(points):
    bmin, bmax = box_of_points(points)
    c = [half0(w(a + b)) for a, b in zip(bmin, bmax)]
    r = max(half0(w(b - a)) for a, b in zip(bmin, bmax))
    s = (c, r)
    for p in points:
        s = sphere_extend(s, p)
    return s


# --- contacts ------------------------------------------------------------------------------------

UP = [0, ONE, 0]


def contact_transform(ct, m):
    p, n, d = ct
    q = vadd(p, n)
    p2 = xform_point(m, p)
    return p2, vsub(xform_point(m, q), p2), d


def contact_flip(ct):
    p, n, d = ct
    return vadd(p, vmul(n, d)), vneg(n), d


def contact_normalize(ct):
    p, n, d = ct
    L = dot(n, n)
    if L == ONE:
        return ct
    l = sqrt(L)
    if l == 0:
        return p, list(UP), 0
    return p, vdiv(n, l), mul(d, l)


# --- shape tests: each returns (result, contact or None) -----------------------------------------

def sphere_sphere(a, b, root=sqrt):
    d = vsub(b[0], a[0])
    if not in_range(d):
        return 0, None
    L = dot(d, d)
    R = w(a[1] + b[1])
    if L >= mul(R, R):
        return 0, None
    dist = root(L)
    n = list(UP) if dist == 0 else vdiv(d, w(-dist))
    return 1, (vsub(a[0], vmul(n, a[1])), n, w(R - dist))


def face_normal(i):
    n = [0, 0, 0]
    n[i >> 1] = ONE if i & 1 else -ONE
    return n


def face_contact(c, r, face, depth):
    n = face_normal(face)
    p = list(c)
    p[face >> 1] = w(p[face >> 1] + (r if face & 1 == 0 else -r))
    return p, n, depth


def face_on_axis(c, r, bmin, bmax, m, i):
    if c[i] < m[i]:
        return 2 * i, w(c[i] - w(bmin[i] - r))
    return 2 * i + 1, w(w(bmax[i] + r) - c[i])


def fast_sphere_box(s, box):
    c, r = s
    bmin, bmax = box
    for i in range(3):
        if c[i] > w(bmax[i] + r) or c[i] < w(bmin[i] - r):
            return 0, None
    m = box_center_half(bmin, bmax)
    best = face_on_axis(c, r, bmin, bmax, m, 0)
    for i in (1, 2):
        f = face_on_axis(c, r, bmin, bmax, m, i)
        if f[1] < best[1]:
            best = f
    return 1, face_contact(c, r, *best)


def sphere_box_overlap(s, box):
    c, r = s
    bmin, bmax = box
    m = box_center_half(bmin, bmax)
    if not in_range(vsub(c, m)):
        return 0
    for i in range(3):
        if c[i] > w(bmax[i] + r) or c[i] < w(bmin[i] - r):
            return 0
    t = 0
    for i in range(3):
        if c[i] < bmin[i]:
            e = w(bmin[i] - c[i])
            t = w(t + mul(e, e))
        elif c[i] > bmax[i]:
            e = w(c[i] - bmax[i])
            t = w(t + mul(e, e))
    return 1 if t <= mul(r, r) else 0


def sphere_box(s, box):
    """Regions as documented, with the two boundary cases given a face contact."""
    c, r = s
    bmin, bmax = box
    m = box_center_half(bmin, bmax)
    if not in_range(vsub(c, m)):
        return 0, None
    for i in range(3):
        if c[i] > w(bmax[i] + r) or c[i] < w(bmin[i] - r):
            return 0, None
    strict = [bmin[i] < c[i] < bmax[i] for i in range(3)]
    out = [c[i] < bmin[i] or c[i] > bmax[i] for i in range(3)]
    cands = [i for i in range(3) if all(strict[j] for j in range(3) if j != i)]
    if not cands:
        n_out = sum(out)
        if n_out == 1:
            cands = [out.index(True)]
        elif n_out == 0:
            cands = [0, 1, 2]
    if cands:
        best = None
        for i in cands:
            f = face_on_axis(c, r, bmin, bmax, m, i)
            if best is None or f[1] < best[1]:
                best = f
        return 1, face_contact(c, r, *best)
    e = [0, 0, 0]
    sgn = [0, 0, 0]
    for i in range(3):
        if c[i] < bmin[i]:
            e[i], sgn[i] = w(bmin[i] - c[i]), 1
        elif c[i] > bmax[i]:
            e[i], sgn[i] = w(c[i] - bmax[i]), -1
    axes = [i for i in range(3) if out[i]]
    if len(axes) == 2:
        a, b = axes
        if w(mul(e[a], e[a]) + mul(e[b], e[b])) > mul(r, r):
            return 0, None
        na, nb = normalize([e[a], e[b]])
        n = [0, 0, 0]
        n[a], n[b] = na, nb
        p = list(c)
        normal = [0, 0, 0]
        for k in (a, b):
            p[k] = w(c[k] + mul(w(r * sgn[k]), n[k]))
            normal[k] = w(-sgn[k] * n[k])
        depth = w(r - w(mul(e[a], n[a]) + mul(e[b], n[b])))
        return 1, (p, normal, depth)
    if dot(e, e) > mul(r, r):
        return 0, None
    n = normalize(e)
    p = vadd(c, vmul([w(sgn[k] * n[k]) for k in range(3)], r))
    normal = [w(-sgn[k] * n[k]) for k in range(3)]
    return 1, (p, normal, w(r - dot(e, n)))


def box_box(a, b):
    (amin, amax), (bmin, bmax) = a, b
    o = [w(amax[0] - bmin[0]), w(bmax[0] - amin[0]), w(amax[1] - bmin[1]),
         w(bmax[1] - amin[1]), w(amax[2] - bmin[2]), w(bmax[2] - amin[2])]
    if any(x < 0 for x in o):
        return 0, None
    i = 0
    for k in range(6):
        if o[k] < o[i]:
            i = k
    mid = [w(max(amin[k], bmin[k]) + min(amax[k], bmax[k])) >> 1 for k in range(3)]
    n = face_normal(i)
    return 1, (vadd(mid, vmul(n, mul(o[i], HALF))), n, o[i])


def box_point(box, p):
    bmin, bmax = box
    d = [w(bmax[0] - p[0]), w(p[0] - bmin[0]), w(bmax[1] - p[1]),
         w(p[1] - bmin[1]), w(bmax[2] - p[2]), w(p[2] - bmin[2])]
    if any(x < 0 for x in d):
        return 0, None
    i = 0
    for k in range(6):
        if d[k] < d[i]:
            i = k
    n = face_normal(i)
    return 1, (vsub(p, vmul(n, d[i])), n, d[i])


def sphere_point(s, p, root=sqrt):
    c, r = s
    d = vsub(p, c)
    if not in_range(d) or dot(d, d) >= mul(r, r):
        return 0, None
    dist = root(dot(d, d))
    depth = w(r - dist)
    n = list(UP) if dist == 0 else vdiv(d, w(-dist))
    return 1, (vsub(p, vmul(n, depth)), n, depth)


def box_plane(box, P, n):
    bmin, bmax = box
    h = vmul(vsub(bmax, bmin), HALF)
    c = vadd(bmin, h)
    v = dot(vsub(c, P), n)
    nh = [mul(n[i], h[i]) for i in range(3)]
    r = w(w(fabs(nh[0]) + fabs(nh[1])) + fabs(nh[2]))
    if r < v:
        return 0, None
    if r < w(-v):
        return -1, None
    k = [h[i] if nh[i] < 0 else w(-h[i]) for i in range(3)]
    return 1, (vadd(c, k), list(n), div(w(r - v), dot(n, n)))


def sphere_plane(s, P, n, root=sqrt):
    c, r = s
    f = dot(vsub(c, P), n)
    g = dot(n, n)
    proj = vmul(n, div(f, g))
    if not in_range(proj):
        return 0, None
    if mul(r, r) < dot(proj, proj):
        return (-1 if f < 0 else 0), None
    u = vdiv(n, root(g))
    return 1, (vsub(c, vmul(u, r)), vsub(vmul(u, r), proj), ONE)


def sphere_segment(s, a, b):
    c, r = s
    ca, d, cb = vsub(c, a), vsub(b, a), vsub(c, b)
    if not in_range(ca) or not in_range(cb):
        return 0, None
    R2 = mul(r, r)
    if dot(ca, ca) < R2:
        p = list(a)
    else:
        sa = dot(ca, d)
        wl = dot(d, d)
        q = vadd(a, vmul(d, div(sa, wl)))
        cq = vsub(c, q)
        J = dot(cq, cq)
        if dot(cb, cb) >= R2 and (sa <= 0 or sa >= wl or J >= R2):
            return 0, None
        p = vsub(q, vmul(d, div(sqrt(w(R2 - J)), sqrt(wl))))
    return 1, (p, vsub(p, c), 0)


def box_segment(box, a, b):
    bmin, bmax = box
    d = vsub(b, a)
    if all(bmin[i] <= a[i] <= bmax[i] for i in range(3)):
        return 1, (list(a), d, 0)
    for face in range(6):
        i = face % 3
        is_max = face >= 3
        plane = bmax[i] if is_max else bmin[i]
        if (d[i] >= 0) if is_max else (d[i] <= 0):
            continue
        if mul(w(a[i] - plane), w(b[i] - plane)) >= 0:
            continue
        if is_max:
            q = vsub(a, vmul(d, div(w(a[i] - plane), d[i])))
        else:
            q = vadd(a, vmul(d, div(w(plane - a[i]), d[i])))
        if all(bmin[j] <= q[j] <= bmax[j] for j in range(3) if j != i):
            n = [0, 0, 0]
            n[i] = ONE if is_max else -ONE
            return 1, (q, n, 0)
    return 0, None


def edge_closest(pa, ua, la, pb, ub, lb):
    p = vsub(pb, pa)
    k = dot(ua, ub)
    q1, q2 = dot(ua, p), dot(ub, p)
    dd = w(ONE - mul(k, k))
    alpha = beta = 0
    if dd > 0:
        inv = div(ONE, dd)
        alpha = mul(w(q1 - mul(k, q2)), inv)
        beta = mul(w(mul(k, q1) - q2), inv)
    alpha = min(max(alpha, 0), la)
    beta = min(max(beta, 0), lb)
    return vadd(pa, vmul(ua, alpha)), vadd(pb, vmul(ub, beta))


def oriented_boxes(A, MA, B, MB):
    hA = vmul(vsub(A[1], A[0]), HALF)
    hB = vmul(vsub(B[1], B[0]), HALF)
    cA = xform_point(MA, vadd(A[0], hA))
    cB = xform_point(MB, vadd(B[0], hB))
    Ax = [row(MA, i) for i in range(3)]
    Bx = [row(MB, i) for i in range(3)]
    d = vsub(cB, cA)
    if not in_range(d):
        return 0, None
    pA = [dot(d, Ax[i]) for i in range(3)]
    pB = [dot(d, Bx[j]) for j in range(3)]
    R = [[dot(Ax[i], Bx[j]) for j in range(3)] for i in range(3)]
    Q = [[fabs(R[i][j]) for j in range(3)] for i in range(3)]
    sep, proj, cross = [], [], []

    def total(*terms):
        t = 0
        for x in terms:
            t = w(t + x)
        return t

    for i in range(3):
        s = w(fabs(pA[i]) - total(hA[i], mul(hB[0], Q[i][0]), mul(hB[1], Q[i][1]), mul(hB[2], Q[i][2])))
        if s > 0:
            return 0, None
        sep.append(s)
        proj.append(pA[i])
    for j in range(3):
        s = w(fabs(pB[j]) - total(mul(hA[0], Q[0][j]), mul(hA[1], Q[1][j]), mul(hA[2], Q[2][j]), hB[j]))
        if s > 0:
            return 0, None
        sep.append(s)
        proj.append(pB[j])
    for i in range(3):
        i1, i2 = (i + 1) % 3, (i + 2) % 3
        for j in range(3):
            j1, j2 = (j + 1) % 3, (j + 2) % 3
            e = w(mul(pA[i2], R[i1][j]) - mul(pA[i1], R[i2][j]))
            s = w(fabs(e) - total(mul(hA[i1], Q[i2][j]), mul(hA[i2], Q[i1][j]),
                                  mul(hB[j1], Q[i][j2]), mul(hB[j2], Q[i][j1])))
            if s > 0 and fabs(e) > 8:
                return 0, None
            ax = [0, 0, 0]
            ax[i1] = w(-R[i2][j])
            ax[i2] = R[i1][j]
            sep.append(s)
            proj.append(e)
            cross.append(ax)
    best, bi = -INT_MAX, 0
    for k in range(6):
        if sep[k] > best:
            best, bi = sep[k], k
    lens = {}
    for k in range(6, 15):
        ax = cross[k - 6]
        l = sqrt(dot(ax, ax))
        if l > 0 and div(sep[k], l) > best:
            best, bi = div(sep[k], l), k
            lens[k] = l
    if bi < 3:
        n = list(Ax[bi])
    elif bi < 6:
        n = list(Bx[bi - 3])
    else:
        u = vdiv(cross[bi - 6], lens[bi])
        n = [0, 0, 0]
        for k in range(3):
            n = vadd(n, vmul(Ax[k], u[k]))
    if proj[bi] > 0:
        n = vneg(n)
    depth = w(-best)

    def corner(c, axes, h, plus):
        p = list(c)
        for k in range(3):
            step = vmul(axes[k], h[k])
            p = vadd(p, step) if plus(k) else vsub(p, step)
        return p

    cornerB = corner(cB, Bx, hB, lambda k: dot(n, Bx[k]) > 0)
    cornerA = corner(cA, Ax, hA, lambda k: dot(n, Ax[k]) <= 0)
    if bi < 3:
        point = vsub(cornerB, vmul(n, depth))
    elif bi < 6:
        point = cornerA
    else:
        i, j = (bi - 6) // 3, (bi - 6) % 3
        point, _ = edge_closest(cornerA, Ax[i], hA[i], cornerB, Bx[j], hB[j])
    return 1, (point, n, depth), bi


def sphere_against_camera(s, cam):
    c = xform_point(cam["view"], s[0])
    r = s[1]
    rs = {k: mul(mul(r, w(ONE + mul(cam["s" + k], cam["s" + k]))), cam["k" + k]) for k in "LRTB"}
    z = c[2]

    def beyond(sg):
        m = r if sg > 0 else w(-r)
        mm = {k: (rs[k] if sg > 0 else w(-rs[k])) for k in rs}
        return (z < w(cam["near"] - m) or z > w(cam["far"] + m)
                or c[0] > w(w(cam["bR"] - mul(cam["sR"], z)) + mm["R"])
                or c[0] < w(w(cam["bL"] + mul(cam["sL"], z)) - mm["L"])
                or c[1] > w(w(cam["bT"] - mul(cam["sT"], z)) + mm["T"])
                or c[1] < w(w(cam["bB"] + mul(cam["sB"], z)) - mm["B"]))

    if beyond(1):
        return 0
    return 1 if beyond(-1) else -1


def box_against_camera(box, cam, w2b=None):
    M = cam["camera"] if w2b is None else matmul(cam["camera"], w2b)
    planes = [([0, 0, cam["near"]], [0, 0, -ONE]), ([0, 0, cam["far"]], [0, 0, ONE]),
              ([cam["bR"], 0, 0], [ONE, 0, cam["sR"]]), ([cam["bL"], 0, 0], [-ONE, 0, cam["sL"]]),
              ([0, cam["bT"], 0], [0, ONE, cam["sT"]]), ([0, cam["bB"], 0], [0, -ONE, cam["sB"]])]
    results = []
    for P, n in planes:
        res, _ = box_plane(box, xform_point(M, P), xform_vector(M, n))
        if res == 0:
            return 0
        results.append(res)
    return -1 if all(x == -1 for x in results) else 1


# --- golden tables -------------------------------------------------------------------------------

def fmt(v):
    if isinstance(v, (list, tuple)):
        return "{" + ", ".join(fmt(x) for x in v) + "}"
    return str(v)


def turned(pos):  # a frame turned about z by 30 degrees, as the tests build it
    m = [56756, 32768, 0, 0, -32768, 56756, 0, 0, 0, 0, ONE, 0, pos[0], pos[1], pos[2], ONE]
    return m


def scaled_turned(pos):  # the same frame with the rotation rows scaled by 2.0
    m = turned(pos)
    for i in range(12):
        m[i] = w(m[i] * 2)
    return m


def main():
    O = ONE
    print("// sphere merges (exact, fast): this, other -> centre, radius")
    for fast in (False, True):
        s = ([0, 0, 0], O)
        o = ([3 * O, O, -2 * O], O // 2)
        root = sqrt_fast if fast else sqrt
        print("fast" if fast else "exact", fmt(sphere_merge(s, o, root, fast)))
    print("// box into sphere (exact): sphere ((1,1,1), 0.75) with box (2,0,0)-(4,1,3)")
    bs = sphere_of_box([2 * O, 0, 0], [4 * O, O, 3 * O])
    print("sphere of box", fmt(bs), "merged", fmt(sphere_merge(([O, O, O], 3 * O // 4), bs)))
    print("fast sphere of that box", fmt(bs))
    print("// OBB union")
    tb2w = turned([0, 0, 0])
    ob2w = turned([2 * O, 0, 0])
    T = matmul(ob2w, invert_rigid(tb2w))
    ob = box_transform([0, 0, 0], [O, 2 * O, O], T)
    print("this w2b", fmt(invert_rigid(tb2w)))
    print("union", fmt(([min(a, b) for a, b in zip([-O] * 3, ob[0])], [max(a, b) for a, b in zip([O] * 3, ob[1])])))
    print("// extend")
    print("sphere exact", fmt(sphere_extend(([0, 0, 0], O), [2 * O, 2 * O, O])))
    print("sphere fast", fmt(sphere_extend(([0, 0, 0], O), [2 * O, 2 * O, O], sqrt_fast)))
    p = xform_point(invert_rigid(tb2w), [2 * O, 3 * O, O])
    print("obb extend local point", fmt(p))
    print("// box volume assigned from an OBB: box of local (0,0,0)-(1,2,1) under turned((2,0,0))")
    print(fmt(box_transform([0, 0, 0], [O, 2 * O, O], ob2w)))
    print("// sphere of box (0,0,0)-(2,4,6) and of (0,0,0)-(4,4,6)")
    print(fmt(sphere_of_box([0, 0, 0], [2 * O, 4 * O, 6 * O])), fmt(sphere_of_box([0, 0, 0], [4 * O, 4 * O, 6 * O])))
    print("// sphere of the box (0,0,0)-(0,6849269,0), just inside the range limit",
          fmt(sphere_of_box([0, 0, 0], [0, RANGE, 0])))
    print("// 2D and 3D unit vectors")
    for x, y in ((3 * O, 4 * O), (16384, 0), (-5 * O, 12 * O), (5 * O, -12 * O), (1, 2), (0, 0), (INT_MIN, 0),
                 (12345, -67890), (1000 * O, -3000 * O)):
        print(f"    ({x}, {y}): prescaled {fmt(prescale([x, y]))} factor {prescale_factor([x, y])} unit {fmt(normalize([x, y]))}",
              f"3D {fmt(normalize([x, y, 0]))}")
    print("// transform by scaled_turned((1,2,3))")
    M = scaled_turned([O, 2 * O, 3 * O])
    print("sphere", fmt(sphere_transform([O, 0, 0], O, M)))
    print("fast centre", fmt(xform_point(M, [O, 0, 0])))
    print("box", fmt(box_transform([0, 0, 0], [O, 2 * O, O], M)))
    b2w = matmul(tb2w, turned([O, 2 * O, 3 * O]))
    print("obb b2w", fmt(b2w))
    print("obb w2b", fmt(invert_rigid(b2w)))
    print("// mesh")
    pts = [[0, 0, 0], [4 * O, O, 0], [O, 3 * O, -2 * O], [-O, O, O], [2 * O, -O, 5 * O]]
    print("box", fmt(box_of_points(pts)), "sphere", fmt(sphere_of_points(pts)))
    pts2 = pts + [[6 * O, 6 * O, 6 * O]]
    print("sphere with extra", fmt(sphere_of_points(pts2)))
    s1 = sphere_of_points(pts[:3])
    print("merge into sphere of first three", fmt(s1), fmt(sphere_merge(s1, sphere_of_points(pts[3:]))))
    print("// fast sphere of box (2,0,0)-(4,1,3)", fmt(bs))


def show(name, result):
    res, ct = (result[0], result[1]) if isinstance(result, tuple) else (result, None)
    print(f"    {name}: {res}", "" if ct is None else fmt([list(ct[0]), list(ct[1]), ct[2]]))


def generic_frame(pos):  # a rotation about all three axes, as the tests write it
    return [47468, 25932, -37004, 0, -18379, 60110, 18547, 0, 41279, -3056, 50810, 0,
            pos[0], pos[1], pos[2], ONE]


def square_camera():
    O = ONE
    view = identity()
    view[14] = 10 * O
    cam = identity()
    cam[14] = -10 * O
    c = {"view": view, "camera": cam, "near": O, "far": 100 * O}
    for k in "LRTB":
        c["s" + k], c["b" + k], c["k" + k] = -O, 0, 46340
    return c


def main_shape_tests():
    O = ONE
    f = lambda x: int(x * O)
    cube = ([0, 0, 0], [2 * O] * 3)
    print("// sphere against the cube (0,0,0)-(2,2,2)")
    rows = [((1, 2.5, 1), 1), ((1, 1, 1.75), 0.5), ((1, 1, 1), 0.5), ((1, 1.5, 1.5), 0.5),
            ((2.5, 1, 2.5), 1), ((-0.4, 2.3, 2.5), 1), ((2.8, 1, 2.8), 1), ((2.7, 2.7, 2.7), 1),
            ((2.5, 2, 1), 1), ((2, 2, 1), 1), ((0, 0, 0), 1), ((-0.5, 0, 2), 1), ((3.01, 1, 1), 1),
            ((2, 1, 1), 1), ((1, -0.6, 1), 0.5)]
    for c, r in rows:
        sph = ([f(x) for x in c], f(r))
        show(f"{c} r {r} overlap {sphere_box_overlap(sph, cube)}", sphere_box(sph, cube))
    print("// fast sphere on the edge position")
    show("fast", fast_sphere_box(([f(2.5), O, f(2.5)], O), cube))
    print("// oriented boxes")
    c45 = 46341
    rz = [c45, c45, 0, 0, -c45, c45, 0, 0, 0, 0, O, 0, 0, 0, 0, O]

    def ry(x):
        return [c45, 0, -c45, 0, 0, O, 0, 0, c45, 0, c45, 0, x, 0, 0, O]

    unit = ([-O] * 3, [O] * 3)
    half = ([-O // 2] * 3, [O // 2] * 3)
    gen = generic_frame([f(1.35), f(0.3), f(0.2)])
    I = identity()
    show("identical", oriented_boxes(unit, I, unit, I))
    show("face of A", oriented_boxes(unit, I, half, gen))
    show("face of B", oriented_boxes(half, gen, unit, I))
    show("edges crossing", oriented_boxes(unit, rz, unit, ry(f(2.7))))
    show("edges apart", oriented_boxes(unit, rz, unit, ry(f(3.2))))
    show("near-parallel faces", oriented_boxes(half, turned([f(1.3), f(0.2), 0]), unit, I))
    print("// planes: sphere ((0,0,0), 1) against the plane through (0, y, 0) with normal n")
    for y, n in ((-2, (0, 1, 0)), (2, (0, 1, 0)), (0.5, (0, 2, 0)), (0.25, (1, 1, 0))):
        P = [0, f(y), 0]
        nn = [f(x) for x in n]
        show(f"sphere y {y} n {n}", sphere_plane(([0, 0, 0], O), P, nn))
        show(f"fast   y {y} n {n}", sphere_plane(([0, 0, 0], O), P, nn, sqrt_fast))
        show(f"box    y {y} n {n}", box_plane(([-O] * 3, [O] * 3), P, nn))
    print("// segments")
    sph = ([0, 0, 0], O)
    for a, b in (((-0.5, 0, 0), (3, 0, 0)), ((-3, 0.5, 0), (3, 0.5, 0)), ((-3, 2, 0), (3, 2, 0)),
                 ((0.5, 0, 3), (0.5, 0, -3)), ((-3, 0, 0), (-2, 0, 0)), ((-3, 0, 0), (0, 0, 0))):
        show(f"sphere {a}->{b}", sphere_segment(sph, [f(x) for x in a], [f(x) for x in b]))
    for a, b in (((3, 1.5, 1), (1, -1, 1)), ((1, 1, 1), (5, 1, 1)), ((-1, 3, 1), (3, -1, 1)),
                 ((3, 3, 1), (1, 1, 1)), ((3, 3, 3), (4, 4, 4))):
        show(f"box {a}->{b}", box_segment(cube, [f(x) for x in a], [f(x) for x in b]))
    print("// contact operations")
    ct = ([O, 2 * O, 3 * O], [0, O, 0], O // 2)
    print("    transformed", fmt(contact_transform(ct, turned([O, 0, 0]))))
    print("    normalized", fmt(contact_normalize(([0, 0, 0], [3 * O, 4 * O, 0], 2 * O))))
    print("    normalized small", fmt(contact_normalize(([0, 0, 0], [100, -200, 50], 3 * O))))
    print("// camera")
    cam = square_camera()
    for c, r in (((0, 0, 10), 1), ((0, 0, -9.5), 1), ((0, 0, -11), 0.5), ((25, 0, 10), 1), ((20, 0, 10), 1),
                 ((0, -19.5, 10), 0.25), ((0, 0, 90.5), 1), ((0, 0, 95), 1), ((0, 0, 105), 1)):
        print(f"    sphere {c} r {r}:", sphere_against_camera(([f(x) for x in c], f(r)), cam))
    for lo, hi in (((-1, -1, 5), (1, 1, 7)), ((-1, -1, -9.5), (1, 1, -8)), ((30, 0, 0), (32, 1, 1)),
                   ((15, -1, 5), (25, 1, 6)), ((-200, -200, -200), (200, 200, 200))):
        print(f"    box {lo}-{hi}:", box_against_camera(([f(x) for x in lo], [f(x) for x in hi]), cam))
    t = turned([0, 0, 10 * O])
    print("    turned box (-1,-1,-1)-(1,1,1) at z 10:",
          box_against_camera(([-O] * 3, [O] * 3), cam, invert_rigid(t)))
    t = turned([19 * O, 0, 10 * O])
    print("    turned box (-1,-1,-1)-(1,1,1) at x 19, z 10:",
          box_against_camera(([-O] * 3, [O] * 3), cam, invert_rigid(t)))


def main_volume_tests():
    """Volumes against an oriented box: the shape carried into the box frame, the contact back."""
    O = ONE
    f = lambda x: int(x * O)
    b2w = turned([3 * O, 0, 0])
    w2b = invert_rigid(b2w)
    local = ([-O] * 3, [O] * 3)
    print("// turned box (-1,-1,-1)-(1,1,1) at (3,0,0)")
    sph = ([f(4.2), f(0.7), 0], f(0.5))
    c, r = sphere_transform(sph[0], sph[1], w2b)
    res, ct = sphere_box((c, r), local)
    show("sphere vs turned box", (res, contact_transform(ct, b2w)))
    res, ct = fast_sphere_box((xform_point(w2b, sph[0]), sph[1]), local)
    show("fast sphere vs turned box", (res, contact_transform(ct, b2w)))
    res, ct = sphere_box((c, r), local)
    show("turned box vs sphere", (res, contact_transform(contact_flip(ct), b2w)))
    res, ct = fast_sphere_box((xform_point(w2b, sph[0]), sph[1]), local)
    show("turned box vs fast sphere", (res, contact_transform(contact_flip(ct), b2w)))
    res = oriented_boxes(([f(3.9), -O // 2, -O // 2], [f(4.9), O // 2, O // 2]), identity(), local, b2w)
    show("box vs turned box", res)
    res = oriented_boxes(local, b2w, ([f(3.9), -O // 2, -O // 2], [f(4.9), O // 2, O // 2]), identity())
    show("turned box vs box", res)
    P, n = [0, f(0.5), 0], [0, O, 0]
    Pl = xform_point(w2b, P)
    nl = vsub(xform_point(w2b, vadd(P, n)), Pl)
    res, ct = box_plane(local, Pl, nl)
    show("turned box vs plane y = 0.5", (res, contact_transform(ct, b2w)))
    a, b = [6 * O, 0, 0], [0, 0, 0]
    res, ct = box_segment(local, xform_point(w2b, a), xform_point(w2b, b))
    show("segment (6,0,0)->(0,0,0) into turned box", (res, contact_transform(ct, b2w)))
    res, ct = box_point(local, xform_point(w2b, [f(3.5), 0, 0]))
    show("point (3.5,0,0) in turned box", (res, contact_transform(ct, b2w)))


if __name__ == "__main__":
    main()
    main_shape_tests()
    main_volume_tests()
