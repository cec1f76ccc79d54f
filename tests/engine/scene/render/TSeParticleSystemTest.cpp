/*
 * Drives a particle system on its own, with no scene graph around it, and compares its results
 * with fixed numbers in raw 16.16 words, where O is 1.0. The simulation tests start from a
 * definition that emits nothing, change the fields they look at, hand it over with setDefinition,
 * size the pool, and then advance time: step applies the update timing, update simulates the given
 * milliseconds directly. The file tests save a definition to bytes, edit them and load them back,
 * so writer and reader are held to one layout. Texture ownership, image loading and the hand-over
 * to the render queue come last.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/io/TScFile.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/scene/particles/TSeParticleSystem.h"
#include "engine/scene/render/TSeRenderQueue.h"
#include "tests/engine/core/FixedTestSupport.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tests/engine/graphics/ImageFileSupport.h"

namespace {

using tsc_test::O;

// A definition that emits nothing by itself: the tests switch on what they look at.
TSeParticleDefinition quietDefinition() {
    // The braces zero the whole definition, so emission rate, modulator types, bounds and flags
    // start at 0 and the tests rely on that for the fields they do not set.
    TSeParticleDefinition d{};
    // A retention of 1.0 keeps the speed as it is. The bounds test needs this, since it expects a
    // speed of exactly 1.0 after the bounce.
    for (int i = 0; i < 3; ++i) d.velocityRetention[i] = O;
    d.lifetime = 1000;
    d.poolSize = 4;
    d.particleSize = O;
    d.timeScale = O;
    // Birth and death values are equal, so nothing fades or grows with age unless a test changes
    // one of the pair.
    d.alphaBirth = d.alphaDeath = 255 * O;
    d.sizeBirth = d.sizeDeath = O;
    return d;
}

// A memory file over a copy of the bytes.
TScFile* memoryFile(const std::vector<uint8_t>& bytes) {
    // The file reads from a copy, so the vector may be a temporary that is gone while the file is
    // still open. The spare byte is not counted in the size passed on. An empty vector may have a
    // null data pointer, which memcpy must not be given, hence the check.
    uint8_t* copy = new uint8_t[bytes.size() + 1];
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    return TScFile::openMemory("definition", copy, int32_t(bytes.size()));
}

// The definition as save writes it, read back through a scratch memory file.
std::vector<uint8_t> savedBytes(const TSeParticleSystem& system);

// A new system starts from a fixed seed, so the six draws repeat in every run; their order matters
// because each draw moves the generator on. The noise function is static and depends on its
// argument alone, and it must accept negative arguments too.
TEST(TSeParticleSystem, RandomGeneratorAndNoiseMatchTheModel) {
    // tests/engine/scene/render/particle_model.py
    TSeParticleSystem ps;
    const int32_t want[] = {1814489820, 2044159551, 791938824, 516934067, 646885395, 1796621933};
    for (int32_t w : want) EXPECT_EQ(ps.nextRandom(), w);
    const int32_t noise[][2] = {{0, 2370}, {1, 6974}, {2, 20992}, {31, 11653}, {1000, 10}, {-1, 21082}};
    for (const auto& n : noise) EXPECT_EQ(TSeParticleSystem::noise(n[0]), n[1]) << n[0];
}

// A modulator is written as type, amplitude, period. With a period of 1.0 a cycle takes 1024 steps
// of t, so 256 is a quarter and 512 a half. The triangles peak at a sixteenth of the amplitude:
// 16.0 gives 1.0. For the noise case 2370 / 4 is 592 in whole numbers, 592 - 4096 is -3504, and
// times 16 that is -56064, about -0.86.
TEST(TSeParticleSystem, Modulators) {
    struct Case {
        const char* what;
        TSeParticleModulator m;
        int32_t t;
        int32_t want;
        int32_t tolerance;
    };
    const Case cases[] = {
        {"off", {0, 5 * O, O}, 100, 0, 0},
        {"sine at 0", {1, 2 * O, O}, 0, 0, 0},
        {"sine a quarter cycle in", {1, 2 * O, O}, 256, 2 * O, 4},
        {"sine a quarter cycle before 0", {1, 2 * O, O}, -256, -2 * O, 4},
        {"cosine at 0", {2, 2 * O, O}, 0, 2 * O, 4},
        {"triangle at 0", {3, 16 * O, O}, 0, O, 0},
        {"triangle half a cycle in", {3, 16 * O, O}, 512, -O, 0},
        {"shifted triangle at 0", {4, 16 * O, O}, 0, 0, 0},
        {"shifted triangle a quarter in", {4, 16 * O, O}, 256, -O, 0},
        // f = 0: amplitude x (noise(0) / 4 - 4096) / 4096 with noise(0) = 2370.
        {"noise at a cycle start", {5, O, O}, 0, (2370 / 4 - 4096) * 16, 0},
    };
    for (const Case& k : cases) {
        TSeParticleSystem ps;
        const int32_t v = ps.evaluateModulator(k.m, k.t);
        EXPECT_NEAR(v, k.want, k.tolerance) << k.what;
    }
    // Period 0 draws random values in [-amplitude, amplitude) for every type but off.
    for (int32_t type = 1; type <= 5; ++type) {
        // A new system for each type starts the random sequence again, so the result for one type
        // does not depend on the types tested before it.
        TSeParticleSystem ps;
        for (int i = 0; i < 200; ++i) {
            const int32_t v = ps.evaluateModulator({type, 3 * O, 0}, i);
            EXPECT_GE(v, -3 * O);
            EXPECT_LT(v, 3 * O);
        }
    }
}

// A frequency of 10.0 means an interval of 1000 / 10 = 100 ms, and step lets time gather until
// that much has passed. Without catch-up the update then takes everything gathered: 40 + 40 + 40 =
// 120 ms. With catch-up it takes whole intervals only: by 250 ms two intervals of 100 ms have run
// and 50 ms are still waiting.
TEST(TSeParticleSystem, StepTiming) {
    struct Case {
        bool catchUp;
        int32_t frequency;
        int32_t at;        // ms after the last update
        int32_t advanced;  // ms of system time
        int32_t timeScale;
    };
    const Case cases[] = {
        {false, 10 * O, 40, 0, O},
        {false, 10 * O, 80, 0, O},
        {false, 10 * O, 120, 120, O},
        {true, 10 * O, 120, 100, O},
        {true, 10 * O, 250, 200, O},
        {false, 0, 40, 40, O},
        {false, 10 * O, 600, 0, O},  // a jump: the timing starts over, nothing simulated
        // Rates from a file may be negative: 80 ms scale to -80, which is not below the interval
        // of -100 ms, and make 0.8 of an interval, so no update.
        {true, -10 * O, 80, 0, -O},
    };
    for (const Case& k : cases) {
        TSeParticleSystem ps;
        TSeParticleDefinition d = quietDefinition();
        d.updateFrequency = k.frequency;
        d.timeScale = k.timeScale;
        d.flags = k.catchUp ? TSeParticleSystem::FLAG_CATCH_UP : 0;
        ps.setDefinition(d);
        ps.setMaxParticles(4);
        const int32_t start = 1000 * O;
        ps.step(start);  // a jump from 0: only takes the time
        ps.step(start);
        // Read after both calls above, so whatever they add to the system time drops out of the
        // comparison.
        const int32_t base = ps.getSystemTime();
        // Calls every 40 ms up to the one looked at; the 600 ms case is one gap.
        for (int32_t t = 40; t < k.at && k.at <= 500; t += 40) ps.step(start + t * O);
        // The loop stops short of the moment looked at, and this call lands on it exactly: for 250
        // ms it follows the call at 240 ms with a step of 10 ms. In the 600 ms case it is the only
        // call.
        ps.step(start + k.at * O);
        EXPECT_EQ(ps.getSystemTime() - base, k.advanced * O) << k.at << " catch-up " << k.catchUp;
    }
}

TEST(TSeParticleSystem, PreWarmRunsOneIntervalPerUpdate) {
    // Three pre-warm updates of one update interval each; without a frequency, 40 ms each.
    const int32_t cases[][2] = {{0, 120}, {10 * O, 300}, {25 * O, 120}};
    // The second number is the expected total in milliseconds: 3 x 1000 / 10 = 300 and 3 x 1000 /
    // 25 = 120.
    for (const auto& k : cases) {
        TSeParticleSystem ps;
        TSeParticleDefinition d = quietDefinition();
        d.updateFrequency = k[0];
        d.preWarmUpdates = 3;
        ps.setDefinition(d);
        ps.setMaxParticles(4);
        // Setting the definition and sizing the pool run the pre-warm once between them, not once
        // each.
        EXPECT_EQ(ps.getSystemTime(), k[1] * O) << k[0];
        // A restart runs the pre-warm again but does not set the system time back, so the total
        // doubles.
        ps.restart();
        EXPECT_EQ(ps.getSystemTime(), 2 * k[1] * O) << k[0];
    }
}

TEST(TSeParticleSystem, StepAcrossTheWrapOfTheSceneTime) {
    TSeParticleSystem ps;
    ps.setDefinition(quietDefinition());
    ps.setMaxParticles(4);
    // 32 767 ms is the last whole millisecond before the 16.16 time wraps negative.
    const int32_t before = 32767 * O;
    // The first call is a jump from 0 and only takes over the time; the base is read after it.
    ps.step(before);
    ps.step(before);
    const int32_t base = ps.getSystemTime();
    // 32 807 ms does not fit and wraps to 32 807 - 65 536 = -32 729 ms. The step still has to come
    // out as 40 ms, so the difference must wrap in the same way. tscAdd32 is used here because
    // overflow in plain signed addition is undefined in C++.
    ps.step(tscAdd32(before, 40 * O));
    EXPECT_EQ(ps.getSystemTime() - base, 40 * O);
    EXPECT_LT(ps.getLastStepTime(), 0);
}

TEST(TSeParticleSystem, EmissionIsBoundedByThePoolAndTheBacklog) {
    TSeParticleSystem ps;
    TSeParticleDefinition d = quietDefinition();
    d.emissionRate = 10 * O;
    d.lifetime = 1000;
    ps.setDefinition(d);
    ps.setMaxParticles(5);
    // The updates add up to 4000 ms, four lifetimes, with only five slots to emit into. What
    // cannot be emitted must not pile up without limit, or it would all come out once slots are
    // free.
    for (int i = 0; i < 100; ++i) {
        ps.update(40 * O);
        EXPECT_LE(ps.getLiveCount(), 5);
        // The accumulator counts the particles due in 16.16 and the emitted count is a whole
        // number, so it is scaled by O first; the shift turns the difference back into whole
        // particles.
        const int32_t backlog = (ps.getAccumulator() - ps.getEmittedCount() * O) >> 16;
        EXPECT_LE(backlog, 10) << i;
    }
    // The pool must end up full; otherwise a system that emits nothing would pass the checks
    // above.
    EXPECT_EQ(ps.getLiveCount(), 5);
}

TEST(TSeParticleSystem, BoundsBounceOrKill) {
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = -1; side <= 1; side += 2) {
            for (bool bounce : {false, true}) {
                TSeParticleSystem ps;
                TSeParticleDefinition d = quietDefinition();
                d.bounds[axis] = 2 * O;
                // Bits 0 to 2 make the low sides of x, y and z bounce, bits 3 to 5 the high sides.
                // Axis 1 on its high side is 8 << 1 = 16. With the bit clear, crossing the bound
                // kills the particle.
                d.flags = bounce ? (side < 0 ? 1 << axis : 8 << axis) : 0;
                d.lifetime = 10000;
                ps.setDefinition(d);
                ps.setMaxParticles(1);
                // The reference points into the pool, so it is taken after the pool is sized. A
                // particle written here counts as live although nothing was emitted.
                TSeParticle& p = ps.getParticle(0);
                p = TSeParticle{{0, 0, 0}, {0, 0, 0}, 0, 0, 0, 10000 * O, 0};
                // It starts 10 raw units inside the bound at 2.0 and would travel 1.0 in the
                // update, to almost 3.0. A bounce puts it exactly on the bound with its velocity
                // reversed.
                p.position[axis] = side * (2 * O - 10);
                p.velocity[axis] = side * O;  // one unit per 100 ms
                ps.update(100 * O);
                if (bounce) {
                    EXPECT_EQ(p.position[axis], side * 2 * O) << axis << side;
                    EXPECT_EQ(p.velocity[axis], -side * O) << axis << side;
                    EXPECT_EQ(ps.getLiveCount(), 1);
                } else {
                    EXPECT_EQ(ps.getLiveCount(), 0) << axis << side;
                }
            }
        }
    }
}

// The system saves to a path, so the bytes go through a temporary file on the host, named after
// the running test so that tests do not share one. The checks are of the EXPECT kind because the
// fatal ones cannot be used in a function that returns a value; when reading fails the result is
// an empty vector.
std::vector<uint8_t> savedBytes(const TSeParticleSystem& system) {
    std::vector<uint8_t> bytes;
    const std::string path = ::testing::TempDir() + "particles_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ps";
    EXPECT_TRUE(system.save(path.c_str(), TSC_FILE_SOURCE_HOST));
    uint32_t size = 0;
    uint8_t* data = TScFile::loadFile(path.c_str(), TSC_FILE_SOURCE_HOST, &size);
    if (data)
        bytes.assign(data, data + size);
    // The buffer from loadFile belongs to the caller; deleting null is allowed, so a failed read
    // needs no branch.
    delete[] data;
    TScFile::remove(path.c_str(), TSC_FILE_SOURCE_HOST);
    return bytes;
}

TEST(TSeParticleSystem, SaveLoadRoundTrip) {
    TSeParticleSystem a;
    TSeParticleDefinition d = quietDefinition();
    d.flags = 0x45;
    d.initialVelocity[1] = 3 * O / 2;
    d.velocityModulator[2] = {1, O / 4, 2 * O};
    d.acceleration[1] = -O / 8;
    d.emissionRate = 20 * O;
    d.lifetimeModulator = {5, O / 2, O};
    d.emissionLimit = 77;
    d.poolSize = 12;
    d.particleSize = 3 * O;
    d.updateFrequency = 25 * O;
    d.blendMode = 2;
    d.textureModulator = {3, 2 * O, 4 * O};
    d.emissionExtents[0] = O / 2;
    d.bounds[2] = 9 * O;
    d.preWarmUpdates = 3;
    a.setDefinition(d);
    const char* names[] = {"smoke.tga", "fire.tga"};
    ASSERT_TRUE(a.setNames(names, 2));
    const std::vector<uint8_t> bytes = savedBytes(a);
    ASSERT_GE(bytes.size(), size_t(TSeParticleSystem::kFixedPartSize));
    const char* tail = reinterpret_cast<const char*>(bytes.data()) + TSeParticleSystem::kFixedPartSize;
    // Each name is followed by a bar and two more bars close the list. The comparison runs to the
    // end of the file, so a trailing zero byte would fail it.
    EXPECT_EQ(std::string(tail, bytes.size() - TSeParticleSystem::kFixedPartSize), "smoke.tga|fire.tga|||");

    TSeParticleSystem b;
    TScFile* file = memoryFile(bytes);
    ASSERT_TRUE(b.load(file));
    file->close();
    // Comparing the raw bytes covers all fields at once, also those left at 0, so a field that
    // save or load drops is noticed.
    EXPECT_EQ(std::memcmp(&b.getDefinition(), &d, sizeof d), 0);
    ASSERT_EQ(b.getNameCount(), 2);
    EXPECT_STREQ(b.getName(1), "fire.tga");
    // Nothing sized this pool by hand: load takes the size from the definition.
    EXPECT_EQ(b.getPoolSize(), 12);
}

TEST(TSeParticleSystem, TextureLists) {
    struct Case {
        const char* list;
        std::vector<std::string> names;
    };
    // The first empty name ends the list, so "|a" gives no names and "x||y|" loses the y. A last
    // name without a bar still counts, ended by the end of the file.
    const Case cases[] = {{"a|b||", {"a", "b"}}, {"|a", {}}, {"", {}}, {"only", {"only"}}, {"x||y|", {"x"}}};
    for (const Case& k : cases) {
        TSeParticleSystem base;
        base.setDefinition(quietDefinition());
        std::vector<uint8_t> bytes = savedBytes(base);
        // Cuts off the list that save wrote, so that only the bytes of the case follow the fixed
        // part.
        bytes.resize(TSeParticleSystem::kFixedPartSize);
        bytes.insert(bytes.end(), k.list, k.list + std::strlen(k.list));
        TSeParticleSystem ps;
        TScFile* file = memoryFile(bytes);
        ASSERT_TRUE(ps.load(file)) << k.list;
        file->close();
        ASSERT_EQ(ps.getNameCount(), int32_t(k.names.size())) << k.list;
        for (size_t i = 0; i < k.names.size(); ++i) EXPECT_EQ(k.names[i], ps.getName(int32_t(i)));
    }
}

TEST(TSeParticleSystem, MalformedDefinitionsLeaveTheSystemUnchanged) {
    TSeParticleSystem base;
    base.setDefinition(quietDefinition());
    const std::vector<uint8_t> good = savedBytes(base);
    // Each call patches one 32-bit word in a fresh copy of the good bytes, so a case differs from
    // a valid file in that word alone.
    auto withWord = [&](int offset, int32_t v) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + offset, &v, 4);
        return b;
    };
    std::vector<uint8_t> longName = good;
    longName.resize(TSeParticleSystem::kFixedPartSize);
    longName.insert(longName.end(), 256, 'n');
    longName.push_back('|');
    std::vector<uint8_t> manyNames = good;
    manyNames.resize(TSeParticleSystem::kFixedPartSize);
    for (int i = 0; i < 257; ++i) {
        manyNames.push_back('t');
        manyNames.push_back('|');
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Offset 140 holds the pool size and 264 the pre-warm count. That word ends at byte 268, so a
    // file of 267 bytes is one short of holding it.
    const Case cases[] = {
        {"empty", {}},
        {"shorter than the fixed part", std::vector<uint8_t>(good.begin(), good.begin() + 267)},
        {"negative pool", withWord(140, -1)},
        {"pool beyond the cap", withWord(140, TSeParticleSystem::kMaxPoolSize + 1)},
        {"negative pre-warm", withWord(264, -5)},
        {"pre-warm beyond the cap", withWord(264, TSeParticleSystem::kMaxPreWarmUpdates + 1)},
        {"a name of 256 characters", longName},
        {"257 names", manyNames},
    };
    for (const Case& k : cases) {
        TSeParticleSystem ps;
        TSeParticleDefinition d = quietDefinition();
        // The blend mode, pool size and name set here differ from what the bytes hold. A load that
        // stores anything before it has checked the whole file would change one of them.
        d.blendMode = 3;
        ps.setDefinition(d);
        ps.setMaxParticles(4);
        const char* names[] = {"keep.tga"};
        ps.setNames(names, 1);
        TScFile* file = memoryFile(k.bytes);
        EXPECT_FALSE(ps.load(file)) << k.what;
        // The caller closes the file whether the load succeeds or not.
        file->close();
        EXPECT_EQ(ps.getBlendMode(), 3) << k.what;
        EXPECT_EQ(ps.getPoolSize(), 4) << k.what;
        ASSERT_EQ(ps.getNameCount(), 1) << k.what;
        EXPECT_STREQ(ps.getName(0), "keep.tga");
    }
    TSeParticleSystem ps;
    EXPECT_FALSE(ps.load(nullptr));
    // Exactly at the limits loads.
    std::vector<uint8_t> limit = good;
    limit.resize(TSeParticleSystem::kFixedPartSize);
    limit.insert(limit.end(), 255, 'n');
    limit.push_back('|');
    TScFile* file = memoryFile(limit);
    EXPECT_TRUE(ps.load(file));
    file->close();
}

TEST(TSeParticleSystem, LoadRefusesUnsafeTextureNamesAndReleasesOnlyOwnedTextures) {
    TSeParticleSystem ps;
    ps.setDefinition(quietDefinition());
    const char* names[] = {"/etc/passwd", "../outside.tga", "missing.tga"};
    ASSERT_TRUE(ps.setNames(names, 3));
    EXPECT_FALSE(ps.loadTextures(nullptr));
    // Names that are absolute, lead out through "..", or have no file still take a slot holding
    // null, so texture and name indices stay in step.
    ASSERT_EQ(ps.getTextureCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ps.getTexture(i), nullptr);
    // Shared textures survive a load and the destructor: they belong to the resource manager
    // (a sanitizer build reports a double free otherwise).
    struct Shared : TScTexture {
        void getInfo(int32_t*, int32_t*, int32_t*, int32_t*) override {}
        TScSurface* lockLevel(int32_t, int32_t) override { return nullptr; }
        void unlockLevel(int32_t) override {}
    } shared;
    TScTexture* list[] = {&shared};
    {
        // The holder dies at the end of this block, before the shared texture on the stack does.
        // Its load empties the list, so the texture is set a second time to have the destructor
        // meet it as well.
        TSeParticleSystem holder;
        ASSERT_TRUE(holder.setSharedTextures(list, 1));
        TSeParticleSystem base;
        base.setDefinition(quietDefinition());
        TScFile* file = memoryFile(savedBytes(base));
        EXPECT_TRUE(holder.load(file));
        file->close();
        EXPECT_EQ(holder.getTextureCount(), 0);
        ASSERT_TRUE(holder.setSharedTextures(list, 1));
    }
}

TEST(TSeParticleSystem, LoadTexturesReadsImagesThroughTheDataRoot) {
    tsc_test::ImageFiles files;
    tsc_test::Fake2DDevice device;
    tsc_test::TgaFileLayout image;
    image.width = image.height = 2;
    image.stored.assign(4, 0xFF00FF00u);
    files.put("fx/spark.tga", tsc_test::makeTga(image));
    struct Case {
        const char* folder;
        std::vector<const char*> names;
        bool all;
        std::vector<bool> loaded;
    };
    // The folder is put in front of each name. The result is true only when all images load, but a
    // missing one does not stop those after it. The last case would lead back to an existing file
    // and is refused for its "..".
    const Case cases[] = {
        {nullptr, {"fx/spark.tga"}, true, {true}},
        {"fx/", {"spark.tga", "missing.tga", "spark.tga"}, false, {true, false, true}},
        {"fx/", {"../fx/spark.tga"}, false, {false}},
    };
    for (const Case& k : cases) {
        TSeParticleSystem ps;
        ASSERT_TRUE(ps.setNames(k.names.data(), int32_t(k.names.size())));
        EXPECT_EQ(ps.loadTextures(k.folder), k.all) << k.names[0];
        ASSERT_EQ(ps.getTextureCount(), int32_t(k.names.size()));
        for (size_t i = 0; i < k.names.size(); ++i) {
            TScTexture* t = ps.getTexture(int32_t(i));
            ASSERT_EQ(t != nullptr, k.loaded[i]) << k.names[i];
            // The image reached the device: green in the 16-bit format of an image without alpha.
            if (t) {
                // Full green keeps its top five bits, 0xFF >> 3 = 31, and 31 << 6 is 0x07C0.
                EXPECT_EQ(static_cast<tsc_test::FakeTexture*>(t)->pixel(1, 1), 0x07C0u) << k.names[i];
            }
        }
    }
}

TEST(TSeParticleSystem, RenderQueuesLiveParticles) {
    std::unique_ptr<TSeRenderQueue> queue(TSeRenderQueue::create());
    TSeParticleSystem ps;
    TSeParticleDefinition d = quietDefinition();
    d.particleSize = 2 * O;
    d.alphaBirth = 255 * O;
    d.alphaDeath = 0;
    ps.setDefinition(d);
    ps.setMaxParticles(3);
    // Only the middle slot of three is filled, halfway through a life of 1000 ms; the two unused
    // slots must not reach the queue.
    ps.getParticle(1) = TSeParticle{{O, 0, -O}, {0, 0, 0}, 0, 0, 500 * O, 1000 * O, 0};
    ps.render(queue.get());
    ASSERT_EQ(queue->getParticleCount(), 1);
}

}  // namespace
