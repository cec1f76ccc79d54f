#pragma once
// What the timeline tests and the timeline fuzz target play scripts against: a small scene built
// in code into an empty graph, and a music player that records what it is told.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/animation/TSePrsAnimationGroup.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "engine/scene/particles/TSeParticleSystem.h"
#include "engine/scene/render/TSeGraphParticleSystem.h"
#include "engine/scene/timeline/TSeMusicPlayer.h"

namespace tse_timeline_test {

constexpr int32_t kOne = 65536;
constexpr int32_t kSpin1Start = 100, kSpin2Start = 300;

// Every play as its track number, every stop as -1.
class RecordingMusicPlayer : public TSeMusicPlayer {
public:
    void play(int32_t track) override { calls.push_back(track); }
    void stop() override { calls.push_back(-1); }
    // "play_5;stop;" and so on.
    std::string log() const {
        std::string out;
        for (int32_t c : calls) out += c < 0 ? std::string("stop;") : "play_" + std::to_string(c) + ";";
        return out;
    }
    std::vector<int32_t> calls;
};

struct TimelineObjects {
    TSeParticleSystem* system = nullptr;
    TSePrsAnimationGroup* spin[2] = {};
};

namespace detail {

template <class T>
T* named(TSeGraph* graph, T* object, const char* name, int32_t parent) {
    graph->attach(parent, object->getIndex());
    object->setName(name);
    return object;
}

inline TSePrsAnimationGroup* prsGroup(TSeGraph* graph, int32_t index, const char* name, int32_t start) {
    TSePrsAnimationGroup* group = TSePrsAnimationGroup::create(graph, index);
    TSePrsTrack track{};
    track.flags = TSE_PRS_PLAYING;
    track.rotation.setIdentity();
    track.speed = TScFixed::fromRaw(kOne);
    track.keyRate = TScFixed::fromRaw(kOne);
    track.startTime = track.currentTime = start;
    track.endTime = 5000;
    group->addTrack(track);
    return named(graph, group, name, 0);
}

}  // namespace detail

// Into an empty graph: root 0; cameras "cam1" (1, active) and "cam2" (2); helper "spot" (3);
// geometry "box" (4) holding the particle system "sparks" (5), which emits 100 particles a second
// and has room for 8; PRS groups "spin1" (6) and "spin2" (7) whose tracks start at kSpin1Start
// and kSpin2Start. The graph owns them all.
inline TimelineObjects buildTimelineScene(TSeGraph* graph) {
    using detail::named;
    TimelineObjects out;
    TSeGraphGroup::create(graph, 0);
    graph->setRootIndex(0);
    named(graph, TSeGraphCamera::create(graph, 1), "cam1", 0);
    named(graph, TSeGraphCamera::create(graph, 2), "cam2", 0);
    named(graph, TSeGraphHelper::create(graph, 3), "spot", 0);
    named(graph, TSeGraphGeometry::create(graph, 4), "box", 0);
    TSeGraphParticleSystem* sparks = TSeGraphParticleSystem::create(graph, 5);
    out.system = new TSeParticleSystem();
    sparks->setParticleSystem(out.system);
    TSeParticleDefinition d{};
    d.emissionRate = 100 * kOne;
    d.particleSize = kOne;
    d.timeScale = kOne;
    d.lifetime = 20000;
    out.system->setDefinition(d);
    out.system->setMaxParticles(8);
    named(graph, sparks, "sparks", 4);
    out.spin[0] = detail::prsGroup(graph, 6, "spin1", kSpin1Start);
    out.spin[1] = detail::prsGroup(graph, 7, "spin2", kSpin2Start);
    graph->setActiveCameraIndex(1);
    return out;
}

}  // namespace tse_timeline_test
