// Expected words that are not plain inputs come from tests/engine/scene/sound/sound_model.py.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/audio/TScAudio.h"
#include "engine/scene/sound/TSeGraphSoundSource.h"
#include "tests/engine/scene/sound/SoundTestSupport.h"

using namespace tse_scene_test;
using namespace tse_sound_test;

// Both distances start at 0, which leaves a new source audible just at the microphone's own
// position, as the max 0 case of the level table shows. The sample frequency is 0 until a sample
// or a setter supplies one.
TEST(TSeGraphSoundSource, CreationValues) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphSoundSource* s = TSeGraphSoundSource::create(graph.get(), 3);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getTypeId(), 10);
    EXPECT_EQ(s->getFlags(), 0x71u);
    expectVector(s->getPosition(), 0, 0, 0);
    expectVector(s->getDirection(), 0, -O, 0);
    EXPECT_FALSE(s->isDirectional());
    EXPECT_EQ(s->getVolume().raw(), O);
    EXPECT_EQ(s->getPitchFactor().raw(), O);
    EXPECT_EQ(s->getBaseVolume().raw(), O);
    EXPECT_EQ(s->getMinDistance().raw(), 0);
    EXPECT_EQ(s->getMaxDistance().raw(), 0);
    EXPECT_FALSE(s->isLooping());
    EXPECT_EQ(s->getSample(), nullptr);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->getSampleFrequency(), 0.0f);
}

// The microphone at (1, 2, 3); each source lies at the offset from it and reports to a frame.
TEST(TSeGraphSoundSource, LevelAtTheActiveMicrophone) {
    // The last two columns are raw 16.16 words: 5 away gives 25 x 65536 = 1638400. The level falls
    // with the squared distance: for min 1, max 10 and 5 away, (1/25 - 1/100) / (1 - 1/100) is
    // about 0.0303, and so is 1983 / 65536. Master level 0.5 halves that to 991.
    struct Case {
        const char* what;
        double master, range, minDistance, maxDistance;
        TScVector3 offset;
        bool heard;
        int32_t level, distanceSquared;
    };
    // The largest 16.16 word, just under 32768. 100 squared is 10000 and fits; 200 squared is
    // 40000 and does not, so that source is silent although its max distance and the range are
    // both 300.
    const int32_t far = 0x7FFFFFFF;
    // For 100 away with min 50 and max 300, 12322 / 65536 is 0.188. That agrees with the squared
    // falloff when 300 squared is held at the 16.16 limit: 2500/10000 = 0.25, 2500/32768 = 0.0763,
    // and (0.25 - 0.0763) / (1 - 0.0763) = 0.188. The offset 655 is a raw word, about 0.01; its
    // square is 6.5 raw steps, kept as 6.
    const Case cases[] = {
        {"at the microphone, whatever the distances", 0.75, 50, 1, 10, V(0, 0, 0), true, 49152, 0},
        {"min 1, max 10, 5 away", 1, 50, 1, 10, V(5 * O, 0, 0), true, 1983, 1638400},
        {"the same with master level 0.5", 0.5, 50, 1, 10, V(0, 3 * O, 4 * O), true, 991, 1638400},
        {"min 4, max 10, 2 away: clamped to full", 1, 50, 4, 10, V(0, 0, -2 * O), true, O, 262144},
        {"beyond the microphone's range", 1, 3, 1, 10, V(5 * O, 0, 0), false, 0, 0},
        {"beyond the max distance", 1, 50, 1, 10, V(12 * O, 0, 0), false, 0, 0},
        {"100 away in one axis, range and max 300", 1, 300, 50, 300, V(100 * O, 0, 0), true, 12322,
         655360000},
        {"200 away in one axis: infinitely far", 1, 300, 50, 300, V(-200 * O, 0, 0), false, 0, far},
        {"min = max = 5, 3 away: full", 1, 50, 5, 5, V(3 * O, 0, 0), true, O, 589824},
        {"min = max = 5, 5 away: silent", 1, 50, 5, 5, V(0, 5 * O, 0), false, 0, 0},
        {"max 0 is heard only at the microphone", 1, 50, 0, 0, V(O / 2, 0, 0), false, 0, 0},
        {"min 0 is silent away from the microphone", 1, 50, 0, 10, V(5 * O, 0, 0), false, 0, 0},
        {"almost at the microphone: full, not wrapped", 1, 50, 1, 10, V(655, 0, 0), true, O, 6},
    };
    for (const Case& c : cases) {
        SoundScene scene;
        scene.microphone->setPosition(V(O, 2 * O, 3 * O));
        scene.microphone->setMasterLevel(fx(c.master));
        scene.microphone->setRange(fx(c.range));
        scene.microphone->refresh();
        TSeGraphSoundSource* s =
            scene.addSource(5, V(O, 2 * O, 3 * O) + c.offset, fx(c.minDistance), fx(c.maxDistance));
        // updateLevel is called directly, without the graph's walk, and endFrame is left out, so
        // the record is read as it was reported, with its pitch still 1.0.
        scene.scape->beginFrame();
        s->updateLevel(scene.scape.get());
        const TSeSoundRecord* r = scene.heard(5);
        ASSERT_EQ(r != nullptr, c.heard) << c.what;
        // A silent source leaves no record, so its level and distance columns are not compared.
        if (!r)
            continue;
        EXPECT_EQ(r->level.raw(), c.level) << c.what;
        EXPECT_EQ(r->distanceSquared.raw(), c.distanceSquared) << c.what;
        EXPECT_EQ(r->pitch.raw(), O) << c.what;
    }
}

// The three reports share one frame, and a record stays in the list until the next beginFrame. The
// case that is heard therefore has to come last, or its record would hide a failure of the silent
// ones.
TEST(TSeGraphSoundSource, ADisabledSourceOrOneWithoutMicrophoneReportsNothing) {
    SoundScene scene;
    scene.microphone->refresh();
    TSeGraphSoundSource* s = scene.addSource(5, V(O, 0, 0), F(O), F(10 * O));
    s->setEnabled(false);
    scene.scape->beginFrame();
    s->updateLevel(scene.scape.get());
    EXPECT_EQ(scene.heard(5), nullptr) << "disabled";
    s->setEnabled(true);
    scene.graph->setActiveMicrophoneIndex(5);  // not a microphone
    s->updateLevel(scene.scape.get());
    EXPECT_EQ(scene.heard(5), nullptr) << "no active microphone";
    scene.graph->setActiveMicrophoneIndex(1);
    s->updateLevel(scene.scape.get());
    EXPECT_NE(scene.heard(5), nullptr);
}

TEST(TSeGraphSoundSource, VolumeAndPitchHelpers) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphSoundSource* s = TSeGraphSoundSource::create(graph.get(), 1);
    s->setFrequencyShift(100.0f);
    EXPECT_EQ(s->getPitchFactor().raw(), O) << "no sample frequency known: the factor stays";

    s->setSampleFrequency(22050.0f);
    s->setBaseVolume(fx(0.5));
    struct Step {
        const char* what;
        void (*apply)(TSeGraphSoundSource*);
        int32_t volume, pitchFactor;
    };
    // The steps build on each other, so their order matters. Shifts in Hz are taken relative to
    // the sample frequency: 1 + 2205/22050 is 72089.6 raw, kept as 72089, and -4410 is -0.2, so
    // 98304 - 13107.2 is kept as 85196. Volume shifts are relative to the base volume: 0.25 on
    // base 0.5 adds 0.5, giving 1.5 and then 2.0.
    const Step steps[] = {
        {"setFrequencyShift 0.0", [](TSeGraphSoundSource* x) { x->setFrequencyShift(0.0f); }, O, O},
        {"setFrequencyShift a tenth", [](TSeGraphSoundSource* x) { x->setFrequencyShift(2205.0f); }, O,
         72089},
        {"setPitchFactor 1.5", [](TSeGraphSoundSource* x) { x->setPitchFactor(fx(1.5)); }, O, 98304},
        {"shiftFrequency -4410 from 1.5", [](TSeGraphSoundSource* x) { x->shiftFrequency(-4410.0f); }, O,
         85196},
        {"scalePitchFactor 0.5", [](TSeGraphSoundSource* x) { x->scalePitchFactor(fx(0.5)); }, O, 42598},
        {"setVolumeShift 0.25 on base 0.5", [](TSeGraphSoundSource* x) { x->setVolumeShift(fx(0.25)); },
         98304, 42598},
        {"shiftVolume 0.25", [](TSeGraphSoundSource* x) { x->shiftVolume(fx(0.25)); }, 2 * O, 42598},
        {"scaleVolume 0.75", [](TSeGraphSoundSource* x) { x->scaleVolume(fx(0.75)); }, 98304, 42598},
    };
    for (const Step& step : steps) {
        step.apply(s);
        EXPECT_EQ(s->getVolume().raw(), step.volume) << step.what;
        EXPECT_EQ(s->getPitchFactor().raw(), step.pitchFactor) << step.what;
    }
}

TEST(TSeGraphSoundSource, StartWithoutAnAudioDeviceStaysSilent) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphSoundSource* s = TSeGraphSoundSource::create(graph.get(), 1);
    s->start();
    EXPECT_FALSE(s->isPlaying()) << "no voice was had, so the scape will try again";
    EXPECT_EQ(s->getVoice(), 0u);
    // Voice 0 stands for no voice. These calls have no result to check; they show that a source
    // without a voice can still be given a level and a pitch and be stopped.
    s->setLevel(F(O));
    s->setPitch(F(O));
    s->stop();
}

using TSeGraphSoundSourceMixer = MixerFixture;

// The sample is declared before the scene, so it is destroyed after the sources that hold a plain
// pointer to it. Keep that order in tests that share a sample this way.
TEST_F(TSeGraphSoundSourceMixer, PlaysThroughTheMixerWithItsVolumeAndFrequency) {
    std::unique_ptr<TScAudioSample> sample = MixerFixture::sample(22050.0f, fx(0.5));
    ASSERT_TRUE(sample);
    SoundScene scene;
    TSeGraphSoundSource* s = scene.addSource(5, V(0, 0, 0), F(O), F(10 * O), sample.get());
    s->setLoop(true);
    // addSource refreshed the node before looping was set, so it is refreshed again.
    s->refresh();
    EXPECT_EQ(s->getSampleFrequency(), 22050.0f);
    EXPECT_EQ(s->getBaseVolume().raw(), fx(0.5).raw());
    EXPECT_TRUE(TScAudio::isBufferLooping(sample.get())) << "the source's loop setting reaches the sample";

    s->start();
    ASSERT_TRUE(s->isPlaying());
    const uint32_t voice = s->getVoice();
    EXPECT_TRUE(TScAudio::isPlaying(voice));
    s->setVolume(fx(1.5));
    s->setLevel(fx(0.5));
    EXPECT_EQ(TScAudio::getVolume(voice).raw(), 24576) << "1.5 x (0.5 x 0.5)";
    s->setFrequencyShift(2205.0f);
    // The factor 72089 / 65536 x 0.75 x 22050 comes to 18191.0986, and the expected value is the
    // nearest float. Rounding the product of factor and pitch down to a 16.16 word first would
    // give about 18190.85.
    s->setPitch(fx(0.75));
    EXPECT_EQ(TScAudio::getFrequency(voice), 18191.09765625f) << "1.1 (truncated) x 0.75 x 22050 Hz";

    s->stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_FALSE(TScAudio::isPlaying(voice));
}

TEST_F(TSeGraphSoundSourceMixer, ADestroyedSourceStopsItsVoice) {
    std::unique_ptr<TScAudioSample> sample = MixerFixture::sample(11025.0f);
    SoundScene scene;
    TSeGraphSoundSource* s = scene.addSource(5, V(0, 0, 0), F(O), F(10 * O), sample.get());
    s->setLoop(true);
    s->refresh();
    s->start();
    // Copied before the graph is cleared: after that s points to a destroyed node, and the mixer
    // can be asked about the voice by this number alone.
    const uint32_t voice = s->getVoice();
    ASSERT_TRUE(TScAudio::isPlaying(voice));
    scene.graph->clear();  // what unloading a scene does before the samples go
    EXPECT_FALSE(TScAudio::isPlaying(voice));
    EXPECT_EQ(TScAudio::getPosition(voice), -1) << "the channel no longer holds the voice";
}
