/*
 * Compares two seeded generators with precomputed output sequences and checks the life cycle of
 * the heap-allocated one. TScRandom is made by a factory, holds state that destroy() gives up, and
 * is wrapped in an owning pointer here; TScFastRandom is a plain object built from its seed. In
 * both, the same seed must reproduce the same sequence.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/math/TScRandom.h"

namespace {

struct RandomDeleter {
    void operator()(TScRandom* r) const {
        // destroy() needs a live object, so it comes before delete. A unique_ptr skips its deleter
        // when it holds null, so a failed create() is harmless here.
        r->destroy();
        delete r;
    }
};
using RandomPtr = std::unique_ptr<TScRandom, RandomDeleter>;

// Values from an independent Python model of the generator (outputs 1-4, 351-353 and 703-705).
struct RandomGolden {
    uint32_t seed;
    uint32_t first[4];
    uint32_t later[6];  // outputs at indices 350, 351, 352, 702, 703, 704
};

const RandomGolden kRandomGolden[] = {
    {0u,
     {0x33d638c8, 0xc7deb931, 0x42234edb, 0xa6447ef4},
     {0xb5f92bc5, 0x7ac99f70, 0xb4412bcb, 0xe334dc68, 0xf216f8b8, 0x006ff34a}},
    {1u,
     {0x59ca28ef, 0xbd16d10a, 0x89f5ec35, 0xf90d5455},
     {0xfaefb982, 0x50b810d8, 0xe527df57, 0xe8062071, 0x37f6d5ac, 0x1b1c7836}},
    {12345u,
     {0xee61df17, 0xdd2135bc, 0xb7db8ba5, 0xcc7c22de},
     {0x91e3cb37, 0x5df9a44e, 0xef3f199e, 0x336e92e1, 0xb2fcc857, 0x0249ba96}},
    {0xDEADBEEFu,
     {0x00a7a812, 0xc6ede30e, 0x0546bead, 0xc918da54},
     {0xdc38779e, 0xe88e3689, 0x601b7dbc, 0x3eef3662, 0x28ab57fe, 0x6900ee2a}},
};

TEST(TScRandom, MatchesIndependentModelAcrossRegenerations) {
    for (const RandomGolden& g : kRandomGolden) {
        RandomPtr r(TScRandom::create(g.seed));
        ASSERT_NE(r, nullptr);
        std::vector<uint32_t> out;
        // The 705 draws reach index 704, the last one compared. All are drawn in sequence, since
        // an output depends on how many came before it.
        for (int i = 0; i < 705; ++i) out.push_back(r->next());
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], g.first[i]) << "seed " << g.seed << " i " << i;
        const int idx[6] = {350, 351, 352, 702, 703, 704};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(out[idx[i]], g.later[i]) << "seed " << g.seed << " i " << idx[i];
    }
}

TEST(TScRandom, ReseedRestartsAndInstancesAgree) {
    RandomPtr a(TScRandom::create(77));
    RandomPtr b(TScRandom::create(77));
    ASSERT_TRUE(a && b);
    std::vector<uint32_t> first;
    // Drawing from a and b in turn would break the match if the two shared state.
    for (int i = 0; i < 400; ++i) {
        first.push_back(a->next());
        EXPECT_EQ(first.back(), b->next());
    }
    // Reseeding happens after 400 draws, in mid-sequence, so leftovers of the old position or
    // state would change the replay.
    a->seed(77);
    for (int i = 0; i < 400; ++i) EXPECT_EQ(a->next(), first[i]);
    a->seed(0);
    EXPECT_EQ(a->next(), kRandomGolden[0].first[0]);
}

TEST(TScRandom, DestroyedGeneratorIsInert) {
    // A raw pointer is used because RandomPtr would call destroy() a second time.
    TScRandom* r = TScRandom::create(5);
    ASSERT_NE(r, nullptr);
    r->destroy();
    EXPECT_EQ(r->next(), 0u);
    r->seed(3);  // no state to fill: must not crash
    delete r;
    // The clock seed differs from run to run, so no output can be compared.
    RandomPtr c(TScRandom::createFromClock());
    EXPECT_NE(c, nullptr);
}

TEST(TScFastRandom, MatchesIndependentModel) {
    struct Case {
        uint32_t seed;
        uint32_t out[6];
    };
    // The first outputs for seeds 0 and 0x80000000 differ in the top bit alone, so it takes the
    // later ones to tell the kinds of shift apart.
    const Case cases[] = {
        {0u, {0x45c18942, 0x9ceaea0a, 0xd6f8c406, 0x86b42351, 0xa69a9497, 0xbc1ea136}},
        {1u, {0x5b1e1b3e, 0x823d7876, 0x5bcfa086, 0x9863b16d, 0x9c516f10, 0x1735ac0d}},
        {12345u, {0x1bc2a21f, 0xb7b313bb, 0xa74bcdae, 0x3a9e7036, 0x57f34a68, 0xd6429e9b}},
        {0xDEADBEEFu, {0x14250164, 0xbf014b38, 0xb421ea10, 0xed9c121a, 0xbde1b315, 0x2d2edff5}},
        // Negative first word: the shift is arithmetic, not a rotation.
        {0x80000000u, {0xc5c18942, 0x1ce6ea0a, 0x56e8c406, 0x06b82331, 0x268a9477, 0x3f02a1b6}},
    };
    for (const Case& c : cases) {
        TScFastRandom r(c.seed);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(r.next(), c.out[i]) << "seed " << c.seed << " i " << i;
    }
    TScFastRandom reseeded(99);
    reseeded.seed(0);
    EXPECT_EQ(reseeded.next(), 0x45c18942u);
}

}  // namespace
