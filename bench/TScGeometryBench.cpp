// Fixed-point vectors, quaternions and matrices against the plain float forms (libm for roots) on
// the same inputs. Informational pairs: the float side is written out inline in the loop, where
// the compiler keeps it in vector registers, while every engine product is a 64-bit multiply
// rounded toward minus infinity on its own (the bit-exact contract), and normalising takes the
// exact integer root; hardware floats win these by design.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/math/TScMatrix4.h"
#include "engine/core/math/TScQuaternion.h"
#include "engine/core/math/TScVector.h"

namespace {

// Inputs per array. Benchmarks that multiply neighbours get one result fewer, 255 per iteration,
// and count their items accordingly.
constexpr int kCount = 256;

// Each input builder starts its own generator from this same seed, so the fixed-point and float
// benchmarks of a pair work on the same values.
struct Rng {
    uint32_t s = 0x9E3779B9u;
    // 16.16 word in [-range, range) whole units.
    int32_t next(int32_t range) {
        // For range 3 the remainder lies in 0 to 393215, and subtracting 196608 gives raw words
        // from -3.0 up to just under 3.0. The product 2 * range * 65536 is computed in int, so
        // range must stay at or below 16383.
        s = s * 1664525u + 1013904223u;
        return static_cast<int32_t>(s % static_cast<uint32_t>(2 * range * 65536)) - range * 65536;
    }
};

// Raw 98304 gives 1.5. Words of magnitude up to 2^24 convert exactly, which covers the vectors
// here: 100 units is raw 6553600.
float toF(TScFixed v) {
    return static_cast<float>(v.raw()) / 65536.0f;
}

// Components stay within 100 units, so a squared length is at most 30000 and still fits the
// integer part of a signed 16.16 number.
std::vector<TScVector3> vectors() {
    Rng r;
    std::vector<TScVector3> v(kCount);
    for (auto& e : v) {
        e.set(TScFixed::fromRaw(r.next(100)), TScFixed::fromRaw(r.next(100)), TScFixed::fromRaw(r.next(100)));
    }
    return v;
}

struct Vec3f {
    float x, y, z;
};

// Runs before the timed loop, so the float benchmarks do not pay for the conversion.
std::vector<Vec3f> asFloat(const std::vector<TScVector3>& v) {
    std::vector<Vec3f> f(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        f[i] = {toF(v[i].x), toF(v[i].y), toF(v[i].z)};
    }
    return f;
}

std::vector<TScQuaternion> quaternions() {
    Rng r;
    std::vector<TScQuaternion> q(kCount);
    for (auto& e : q) {
        e.setEuler(TScFixed::fromRaw(r.next(3)), TScFixed::fromRaw(r.next(3)), TScFixed::fromRaw(r.next(3)));
    }
    return q;
}

// Two rotations and a translation per matrix fill it with varied entries, rather than timing
// products of near-identity matrices.
std::vector<TScMatrix4> matrices() {
    Rng r;
    std::vector<TScMatrix4> m(kCount);
    for (auto& e : m) {
        e.setRotationX(TScFixed::fromRaw(r.next(3)));
        e.rotateY(TScFixed::fromRaw(r.next(3)));
        e.translate(TScVector3(TScFixed::fromRaw(r.next(50)), TScFixed::fromRaw(r.next(50)),
                               TScFixed::fromRaw(r.next(50))));
    }
    return m;
}

struct Mat4f {
    float m[16];
};

// Keeps the element order, so the float loops index these matrices with the same layout as the
// engine's.
std::vector<Mat4f> asFloat(const std::vector<TScMatrix4>& m) {
    std::vector<Mat4f> f(m.size());
    for (size_t i = 0; i < m.size(); ++i) {
        for (int k = 0; k < 16; ++k) {
            f[i].m[k] = toF(m[i].m[k]);
        }
    }
    return f;
}

void BM_TScVector3_Normalize(benchmark::State& state) {
    const auto in = vectors();
    for (auto _ : state) {
        for (const auto& v : in) {
            // normalize works in place, so each pass takes a copy; otherwise later iterations
            // would be normalising vectors that already have unit length.
            TScVector3 n = v;
            n.normalize();
            benchmark::DoNotOptimize(n);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TScVector3_Normalize);

void BM_Float_Normalize(benchmark::State& state) {
    const auto in = asFloat(vectors());
    for (auto _ : state) {
        for (const auto& v : in) {
            // One root and one division, then three multiplications by the reciprocal instead of
            // three divisions.
            const float inv = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            Vec3f n{v.x * inv, v.y * inv, v.z * inv};
            benchmark::DoNotOptimize(n);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Float_Normalize);

void BM_TScQuaternion_Product(benchmark::State& state) {
    const auto in = quaternions();
    for (auto _ : state) {
        // Multiplies each quaternion by its right neighbour and stops one short of the end, so
        // in[i + 1] stays inside the array.
        for (int i = 0; i + 1 < kCount; ++i) {
            TScQuaternion p = in[i] * in[i + 1];
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * (kCount - 1));
}
BENCHMARK(BM_TScQuaternion_Product);

void BM_Float_QuaternionProduct(benchmark::State& state) {
    struct Qf {
        float x, y, z, w;
    };
    const auto fixed = quaternions();
    std::vector<Qf> in(kCount);
    // Converted ahead of the timed loop, which then touches only floats.
    for (int i = 0; i < kCount; ++i) {
        in[i] = {toF(fixed[i].x), toF(fixed[i].y), toF(fixed[i].z), toF(fixed[i].w)};
    }
    for (auto _ : state) {
        for (int i = 0; i + 1 < kCount; ++i) {
            const Qf& a = in[i];
            const Qf& b = in[i + 1];
            // The Hamilton product a * b, where order matters: with a = (1, 0, 0, 0) and b = (0,
            // 1, 0, 0) only the z term a.x * b.y remains, giving +1, while swapping the operands
            // gives -1.
            Qf p{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                 a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                 a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * (kCount - 1));
}
BENCHMARK(BM_Float_QuaternionProduct);

void BM_TScMatrix4_Product(benchmark::State& state) {
    const auto in = matrices();
    for (auto _ : state) {
        for (int i = 0; i + 1 < kCount; ++i) {
            TScMatrix4 p;
            p.setProduct(in[i], in[i + 1]);
            // Makes the compiler treat the result as used; without it the whole product could be
            // dropped as dead code.
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * (kCount - 1));
}
BENCHMARK(BM_TScMatrix4_Product);

void BM_Float_MatrixProduct(benchmark::State& state) {
    const auto in = asFloat(matrices());
    for (auto _ : state) {
        for (int i = 0; i + 1 < kCount; ++i) {
            const float* a = in[i].m;
            const float* b = in[i + 1].m;
            Mat4f p;
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) {
                    // Element (r, c) sits at 4 * r + c and is row r of a times column c of b. For
                    // r = 1, c = 2 that is m[6] = a[4] * b[2] + a[5] * b[6] + a[6] * b[10] + a[7]
                    // * b[14].
                    p.m[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] +
                                     a[4 * r + 3] * b[12 + c];
                }
            }
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * (kCount - 1));
}
BENCHMARK(BM_Float_MatrixProduct);

void BM_TScMatrix4_TransformPoint(benchmark::State& state) {
    const auto ms = matrices();
    const auto ps = vectors();
    for (auto _ : state) {
        // Pairs matrix i with point i, so unlike the product benchmarks this one does the full 256
        // operations.
        for (int i = 0; i < kCount; ++i) {
            TScVector3 out;
            ms[i].transformPoint(ps[i], out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TScMatrix4_TransformPoint);

void BM_Float_TransformPoint(benchmark::State& state) {
    const auto ms = asFloat(matrices());
    const auto ps = asFloat(vectors());
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            const float* m = ms[i].m;
            const Vec3f& p = ps[i];
            // The point is a row vector with an implied w of 1, so elements 12 to 14 are added
            // unscaled as the translation. The fourth column is not evaluated and there is no
            // division by w.
            Vec3f out{p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                      p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                      p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Float_TransformPoint);

}  // namespace
