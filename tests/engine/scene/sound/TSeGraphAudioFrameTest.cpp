// The graph's audio frame and the group's positional-sound walk over small scenes, and the group's
// bounds and traversal with real sound nodes. Expected words that are not plain inputs come from
// tests/engine/scene/sound/sound_model.py.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioMixer.h"
#include "engine/core/shell/TScFatal.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "tests/engine/scene/sound/SoundTestSupport.h"

using namespace tse_scene_test;
using namespace tse_sound_test;

namespace {

// A geometry under parent whose drawable spans the box between the two corners.
TSeGraphGeometry* addBox(TSeGraph* graph, int32_t index, int32_t parent, const TScVector3& lo,
                         const TScVector3& hi) {
    TSeGraphGeometry* g = TSeGraphGeometry::create(graph, index);
    DrawableDouble* d = DrawableDouble::create(graph, index + 1);
    d->points = {lo, hi};
    graph->attach(index, index + 1);
    g->setInParentBounds(true);
    graph->attach(parent, index);
    return g;
}

}  // namespace

TEST(TSeGraphAudioFrame, NothingIsHeardWithoutAnActiveMicrophone) {
    SoundScene scene;
    scene.root->setWorldBounds(false);
    scene.addSource(5, V(O, 0, 0), F(O), F(10 * O));
    scene.microphone->refresh();
    scene.graph->setActiveMicrophoneIndex(-1);
    scene.frame(40);
    EXPECT_EQ(scene.scape->getTimeNow(), 0) << "no frame began";
    EXPECT_EQ(scene.scape->getAudibleVolume(), nullptr);

    scene.graph->setActiveMicrophoneIndex(5);  // a sound source, not a microphone
    scene.frame(80);
    EXPECT_EQ(scene.scape->getTimeNow(), 0);

    // A pending microphone takes over in the same frame.
    scene.graph->setPendingMicrophone(1);
    scene.frame(120);
    EXPECT_EQ(scene.graph->getActiveMicrophoneIndex(), 1);
    EXPECT_EQ(scene.graph->getPendingMicrophoneIndex(), -1);
    EXPECT_EQ(scene.scape->getTimeNow(), 120);
    EXPECT_EQ(scene.scape->getAudibleVolume(), scene.microphone->getRangeVolume());
    EXPECT_NE(scene.heard(5), nullptr);
}

TEST(TSeGraphAudioFrame, TheWalkEntersOnlyAudibleGroupsInsideTheRange) {
    // root -> g -> a static source at (10, 0, 0), 10 from the microphone at the origin; g's content
    // lies where the case puts it.
    struct Case {
        const char* what;
        TScVector3 boxLo, boxHi;
        bool audioEnabled, groupAudible, sourceAudible, heard;
    };
    const Case cases[] = {
        {"the group's content around the source", V(8 * O, -O, -O), V(12 * O, O, O), true, true, true, true},
        {"the group's content out of range", V(99 * O, -O, -O), V(101 * O, O, O), true, true, true, false},
        {"audio disabled on the group", V(8 * O, -O, -O), V(12 * O, O, O), false, true, true, false},
        {"the group not audible", V(8 * O, -O, -O), V(12 * O, O, O), true, false, true, false},
        {"the source not audible", V(8 * O, -O, -O), V(12 * O, O, O), true, true, false, false},
    };
    for (const Case& c : cases) {
        SoundScene scene;
        scene.root->setWorldBounds(false);
        TSeGraphGroup* g = TSeGraphGroup::create(scene.graph.get(), 2);
        scene.graph->attach(0, 2);
        addBox(scene.graph.get(), 3, 2, c.boxLo, c.boxHi);
        TSeGraphSoundSource* s = scene.addSource(5, V(10 * O, 0, 0), F(O), F(20 * O), nullptr, 2);
        settle(scene.root);
        scene.microphone->refresh();
        g->setAudioEnabled(c.audioEnabled);
        if (!c.groupAudible)
            g->setAudibleLocal(false);
        if (!c.sourceAudible)
            s->setAudibleLocal(false);
        scene.frame(40);
        EXPECT_EQ(scene.heard(5) != nullptr, c.heard) << c.what;
    }
}

// The game's frame over a small race: a track, a crowd beside the microphone and a car whose engine
// drives toward it and then away out of range, heard through the engine's mixer.
using TSeGraphAudioFrameMixer = MixerFixture;

TEST_F(TSeGraphAudioFrameMixer, ASmallRaceReachesTheMixerChannels) {
    if (tscIsQuitRequested())
        GTEST_SKIP() << "an earlier test in this process stopped the engine: the output thread is gone";
    std::unique_ptr<TScAudioSample> crowdSample = MixerFixture::sample(11025.0f, fx(0.5), 1 << 16);
    std::unique_ptr<TScAudioSample> engineSample = MixerFixture::sample(22050.0f, fx(1.0), 1 << 16);
    ASSERT_TRUE(crowdSample && engineSample);
    SoundScene scene;
    addBox(scene.graph.get(), 2, 0, V(-100 * O, -10 * O, -100 * O), V(100 * O, 10 * O, 100 * O));
    TSeGraphSoundSource* crowd = scene.addSource(4, V(5 * O, 0, 0), F(O), F(10 * O), crowdSample.get());
    TSeGraphSoundSource* distant = scene.addSource(5, V(-80 * O, 0, 0), F(O), F(100 * O), crowdSample.get());
    TSeGraphGroup* car = TSeGraphGroup::create(scene.graph.get(), 10);
    scene.graph->attach(0, 10);
    car->setTicking(true);
    car->setLocalMatrix(translation(30 * O, 0, 0));
    addBox(scene.graph.get(), 11, 10, V(-O, -O, -O), V(O, O, O));
    TSeGraphSoundSource* engine =
        scene.addSource(13, V(0, 0, 0), F(10 * O), F(40 * O), engineSample.get(), 10);
    for (TSeGraphSoundSource* s : {crowd, distant, engine}) s->setLoop(true);
    settle(scene.root);

    scene.frame(0);
    ASSERT_TRUE(crowd->isPlaying());
    ASSERT_TRUE(engine->isPlaying());
    EXPECT_FALSE(distant->isPlaying()) << "beyond the microphone's range";
    EXPECT_EQ(TScAudio::getVolume(crowd->getVoice()).raw(), 991);
    EXPECT_EQ(TScAudio::getFrequency(crowd->getVoice()), 11025.0f);
    EXPECT_EQ(TScAudio::getVolume(engine->getVoice()).raw(), 3398);
    EXPECT_EQ(TScAudio::getFrequency(engine->getVoice()), 22050.0f);

    car->setLocalMatrix(translation(26 * O, 0, 0));
    scene.frame(40);
    EXPECT_EQ(TScAudio::getVolume(engine->getVoice()).raw(), 5971);
    EXPECT_EQ(TScAudio::getFrequency(engine->getVoice()), 34397.9453125f) << "approaching: pitch up";
    EXPECT_EQ(TScAudio::getVolume(crowd->getVoice()).raw(), 991);
    EXPECT_EQ(TScAudio::getFrequency(crowd->getVoice()), 11025.0f) << "standing still";

    // The mix runs: each channel moves through its sample at its own frequency.
    const uint32_t engineVoice = engine->getVoice();
    ASSERT_EQ(m_platform.nullAudioSink()->runOffline(4), 4);
    // Read together: the output thread may still be mixing the last block.
    TScAudioMixer* mixer = static_cast<TScAudioMixer*>(m_context.audioDevice);
    mixer->lockDevice();
    const double crowdFrames = TScAudio::getPosition(crowd->getVoice());
    const double engineFrames = TScAudio::getPosition(engineVoice);
    mixer->unlockDevice();
    ASSERT_GT(crowdFrames, 1000.0);
    EXPECT_NEAR(engineFrames / crowdFrames, 34397.9453125 / 11025.0, 0.01);

    // The car leaves the range: its group is no longer walked and the engine stops.
    car->setLocalMatrix(translation(60 * O, 0, 0));
    scene.frame(80);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_FALSE(TScAudio::isPlaying(engineVoice));
    EXPECT_TRUE(crowd->isPlaying());
}

TEST(TSeGraphGroup, BoundsAndTraversalWithSoundNodes) {
    // g at (100, 0, 0) holds a sound source and a microphone; each is static or moving.
    struct Case {
        const char* what;
        bool movingSource, movingMicrophone;
    };
    const Case cases[] = {
        {"both static", false, false},
        {"a moving source", true, false},
        {"a moving microphone", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TSeGraph> graph = boxGraph();
        TSeGraphGroup* root = TSeGraphGroup::create(graph.get(), 0);
        TSeGraphGroup* g = TSeGraphGroup::create(graph.get(), 1);
        root->setLocalMatrix(identity());
        graph->setRootIndex(0);
        graph->attach(0, 1);
        g->setStatic(false);  // moved below
        g->setLocalMatrix(translation(100 * O, 0, 0));
        TSeGraphSoundSource* s = TSeGraphSoundSource::create(graph.get(), 2);
        TSeGraphMicrophone* m = TSeGraphMicrophone::create(graph.get(), 3);
        s->setPosition(V(O, 2 * O, 3 * O));
        m->setPosition(V(-5 * O, 0, 0));
        m->setRange(F(2 * O));
        graph->attach(1, 2);
        graph->attach(1, 3);
        EXPECT_TRUE(g->hasAudioChildren());
        EXPECT_TRUE(root->hasSubtreeAudio());
        if (c.movingSource)
            s->setStatic(false);
        if (c.movingMicrophone)
            m->setStatic(false);
        settle(root);
        // Sound nodes play no part in the cached bounds, moving or not.
        EXPECT_EQ(g->getLocalBounds()->getState(), TSeBoundingVolume::EMPTY);
        EXPECT_TRUE(g->isSubtreeStatic());

        graph->updateAudioPass();
        expectVector(s->getWorldPosition(), 101 * O, 2 * O, 3 * O, "source");
        expectVector(m->getWorldPosition(), 95 * O, 0, 0, "microphone");
        TSeBoundingVolume expected(TSeBoundingVolume::BOX);
        if (c.movingSource)
            expected.extend(V(101 * O, 2 * O, 3 * O));
        if (c.movingMicrophone)
            expected.extend(V(95 * O, 0, 0));
        expectSameVolume(*g->getWorldBounds(), expected, "world bounds: the moving points only");

        // Moving the group carries both nodes and the microphone's range at the next pass.
        g->setLocalMatrix(translation(0, 0, 50 * O));
        graph->updateAudioPass();
        expectVector(s->getWorldPosition(), O, 2 * O, 53 * O, "source after the move");
        TSeSphere range;
        m->getRangeVolume()->getFastSphere(range);
        expectVector(range.center, -5 * O, 0, 50 * O, "range after the move");
    }
}
