// One race-like fixed step of the rigid bodies (tests/engine/physics/dynamics/DynamicsScenes.h,
// the scene the no-allocation test steps): eight quaternion bodies on a 128 x 128 height field
// among 200 static boxes, joined in pairs by springs. For scale only, the same scene stepped by the
// Open Dynamics Engine: its solver (contact joints, an iterative LCP step) and its floating-point
// arithmetic answer a different question, so the two figures are information, not a target.
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/engine/physics/dynamics/DynamicsScenes.h"

using namespace tse_dynamics;

namespace {

// Every car goes back to its start this often, so that a long run keeps dropping, bouncing and
// sliding instead of measuring cars that slid off the field.
constexpr int32_t kRestartSteps = 250;

// One fixed step of the graph: collision pass, collision manager, physics (springs, two
// sub-steps), each car's contact response and transform.
void BM_TSe_RaceStep(benchmark::State& state) {
    RaceBodies race;
    int32_t n = 0;
    for (auto _ : state) {
        race.scene.step();
        if (++n % kRestartSteps == 0) {
            state.PauseTiming();
            race.restart();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_TSe_RaceStep)->Unit(benchmark::kMicrosecond);

// --- The same scene in ODE -----------------------------------------------------------------------

double toD(TScFixed f) {
    return f.raw() / 65536.0;
}

struct OdeLibrary {
    OdeLibrary() { dInitODE2(0); }
    ~OdeLibrary() { dCloseODE(); }
};

class OdeRace {
public:
    OdeRace() {
        static OdeLibrary library;
        m_world = dWorldCreate();
        dWorldSetGravity(m_world, 0, -9.81, 0);
        dWorldSetLinearDamping(m_world, 0.05 * kStep);
        dWorldSetAngularDamping(m_world, 0.05 * kStep);
        m_space = dHashSpaceCreate(nullptr);
        m_contacts = dJointGroupCreate(0);
        buildGround();
        for (int32_t i = 0; i < RaceBodies::kProps; ++i) {
            dGeomID prop = dCreateBox(m_space, 2, 2, 2);
            dGeomSetPosition(prop, (i % 20) * 6.0 + 4.0, 2.0, (i / 20) * 12.0 + 3.0);
        }
        for (int32_t i = 0; i < RaceBodies::kCars; ++i) {
            m_cars[i] = dBodyCreate(m_world);
            dMass mass;
            dMassSetBoxTotal(&mass, 1.0, 2, 1, 4);
            dBodySetMass(m_cars[i], &mass);
            dGeomSetBody(dCreateBox(m_space, 2, 1, 4), m_cars[i]);
        }
        restart();
        for (int32_t i = 0; i < RaceBodies::kCars; i += 2) m_rest[i / 2] = std::sqrt(distanceSquared(i));
    }
    ~OdeRace() {
        dJointGroupDestroy(m_contacts);
        dSpaceDestroy(m_space);
        dWorldDestroy(m_world);
        dGeomHeightfieldDataDestroy(m_heights);
    }
    OdeRace(const OdeRace&) = delete;
    OdeRace& operator=(const OdeRace&) = delete;

    void restart() {
        for (int32_t i = 0; i < RaceBodies::kCars; ++i) {
            const TScVector3 p = RaceBodies::start(i);
            dBodySetPosition(m_cars[i], toD(p.x), toD(p.y), toD(p.z));
            dMatrix3 identity;
            dRSetIdentity(identity);
            dBodySetRotation(m_cars[i], identity);
            dBodySetLinearVel(m_cars[i], 0, 0, 0);
            dBodySetAngularVel(m_cars[i], 0, 0, 0);
        }
    }
    // Collisions, the springs as forces, one world step of 40 ms.
    void step() {
        dSpaceCollide(m_space, this, &OdeRace::nearCallback);
        for (int32_t i = 0; i < RaceBodies::kCars; i += 2) applySpring(i);
        dWorldQuickStep(m_world, kStep);
        dJointGroupEmpty(m_contacts);
    }

private:
    static constexpr double kStep = 0.04;
    static constexpr int kMaxContacts = 8;

    void buildGround() {
        m_heightWords.resize(128 * 128);
        for (int32_t j = 0; j < 128; ++j) {
            for (int32_t i = 0; i < 128; ++i)
                m_heightWords[j * 128 + i] = static_cast<float>(
                    static_cast<uint16_t>(4000 + 600 * std::sin(i / 9.0) * std::cos(j / 11.0)));
        }
        m_heights = dGeomHeightfieldDataCreate();
        // A word w stands for the height 8 w / 16384, over 127 x 127.
        dGeomHeightfieldDataBuildSingle(m_heights, m_heightWords.data(), 0, 127, 127, 128, 128, 8.0 / 16384,
                                        0, 1, 0);
        dGeomID ground = dCreateHeightfield(m_space, m_heights, 1);
        dReal box[6];
        dGeomGetAABB(ground, box);
        // Wherever the geom puts its grid, the first sample goes to the origin.
        dGeomSetPosition(ground, -box[0], 0, -box[4]);
    }
    static void nearCallback(void* data, dGeomID a, dGeomID b) {
        auto* race = static_cast<OdeRace*>(data);
        dBodyID ba = dGeomGetBody(a), bb = dGeomGetBody(b);
        if (!ba && !bb)
            return;
        dContact contacts[kMaxContacts];
        const int n = dCollide(a, b, kMaxContacts, &contacts[0].geom, sizeof(dContact));
        for (int i = 0; i < n; ++i) {
            contacts[i].surface.mode = dContactBounce;
            contacts[i].surface.mu = 0.5;
            contacts[i].surface.bounce = 0.5;
            contacts[i].surface.bounce_vel = 0.1;
            dJointID joint = dJointCreateContact(race->m_world, race->m_contacts, &contacts[i]);
            dJointAttach(joint, ba, bb);
        }
    }
    // The nose of car i in the world.
    void nose(int32_t i, dVector3 out) const { dBodyGetRelPointPos(m_cars[i], 0, 0, 2, out); }
    double distanceSquared(int32_t i) const {
        dVector3 a, b;
        nose(i, a);
        nose(i + 1, b);
        return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
    }
    // Hooke's law plus damping on the separation speed, as the engine's spring (k 2.0, c 0.1).
    void applySpring(int32_t i) {
        dVector3 a, b, va, vb;
        nose(i, a);
        nose(i + 1, b);
        dBodyGetRelPointVel(m_cars[i], 0, 0, 2, va);
        dBodyGetRelPointVel(m_cars[i + 1], 0, 0, 2, vb);
        const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (len < 1e-6)
            return;
        const double speed = ((va[0] - vb[0]) * d[0] + (va[1] - vb[1]) * d[1] + (va[2] - vb[2]) * d[2]) / len;
        const double f = (2.0 * (len - m_rest[i / 2]) + 0.1 * speed) / len;
        dBodyAddForceAtPos(m_cars[i + 1], d[0] * f, d[1] * f, d[2] * f, b[0], b[1], b[2]);
        dBodyAddForceAtPos(m_cars[i], -d[0] * f, -d[1] * f, -d[2] * f, a[0], a[1], a[2]);
    }

    dWorldID m_world;
    dSpaceID m_space;
    dJointGroupID m_contacts;
    dHeightfieldDataID m_heights;
    std::vector<float> m_heightWords;
    dBodyID m_cars[RaceBodies::kCars];
    double m_rest[RaceBodies::kCars / 2];
};

void BM_Ode_RaceStep(benchmark::State& state) {
    OdeRace race;
    int32_t n = 0;
    for (auto _ : state) {
        race.step();
        if (++n % kRestartSteps == 0) {
            state.PauseTiming();
            race.restart();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_Ode_RaceStep)->Unit(benchmark::kMicrosecond);

}  // namespace
