// Expected words that are not plain inputs come from tests/engine/scene/sound/sound_model.py.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/scene/sound/TSeSoundScape.h"
#include "tests/engine/core/AllocationProbe.h"
#include "tests/engine/scene/sound/SoundTestSupport.h"

using namespace tse_scene_test;
using namespace tse_sound_test;

namespace {

// Node indices in list order, so a test can compare order and content at once.
std::vector<int32_t> indicesOf(const TSeSoundList& list) {
    std::vector<int32_t> out;
    for (const TSeSoundList::Node* n = list.first(); n; n = n->next) out.push_back(n->record.nodeIndex);
    return out;
}

// Walks the list both ways: the back links must mirror the forward ones.
bool linksAgree(const TSeSoundList& list) {
    // The first node must have a null back link, and each later one must point to the node just
    // visited. An empty list passes.
    const TSeSoundList::Node* prev = nullptr;
    for (const TSeSoundList::Node* n = list.first(); n; n = n->next) {
        if (n->prev != prev)
            return false;
        prev = n;
    }
    return true;
}

}  // namespace

// The ticker is declared before the graph, which holds a plain pointer to it, so it is destroyed
// later. Creation sets both frame times to the scene time, so no time has elapsed yet, and fills
// the pools of both lists.
TEST(TSeSoundScape, CreatedResetAtTheSceneTime) {
    TSeGraphTicker ticker;
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    graph->setTicker(&ticker);
    graph->setTime(1234);
    std::unique_ptr<TSeSoundScape> scape(TSeSoundScape::create(graph.get()));
    ASSERT_TRUE(scape);
    EXPECT_EQ(scape->getGraph(), graph.get());
    EXPECT_EQ(scape->getDopplerScale().raw(), 10 * O);
    EXPECT_TRUE(scape->isEnabled());
    EXPECT_EQ(scape->getTimeNow(), 1234);
    EXPECT_EQ(scape->getTimeBefore(), 1234);
    EXPECT_EQ(scape->getAudibleVolume(), nullptr);
    EXPECT_EQ(scape->getCurrentList().size(), 0);
    EXPECT_EQ(scape->getCurrentList().pooled(), TSeSoundList::kInitialNodes);
    EXPECT_EQ(scape->getPreviousList().pooled(), TSeSoundList::kInitialNodes);

    graph->setTicker(nullptr);
    // The scape takes the time again on reset, so the missing ticker shows here and not at
    // setTicker.
    scape->reset();
    EXPECT_EQ(scape->getTimeNow(), 0) << "a graph without ticker is at time 0";
}

TEST(TSeSoundScape, ReportsStaySortedByNodeIndex) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    std::unique_ptr<TSeSoundScape> scape(TSeSoundScape::create(graph.get()));
    scape->beginFrame();
    // Out of order, around the cursor in both directions, past the pool's ten nodes, and one
    // index twice (the later report wins).
    const int32_t order[] = {40, 10, 30, 20, 25, 90, 5, 60, 70, 80, 50, 15, 30};
    // Index 30 comes twice in the array and once more below, so fourteen reports make twelve
    // records. The last report for 30 replaces the level: 999, not 30. The pitch is 1.0 throughout
    // because endFrame has not run.
    for (int32_t i : order) scape->addSource(i, TScFixed::fromRaw(i), TScFixed::fromRaw(2 * i));
    scape->addSource(30, TScFixed::fromRaw(999), TScFixed::fromRaw(7));
    const TSeSoundList& list = scape->getCurrentList();
    EXPECT_EQ(indicesOf(list), (std::vector<int32_t>{5, 10, 15, 20, 25, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_TRUE(linksAgree(list));
    for (const TSeSoundList::Node* n = list.first(); n; n = n->next) {
        const int32_t i = n->record.nodeIndex;
        EXPECT_EQ(n->record.level.raw(), i == 30 ? 999 : i) << i;
        EXPECT_EQ(n->record.pitch.raw(), O) << i;
    }
    // The next frame takes its nodes from the emptied list's pool.
    scape->beginFrame();
    EXPECT_EQ(scape->getCurrentList().size(), 0);
    EXPECT_EQ(scape->getCurrentList().pooled(), TSeSoundList::kInitialNodes);
    EXPECT_EQ(scape->getPreviousList().size(), 12);
    scape->beginFrame();
    EXPECT_EQ(scape->getCurrentList().pooled(), 12)
        << "the twelve nodes of two frames ago are back in the pool";
}

// The pitch is 1 minus the change of squared distance divided by (scale x elapsed ms). With scale
// 4.0 and 40 ms the divisor is 160: 100 to 140 gives 1 - 40/160 = 0.75, or 49152 raw; 300 to 100
// gives 1 + 200/160 = 2.25, which is not capped; 100 to 300 would give -0.25 and is held at 0.
// With no elapsed time there is nothing to divide by and the pitch stays 1.0.
TEST(TSeSoundScape, DopplerPitchFromTheChangeOfSquaredDistance) {
    struct Case {
        const char* what;
        int32_t elapsedMs;
        double before, now;
        int32_t pitch;
    };
    const Case cases[] = {
        {"moving away: 100.0 to 140.0 over 40 ms", 40, 100, 140, 49152},
        {"approaching: 140.0 to 100.0", 40, 140, 100, 81920},
        {"approaching fast: above 2.0", 40, 300, 100, 147456},
        {"moving away fast: held at 0", 40, 100, 300, 0},
        {"standing still", 40, 100, 100, O},
        {"equal scene times (paused)", 0, 100, 140, O},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TSeGraph> graph(TSeGraph::create());
        TSeGraphTicker ticker;
        graph->setTicker(&ticker);
        graph->setTime(1000);
        std::unique_ptr<TSeSoundScape> scape(TSeSoundScape::create(graph.get()));
        scape->setDopplerScale(F(4 * O));
        scape->beginFrame();
        scape->addSource(3, F(O), fx(c.before));
        // The graph has no node 3. endFrame still works out the record's pitch, so this test needs
        // neither a source nor a mixer.
        scape->endFrame();
        EXPECT_EQ(scape->getCurrentList().first()->record.pitch.raw(), O) << c.what << ": first heard";
        graph->setTime(1000 + c.elapsedMs);
        scape->beginFrame();
        scape->addSource(3, F(O), fx(c.now));
        scape->endFrame();
        EXPECT_EQ(scape->getTimeBefore(), 1000) << c.what;
        EXPECT_EQ(scape->getCurrentList().first()->record.pitch.raw(), c.pitch) << c.what;
    }
}

using TSeSoundScapeMixer = MixerFixture;

// Reports are made by hand, without the graph's walk, so the test decides which sources are heard,
// at what level and how far away. The sample's volume is 1.0, so a channel's volume equals the
// reported level.
TEST_F(TSeSoundScapeMixer, FramesStartTuneAndStopTheSources) {
    std::unique_ptr<TScAudioSample> sample = MixerFixture::sample(22050.0f);
    SoundScene scene;
    scene.scape->setDopplerScale(F(4 * O));
    TSeGraphSoundSource* a = scene.addSource(5, V(0, 0, 0), F(O), F(10 * O), sample.get());
    TSeGraphSoundSource* b = scene.addSource(6, V(0, 0, 0), F(O), F(10 * O), sample.get());
    TSeGraphSoundSource* off = scene.addSource(7, V(0, 0, 0), F(O), F(10 * O), sample.get());
    off->setEnabled(false);

    scene.graph->setTime(40);
    scene.scape->beginFrame();
    scene.scape->addSource(5, fx(0.5), F(100 * O));
    // Node 7 is reported although it is disabled, so endFrame itself has to leave it silent.
    scene.scape->addSource(7, F(O), F(100 * O));
    scene.scape->endFrame();
    ASSERT_TRUE(a->isPlaying());
    EXPECT_FALSE(b->isPlaying());
    EXPECT_FALSE(off->isPlaying()) << "a disabled source is not started";
    EXPECT_EQ(TScAudio::getVolume(a->getVoice()).raw(), fx(0.5).raw());
    EXPECT_EQ(TScAudio::getFrequency(a->getVoice()), 22050.0f) << "pitch 1.0 when first heard";
    const uint32_t voiceA = a->getVoice();

    // Node 5 was in the last frame's list, so it gets a Doppler pitch: 1 - (140 - 100) / (4 x 40)
    // = 0.75. Node 6 is new in this frame and starts at 1.0.
    scene.graph->setTime(80);
    scene.scape->beginFrame();
    scene.scape->addSource(5, fx(0.25), F(140 * O));
    scene.scape->addSource(6, F(O), F(20 * O));
    scene.scape->endFrame();
    EXPECT_EQ(a->getVoice(), voiceA) << "a playing source is not started again";
    EXPECT_EQ(TScAudio::getVolume(voiceA).raw(), fx(0.25).raw());
    EXPECT_EQ(TScAudio::getFrequency(voiceA), 22050.0f * 0.75f) << "moving away lowers the pitch";
    ASSERT_TRUE(b->isPlaying());
    EXPECT_EQ(TScAudio::getFrequency(b->getVoice()), 22050.0f);

    // Node 5 is not reported this time. endFrame finds it in the previous list but not in the
    // current one and stops it; node 6 is in both and plays on.
    scene.graph->setTime(120);
    scene.scape->beginFrame();
    scene.scape->addSource(6, F(O), F(20 * O));
    scene.scape->endFrame();
    EXPECT_FALSE(a->isPlaying()) << "not heard this frame";
    EXPECT_FALSE(TScAudio::isPlaying(voiceA));
    EXPECT_TRUE(b->isPlaying());

    // Taken before reset, so the mixer can still be asked about the voice afterwards.
    const uint32_t voiceB = b->getVoice();
    scene.scape->reset();
    EXPECT_FALSE(b->isPlaying()) << "reset stops what was heard in the last frame";
    EXPECT_FALSE(TScAudio::isPlaying(voiceB));
    EXPECT_EQ(scene.scape->getCurrentList().size(), 0);
    EXPECT_EQ(scene.scape->getPreviousList().size(), 0);
    EXPECT_EQ(scene.scape->getTimeNow(), 120);
    EXPECT_EQ(scene.scape->getTimeBefore(), 120);
}

// Records name nodes by index, so an index may have no node, or one of another type, by the time
// the scape looks it up. Both cases are made here: 5 stays empty and 6 becomes a helper.
TEST_F(TSeSoundScapeMixer, VanishedNodesAreSkipped) {
    std::unique_ptr<TScAudioSample> sample = MixerFixture::sample(22050.0f);
    SoundScene scene;
    TSeGraphSoundSource* a = scene.addSource(5, V(0, 0, 0), F(O), F(10 * O), sample.get());
    scene.addSource(6, V(0, 0, 0), F(O), F(10 * O), sample.get());
    scene.scape->beginFrame();
    scene.scape->addSource(5, F(O), F(O));
    scene.scape->addSource(6, F(O), F(O));
    scene.scape->endFrame();
    const uint32_t voice = a->getVoice();
    ASSERT_TRUE(TScAudio::isPlaying(voice));

    // The race unloads: every node goes, and a new scene puts a helper where a source was.
    scene.graph->clear();
    // From here on a points to a destroyed node; the copied voice number is used instead.
    EXPECT_FALSE(TScAudio::isPlaying(voice));
    ASSERT_TRUE(TSeGraphHelper::create(scene.graph.get(), 6));
    scene.scape->reset();
    EXPECT_EQ(scene.scape->getCurrentList().size(), 0);

    // The same in the middle of a frame: records of missing nodes are neither applied nor stopped.
    scene.scape->beginFrame();
    scene.scape->addSource(5, F(O), F(O));
    scene.scape->addSource(6, F(O), F(O));
    scene.scape->endFrame();
    // This second, empty frame moves the two records into the previous list, where endFrame looks
    // for sources to stop. The frame before it covered applying them.
    scene.scape->beginFrame();
    scene.scape->endFrame();
    EXPECT_EQ(scene.graph->getObject(6)->getTypeId(), TSE_OBJECT_HELPER);
}

TEST(TSeSoundScape, SteadyFramesAllocateNothing) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    SoundScene scene;
    scene.root->setWorldBounds(false);
    scene.microphone->refresh();
    // Fourteen sources at x = 0 to 13, within max distance 20 and range 50, are more than the ten
    // nodes a list starts with.
    for (int32_t i = 0; i < 14; ++i) scene.addSource(10 + i, V(i * O, 0, 0), F(O), F(20 * O));
    scene.frame(0);
    // Each list has its own pool, so two frames are needed before both have grown to fourteen
    // nodes. The probe starts after that, and reset must hand the nodes back for the last frame to
    // need no new ones.
    scene.frame(40);
    ASSERT_EQ(scene.scape->getCurrentList().size(), 14);
    tsc_test::AllocationProbe probe;
    for (int32_t t = 80; t < 400; t += 40) scene.frame(t);
    scene.scape->reset();
    scene.frame(440);
    EXPECT_EQ(probe.allocations(), 0);
}

TEST(TSeSoundScape, OutOfMemoryAtEveryStep) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    SoundScene scene;
    scene.root->setWorldBounds(false);
    scene.microphone->refresh();
    for (int32_t i = 0; i < 12; ++i) scene.addSource(10 + i, V(i * O, 0, 0), F(O), F(20 * O));
    // The scene is built before this call, so the body exercises the scape and its frames. Twelve
    // sources go two beyond a list's ten nodes, which makes the lists allocate during the frames
    // as well as at creation.
    const int64_t total = tsc_test::forEachAllocationFailure([&](tsc_test::AllocationProbe& probe) {
        {
            std::unique_ptr<TSeSoundScape> scape(TSeSoundScape::create(scene.graph.get()));
            if (!scape) {
                EXPECT_TRUE(probe.failed());
                return;
            }
            for (int32_t t = 0; t < 120; t += 40) {
                scene.graph->setTime(t);
                scene.graph->updateAudioPass();
                scene.graph->updateAudio(scape.get());
            }
            // Three frames have used both lists by now. A report that gets no node is dropped, but
            // the links must stay whole and the ten pooled nodes must still be filled.
            const int32_t heard = scape->getCurrentList().size();
            EXPECT_TRUE(linksAgree(scape->getCurrentList()));
            if (!probe.failed())
                EXPECT_EQ(heard, 12);
            else
                EXPECT_GE(heard, 10) << "only the reports beyond the pool can be lost";
        }
        // The inner block has ended, so the scape is destroyed and its nodes must have been given
        // back, whether or not an allocation failed.
        EXPECT_EQ(probe.liveBlocks(), 0);
    });
    EXPECT_GT(total, 20);
}
