#pragma once
// Doubles and small trees for the scene graph tests: managers that record what they are told, a
// volume collider set up as a plain bounded node, drawable and point-node doubles standing in for
// the classes the render code brings, and a group that counts its passes and hooks.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math/TScMatrix4.h"
#include "engine/physics/colliders/TSeCollisionManager.h"
#include "engine/physics/colliders/TSeGraphVolumeCollider.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/managers/TSeGraphManager.h"
#include "engine/scene/nodes/TSeGraphDrawable.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "engine/scene/resources/TSeGraphResourceManager.h"
#include "tests/engine/core/FixedTestSupport.h"
#include "tests/engine/scene/SceneTrees.h"

namespace tse_scene_test {

using tsc_test::F;
using tsc_test::O;
using tsc_test::V;
using Log = std::vector<std::string>;

inline std::string call(const char* who, const char* what, int32_t a, int32_t b) {
    return std::string(who) + ":" + what + "(" + std::to_string(a) + "," + std::to_string(b) + ")";
}

// A manager of any slot, writing "name:attach(parent,child)" and "name:detach(...)" to a log.
template <class Base>
class Recording : public Base {
public:
    Recording(const char* name, Log* log) : m_name(name), m_log(log) {}
    void onAttach(int32_t parentIndex, int32_t childIndex) override {
        m_log->push_back(call(m_name, "attach", parentIndex, childIndex));
    }
    void onDetach(int32_t parentIndex, int32_t childIndex) override {
        m_log->push_back(call(m_name, "detach", parentIndex, childIndex));
    }

protected:
    const char* m_name;
    Log* m_log;
};

class RecordingCollisionManager : public Recording<TSeCollisionManager> {
public:
    using Recording::Recording;
    void update() override { m_log->push_back(std::string(m_name) + ":update"); }
};

class RecordingPhysicsManager : public Recording<TSePhysicsManager> {
public:
    using Recording::Recording;
    void step() override { m_log->push_back(std::string(m_name) + ":step"); }
    int32_t addSpring(TScFixed, TScFixed, TSeGraphNode*, TSeGraphNode*, TScFixed, TScFixed,
                      TScFixed) override {
        return 0;
    }
    void rebuild() override {}
};

// A volume collider of a chosen volume kind, its local volume set by the test, initialised as a
// plain bounded node (the collider's own init also switches flags that some tests count).
class VolumeColliderDouble : public TSeGraphVolumeCollider {
public:
    static VolumeColliderDouble* create(TSeGraph* graph, int32_t index, int32_t volumeKind) {
        VolumeColliderDouble* c =
            tseCreateRegistered<VolumeColliderDouble>(graph, index, TSE_OBJECT_COLLIDER);
        if (c)
            c->setVolumeKind(volumeKind);
        return c;
    }
    bool init(TSeGraph* graph, int32_t index, int32_t typeId) override {
        if (!TSeGraphBoundedNode::init(graph, index, typeId))
            return false;
        setShapeKind(SHAPE_VOLUME);
        return true;
    }
};

// A drawable whose bounds are the points it is given.
class DrawableDouble : public TSeGraphDrawable {
public:
    static DrawableDouble* create(TSeGraph* graph, int32_t index, int32_t type = TSE_OBJECT_MESH) {
        return tseCreateRegistered<DrawableDouble>(graph, index, type);
    }
    void render(TSeRenderContext*) override {}
    void extendBounds(TSeBoundingVolume* volume) override {
        for (const TScVector3& p : points) volume->extend(p);
    }
    void refresh() override { ++refreshes; }
    std::vector<TScVector3> points;
    int32_t refreshes = 0;
};

// A point node of a chosen type (camera, sound source, microphone) placed like a helper.
class PointNode : public TSeGraphNode {
public:
    static PointNode* create(TSeGraph* graph, int32_t index, int32_t type) {
        return tseCreateRegistered<PointNode>(graph, index, type);
    }
    const TSeNodePoint* getPoint() const override { return &point; }
    void updateTransform() override {
        if (const TSeGraphGroup* parent = getParentGroup())
            point.world = parent->getWorldMatrix().transformPoint(point.local);
        setTransformDirty(false);
    }
    TSeNodePoint point{};
};

// A group that counts the passes that reach it and records its hooks.
class CountingGroup : public TSeGraphGroup {
public:
    static CountingGroup* create(TSeGraph* graph, int32_t index, Log* log = nullptr) {
        CountingGroup* g = tseCreateRegistered<CountingGroup>(graph, index, TSE_OBJECT_GROUP);
        if (g)
            g->log = log;
        return g;
    }
    void traverse(TSeRenderContext* rc, uint32_t mask) override {
        masks.push_back(mask);
        note(("traverse" + std::to_string(mask)).c_str());
        TSeGraphGroup::traverse(rc, mask);
    }
    // The scene time during the tick is the end of the step.
    void tick(int32_t) override { note(("tick@" + std::to_string(getGraph()->getTime())).c_str()); }
    void frameUpdate(int32_t) override { note("frame"); }
    void audioUpdate(int32_t) override { note("audio"); }
    std::vector<uint32_t> masks;
    Log* log = nullptr;

private:
    void note(const char* what) {
        if (log)
            log->push_back(std::string(what) + ":" + std::to_string(getIndex()));
    }
};

inline void expectVector(const TScVector3& v, int32_t x, int32_t y, int32_t z, const std::string& what = "") {
    EXPECT_EQ(v.x.raw(), x) << what << " x";
    EXPECT_EQ(v.y.raw(), y) << what << " y";
    EXPECT_EQ(v.z.raw(), z) << what << " z";
}

// Equal state and, when valid, the same axis-aligned box.
inline void expectSameVolume(const TSeBoundingVolume& actual, const TSeBoundingVolume& expected,
                             const std::string& what = "") {
    ASSERT_EQ(actual.getState(), expected.getState()) << what;
    if (expected.getState() != TSeBoundingVolume::VALID)
        return;
    TSeBox a, e;
    actual.getBox(a);
    expected.getBox(e);
    expectVector(a.min, e.min.x.raw(), e.min.y.raw(), e.min.z.raw(), what + " min");
    expectVector(a.max, e.max.x.raw(), e.max.y.raw(), e.max.z.raw(), what + " max");
}

// Counting groups at indices 0 .. n-1 with group 0 the graph's root, linked (parent, child) in the
// order given.
inline std::vector<CountingGroup*> countingTree(TSeGraph* graph, int32_t n, Log* log,
                                                std::initializer_list<std::pair<int32_t, int32_t>> links) {
    std::vector<CountingGroup*> groups;
    for (int32_t i = 0; i < n; ++i) groups.push_back(CountingGroup::create(graph, i, log));
    graph->setRootIndex(0);
    for (const auto& link : links) graph->attach(link.first, link.second);
    return groups;
}

// A graph whose nodes take box volumes, so that expected bounds read plainly; deleted with its
// objects.
inline std::unique_ptr<TSeGraph> boxGraph() {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    if (graph) {
        graph->setDefaultBoundsKind(TSeBoundingVolume::BOX);
        graph->setDefaultGroupBoundsKind(TSeBoundingVolume::BOX);
    }
    return graph;
}

}  // namespace tse_scene_test
