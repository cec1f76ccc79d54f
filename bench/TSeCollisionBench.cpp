// The fixed-point collision tests against the Open Dynamics Engine's dCollide (one contact asked
// for) on the same poses: sphere-sphere, sphere-box at a face, an edge and a corner, box-box, and
// oriented boxes. Camera classification has no counterpart there and runs alone. The poses are
// those of the allocation test (tests/engine/physics/collision/CollisionPoses.h).
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/physics/collision/TSeIntersection.h"
#include "engine/physics/collision/TSeOrientedBoxes.h"
#include "engine/physics/collision/TSeSphereBox.h"
#include "tests/engine/physics/collision/CollisionPoses.h"

using namespace tse_poses;

namespace {

double toD(TScFixed f) {
    return f.raw() / 65536.0;
}

TSeSphere sphereAtBox(int64_t region) {
    return region == 0 ? sphereAtFace() : (region == 1 ? sphereAtEdge() : sphereAtCorner());
}

// ODE's library is set up once for the whole run.
struct OdeLibrary {
    OdeLibrary() { dInitODE2(0); }
    ~OdeLibrary() { dCloseODE(); }
};

void useOde() {
    static OdeLibrary library;
}

// ODE geometry without a space, made from the same records the fixed-point tests take.
class OdeGeom {
public:
    explicit OdeGeom(const TSeSphere& s) : m_id(dCreateSphere(nullptr, toD(s.radius))) {
        dGeomSetPosition(m_id, toD(s.center.x), toD(s.center.y), toD(s.center.z));
    }
    // A box in the frame m (rows 0-2 its axes): ODE takes the transpose, axes as columns.
    OdeGeom(const TSeBox& b, const TScMatrix4& m)
        : m_id(dCreateBox(nullptr, toD(b.max.x - b.min.x), toD(b.max.y - b.min.y), toD(b.max.z - b.min.z))) {
        const TScVector3 c = m.transformPoint((b.min + b.max) * TScFixed::fromRaw(TSC_FIXED_HALF));
        dGeomSetPosition(m_id, toD(c.x), toD(c.y), toD(c.z));
        dMatrix3 r;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                r[4 * i + j] = toD(m[4 * j + i]);
            }
            r[4 * i + 3] = 0;
        }
        dGeomSetRotation(m_id, r);
    }
    ~OdeGeom() { dGeomDestroy(m_id); }
    OdeGeom(const OdeGeom&) = delete;
    OdeGeom& operator=(const OdeGeom&) = delete;
    dGeomID id() const { return m_id; }

private:
    dGeomID m_id;
};

void odeCollide(benchmark::State& state, const OdeGeom& a, const OdeGeom& b) {
    dContactGeom contact;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dCollide(a.id(), b.id(), 1, &contact, sizeof contact));
        benchmark::ClobberMemory();
    }
}

// --- Sphere-sphere -------------------------------------------------------------------------------

void BM_TSe_SphereSphere(benchmark::State& state) {
    TSeSphere a = sphereA(), b = sphereB();
    TSeContact contact;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(tseSphereSphere(a, b, &contact));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TSe_SphereSphere);

void BM_Ode_SphereSphere(benchmark::State& state) {
    useOde();
    odeCollide(state, OdeGeom(sphereA()), OdeGeom(sphereB()));
}
BENCHMARK(BM_Ode_SphereSphere);

// --- Sphere-box: argument 0 face, 1 edge, 2 corner ----------------------------------------------

void BM_TSe_SphereBox(benchmark::State& state) {
    TSeSphere s = sphereAtBox(state.range(0));
    const TSeBox b = cube();
    TSeContact contact;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(tseSphereBox(s, b, &contact));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TSe_SphereBox)->Arg(0)->Arg(1)->Arg(2);

void BM_Ode_SphereBox(benchmark::State& state) {
    useOde();
    odeCollide(state, OdeGeom(sphereAtBox(state.range(0))), OdeGeom(cube(), identity()));
}
BENCHMARK(BM_Ode_SphereBox)->Arg(0)->Arg(1)->Arg(2);

// --- Box-box -------------------------------------------------------------------------------------

void BM_TSe_BoxBox(benchmark::State& state) {
    TSeBox a = cube();
    const TSeBox b = shiftedCube();
    TSeContact contact;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(tseBoxBox(a, b, &contact));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TSe_BoxBox);

void BM_Ode_BoxBox(benchmark::State& state) {
    useOde();
    odeCollide(state, OdeGeom(cube(), identity()), OdeGeom(shiftedCube(), identity()));
}
BENCHMARK(BM_Ode_BoxBox);

// --- Oriented boxes: argument 0 apart on a face axis, 1 apart on an edge axis, 2 overlapping ----

struct OrientedPose {
    TSeBox a;
    TScMatrix4 ma;
    TSeBox b;
    TScMatrix4 mb;
};

OrientedPose orientedPose(int64_t which) {
    if (which == 0) {
        return {unitCube(), identity(), halfCube(), apartOnAFace()};
    }
    if (which == 1) {
        return {unitCube(), aboutZ(), unitCube(), aboutY(3.2)};
    }
    return {unitCube(), identity(), halfCube(), overlapping()};
}

void BM_TSe_OrientedBoxes(benchmark::State& state) {
    OrientedPose p = orientedPose(state.range(0));
    TSeContact contact;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(tseOrientedBoxes(p.a, p.ma, p.b, p.mb, &contact));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TSe_OrientedBoxes)->Arg(0)->Arg(1)->Arg(2);

void BM_Ode_OrientedBoxes(benchmark::State& state) {
    useOde();
    const OrientedPose p = orientedPose(state.range(0));
    odeCollide(state, OdeGeom(p.a, p.ma), OdeGeom(p.b, p.mb));
}
BENCHMARK(BM_Ode_OrientedBoxes)->Arg(0)->Arg(1)->Arg(2);

// --- Camera classification: argument 0 inside, 1 crossing, 2 outside ----------------------------

void BM_TSe_ClassifySphere(benchmark::State& state) {
    const TSeViewVolume view = camera();
    const TSeSphere s = viewedSphere(static_cast<int>(state.range(0)));
    TSeBoundingVolume v(TSeBoundingVolume::FAST_SPHERE);
    v.setFromCorners(s.center - TScVector3(s.radius, s.radius, s.radius),
                     s.center + TScVector3(s.radius, s.radius, s.radius));
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(TSeBoundingVolume::classifyAgainstCamera(v, view));
    }
}
BENCHMARK(BM_TSe_ClassifySphere)->Arg(0)->Arg(1)->Arg(2);

void BM_TSe_ClassifyBox(benchmark::State& state) {
    const TSeViewVolume view = camera();
    const TSeBox b = viewedBox(static_cast<int>(state.range(0)));
    TSeBoundingVolume v(TSeBoundingVolume::BOX);
    v.setFromCorners(b.min, b.max);
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(TSeBoundingVolume::classifyAgainstCamera(v, view));
    }
}
BENCHMARK(BM_TSe_ClassifyBox)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
