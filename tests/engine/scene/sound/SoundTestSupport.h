#pragma once
// Small sound scenes built in code for the sound node and sound scape tests: a graph with a root
// group, a ticker whose time the test sets, an active microphone and a scape; and a fixture that
// gives the engine its real mixer over the null sink. The sink is paced offline, so no block ever
// finishes unless a test asks: the mixer's channels change only through the calls under test.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioDevice.h"
#include "engine/audio/TScAudioSample.h"
#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"
#include "engine/platform/TScHeadlessPlatform.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/sound/TSeGraphMicrophone.h"
#include "engine/scene/sound/TSeGraphSoundSource.h"
#include "engine/scene/sound/TSeSoundScape.h"
#include "tests/engine/scene/SceneTestSupport.h"

namespace tse_sound_test {

using tse_scene_test::F;
using tse_scene_test::O;
using tse_scene_test::V;

inline TScFixed fx(double v) {
    return TScFixed::fromRaw(int32_t(v * 65536.0));
}

// root (index 0, an exact identity placement: a new group's is built from the table cosine) with
// the microphone (index 1) at the origin, range 50.0, made active; the scene
// time is whatever the test sets.
struct SoundScene {
    SoundScene() : graph(TSeGraph::create()) {
        graph->setTicker(&ticker);
        graph->setTime(0);
        root = TSeGraphGroup::create(graph.get(), 0);
        root->setLocalMatrix(tse_scene_test::identity());
        root->refresh();
        graph->setRootIndex(0);
        microphone = TSeGraphMicrophone::create(graph.get(), 1);
        microphone->setRange(F(50 * O));
        graph->attach(0, 1);
        graph->setActiveMicrophoneIndex(1);
        scape.reset(TSeSoundScape::create(graph.get()));
    }

    // A sound source under parent at the position with the two distances, refreshed.
    TSeGraphSoundSource* addSource(int32_t index, const TScVector3& at, TScFixed minDistance,
                                   TScFixed maxDistance, TScAudioBuffer* sample = nullptr,
                                   int32_t parent = 0) {
        TSeGraphSoundSource* s = TSeGraphSoundSource::create(graph.get(), index);
        s->setPosition(at);
        s->setMinDistance(minDistance);
        s->setMaxDistance(maxDistance);
        s->setSample(sample);
        graph->attach(parent, index);
        s->refresh();
        return s;
    }

    // One displayed frame's sound at the scene time: the audio pass, then the audio frame.
    void frame(int32_t ms) {
        graph->setTime(ms);
        graph->updateAudioPass();
        graph->updateAudio(scape.get());
    }

    // The record of a node in this frame's list, or null.
    const TSeSoundRecord* heard(int32_t index) const {
        for (const TSeSoundList::Node* n = scape->getCurrentList().first(); n; n = n->next) {
            if (n->record.nodeIndex == index)
                return &n->record;
        }
        return nullptr;
    }

    TSeGraphTicker ticker;
    std::unique_ptr<TSeGraph> graph;
    TSeGraphGroup* root = nullptr;
    TSeGraphMicrophone* microphone = nullptr;
    std::unique_ptr<TSeSoundScape> scape;
};

// The engine's mixer over the null sink, opened at 22 050 Hz with eight channels.
class MixerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TScCore::setContext(&m_context);
        m_platform.setAudioOutput("null");
        m_platform.setAudioPacing(TScNullAudioSink::PACING_OFFLINE);
        tscSetPlatform(&m_platform);
        ASSERT_TRUE(TScAudio::createDevice());
        TScAudio::setOutputFormat(nullptr, 8, 0);
        ASSERT_NE(m_platform.nullAudioSink(), nullptr) << "the null sink did not open";
    }
    void TearDown() override {
        delete m_context.audioDevice;
        m_context.audioDevice = nullptr;
        TScCore::setContext(nullptr);
        tscSetPlatform(nullptr);
    }

    // A 16-bit mono sample of `frames` frames of one value at the rate, with the volume.
    static std::unique_ptr<TScAudioSample> sample(float rate, TScFixed volume = fx(1.0),
                                                  int32_t frames = 4096) {
        std::unique_ptr<TScAudioSample> s(
            TScAudioSample::create(rate, TSCAUDIO_16BIT | TSCAUDIO_SIGNED, frames, volume));
        if (s)
            std::memset(s->getData(), 0x10, size_t(frames) * 2);
        return s;
    }

    TScContext m_context{};
    TScHeadlessPlatform m_platform;
};

}  // namespace tse_sound_test
