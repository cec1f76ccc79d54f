#pragma once
// Scenes of colliders built in code for the collider and collision-manager tests and benchmarks:
// the drawables and camera the render code brings (a mesh that owns its buffers, a sprite, a
// camera with a view volume), a group whose contact wishes a test chooses, one builder through
// which every scene is made, and the race-like scene that the no-allocation test and the
// benchmark share. Plain engine headers only: the benchmark binary includes this too.

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/math/TScMatrix4.h"
#include "engine/graphics/device/TScIndexBuffer.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/physics/colliders/TSeCollisionManager.h"
#include "engine/physics/colliders/TSeGraphHeightFieldCollider.h"
#include "engine/physics/colliders/TSeGraphMaskedPlaneCollider.h"
#include "engine/physics/colliders/TSeGraphSegmentCollider.h"
#include "engine/physics/colliders/TSeGraphVolumeCollider.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/physics/collision/TSeMeshView.h"
#include "engine/physics/collision/TSeViewVolume.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/nodes/TSeGraphDrawable.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "tests/engine/scene/SceneTrees.h"

namespace tse_colliders {

constexpr int32_t O = TSC_FIXED_ONE;

// Brings a scene built in code up to date as a finished load does.
using tse_scene_test::settle;

inline TScFixed fx(double d) {
    return TScFixed::fromRaw(static_cast<int32_t>(std::lround(d * O)));
}
inline TScVector3 v3(double x, double y, double z) {
    return TScVector3(fx(x), fx(y), fx(z));
}
inline TScMatrix4 placedAt(const TScVector3& p) {
    TScMatrix4 m;
    m.setIdentity();
    m.setTranslation(p);
    return m;
}

// A mesh drawable (type 4) owning its vertex and index buffers, offered as a mesh view.
class MeshDouble : public TSeGraphDrawable {
public:
    static MeshDouble* create(TSeGraph* graph, int32_t index) {
        return tseCreateRegistered<MeshDouble>(graph, index, TSE_OBJECT_MESH);
    }
    ~MeshDouble() override {
        for (auto& b : m_vertices) b->release();
    }
    // Appends a sub-mesh over the positions, drawn through the indices when there are any.
    void addSubMesh(const std::vector<TScVector3>& positions, TScPrimitiveType type,
                    const std::vector<uint16_t>& indices = {}) {
        m_vertices.emplace_back(new TScVertexBuffer());
        TScVertexBuffer* vb = m_vertices.back().get();
        vb->clear();
        vb->allocate(static_cast<int32_t>(positions.size()), VF_POSITION);
        for (size_t i = 0; i < positions.size(); ++i) {
            vb->position[3 * i] = positions[i].x;
            vb->position[3 * i + 1] = positions[i].y;
            vb->position[3 * i + 2] = positions[i].z;
        }
        TScIndexBuffer* ib = nullptr;
        if (!indices.empty()) {
            m_indices.emplace_back(new TScIndexBuffer());
            ib = m_indices.back().get();
            ib->allocate(static_cast<int32_t>(indices.size()));
            for (size_t i = 0; i < indices.size(); ++i) ib->indices[i] = indices[i];
        }
        const int32_t count = static_cast<int32_t>(indices.empty() ? positions.size() : indices.size());
        m_subMeshes.push_back({vb, ib, 0, count, type});
    }
    void render(TSeRenderContext*) override {}
    void extendBounds(TSeBoundingVolume* volume) override {
        TSeMeshView view;
        getMeshView(view);
        volume->mergeMesh(view);
    }
    bool getMeshView(TSeMeshView& out) const override {
        out.subMeshes = m_subMeshes.data();
        out.subMeshCount = static_cast<int32_t>(m_subMeshes.size());
        return true;
    }
    std::vector<TSeSubMesh>& subMeshes() { return m_subMeshes; }

private:
    std::vector<std::unique_ptr<TScVertexBuffer>> m_vertices;
    std::vector<std::unique_ptr<TScIndexBuffer>> m_indices;
    std::vector<TSeSubMesh> m_subMeshes;
};

// A sprite drawable (type 9): a rectangle of its size around the origin of the local x-y plane.
class SpriteDouble : public TSeGraphDrawable {
public:
    static SpriteDouble* create(TSeGraph* graph, int32_t index, const TSeSpriteShape& shape) {
        SpriteDouble* s = tseCreateRegistered<SpriteDouble>(graph, index, TSE_OBJECT_SPRITE);
        if (s)
            s->shape = shape;
        return s;
    }
    void render(TSeRenderContext*) override {}
    void extendBounds(TSeBoundingVolume* volume) override {
        const TScFixed w = shape.width / 2, h = shape.height / 2, z = TScFixed::fromRaw(0);
        volume->extend(TScVector3(-w, -h, z));
        volume->extend(TScVector3(w, h, z));
    }
    bool getSpriteShape(TSeSpriteShape& out) const override {
        out = shape;
        return true;
    }
    TSeSpriteShape shape{};
};

// A camera (type 5) that is nothing but its view volume.
class CameraDouble : public TSeGraphNode {
public:
    static CameraDouble* create(TSeGraph* graph, int32_t index) {
        return tseCreateRegistered<CameraDouble>(graph, index, TSE_OBJECT_CAMERA);
    }
    const TSeViewVolume* getViewVolume() const override { return &view; }
    TSeViewVolume view{};
};

// A group that wants contacts when told to, refuses one partner when told to, and reports as the
// velocity of a point the point itself moved by its own index along x, so that a record shows
// which point each velocity was taken at.
class ContactGroup : public TSeGraphGroup {
public:
    static ContactGroup* create(TSeGraph* graph, int32_t index) {
        return tseCreateRegistered<ContactGroup>(graph, index, TSE_OBJECT_GROUP);
    }
    bool canCollideWith(const TSeGraphGroup* other) const override { return other->getIndex() != refuses; }
    bool wantsContactsWith(const TSeGraphGroup* other) const override {
        if (asked != nullptr)
            asked->push_back({getIndex(), other->getIndex()});
        return wantsContacts;
    }
    void getPointVelocity(TScVector3& out, const TScVector3& p) override {
        out = TScVector3(p.x + TScFixed::fromInt(getIndex()), p.y, p.z);
    }
    bool wantsContacts = false;
    int32_t refuses = -1;
    // When set, every wantsContactsWith question as (asked, about).
    std::vector<std::pair<int32_t, int32_t>>* asked = nullptr;
};

// A ticker on a clock the test sets: each 40 ms added runs one fixed step at the next tick.
class SteppedTicker : public TSeGraphTicker {
public:
    int32_t now() const override { return clock; }
    int32_t clock = 0;
};

// One builder for every scene: a graph whose new volumes are of one kind, a root group at index
// 0, and nodes placed by translation under a parent. Parents of colliders become collidable, as
// the scene loader leaves them.
class ColliderScene {
public:
    explicit ColliderScene(int32_t boundsKind = TSeBoundingVolume::BOX) : m_graph(TSeGraph::create()) {
        m_graph->setDefaultBoundsKind(boundsKind);
        m_graph->setDefaultGroupBoundsKind(boundsKind);
        root = ContactGroup::create(m_graph.get(), 0);
        // A new node's matrix is the table's near-identity (cos 0 is 65535): exact placements
        // need an exact root.
        root->setLocalMatrix(placedAt(v3(0, 0, 0)));
        m_graph->setRootIndex(0);
    }
    TSeGraph* graph() const { return m_graph.get(); }

    ContactGroup* group(int32_t index, int32_t parent, const TScVector3& at, bool ticking = false) {
        ContactGroup* g = ContactGroup::create(m_graph.get(), index);
        g->setLocalMatrix(placedAt(at));
        // Counted in the parent's bounds, as loaded groups are: the collision manager prunes by them.
        g->setInParentBounds(true);
        m_graph->attach(parent, index);
        if (ticking)
            g->setTicking(true);
        return g;
    }
    // A volume collider spanning min-max in its parent's frame.
    TSeGraphVolumeCollider* box(int32_t index, int32_t parent, const TScVector3& min, const TScVector3& max,
                                int32_t kind = TSeBoundingVolume::BOX) {
        TSeGraphVolumeCollider* c = TSeGraphVolumeCollider::create(m_graph.get(), index);
        c->setVolumeKind(kind);
        c->getLocalBounds()->setFromCorners(min, max);
        return attachCollider(c, parent);
    }
    TSeGraphSegmentCollider* segment(int32_t index, int32_t parent, const TScVector3& a,
                                     const TScVector3& b) {
        TSeGraphSegmentCollider* c = TSeGraphSegmentCollider::create(m_graph.get(), index);
        c->setEndPoints(a, b);
        return attachCollider(c, parent);
    }
    // A height field as the scene loader makes one: grid, box, fill byte, then (optionally) a source.
    TSeGraphHeightFieldCollider* heightField(int32_t index, int32_t parent, uint32_t columns, uint32_t rows,
                                             const TScVector3& min, const TScVector3& max, uint8_t fillByte,
                                             const TScMatrix4* placement = nullptr) {
        TSeGraphHeightFieldCollider* c = TSeGraphHeightFieldCollider::create(m_graph.get(), index);
        c->setGridSize(columns, rows);
        TScMatrix4 identity;
        identity.setIdentity();
        c->setBox(min, max, placement ? *placement : identity);
        c->fillHeights(static_cast<uint16_t>(fillByte * 16383 / 255));
        return attachCollider(c, parent);
    }
    TSeGraphMaskedPlaneCollider* plane(int32_t index, int32_t parent, const TScMatrix4& placement,
                                       TScFixed width, TScFixed height, TScTexture* texture) {
        TSeGraphMaskedPlaneCollider* c = TSeGraphMaskedPlaneCollider::create(m_graph.get(), index);
        c->setLocalMatrix(placement);
        c->setWidth(width);
        c->setHeight(height);
        c->setTexture(texture);
        return attachCollider(c, parent);
    }
    // A geometry holding one mesh (mesh index = geometry index + 1).
    MeshDouble* mesh(int32_t geometryIndex, int32_t parent, const TScMatrix4& placement) {
        TSeGraphGeometry* g = TSeGraphGeometry::create(m_graph.get(), geometryIndex);
        MeshDouble* m = MeshDouble::create(m_graph.get(), geometryIndex + 1);
        g->addDrawable(geometryIndex + 1);
        g->setLocalMatrix(placement);
        g->setInParentBounds(true);
        m_graph->attach(parent, geometryIndex);
        return m;
    }
    // The collision pass of a simulation step: world matrices and collider bounds.
    void pass() { m_graph->updateCollisionPass(); }
    // Placements and bounds of every node as a finished load leaves them: refreshed, then the
    // render pass for the groups' world bounds and the collision pass for the colliders'.
    void refresh() {
        settle(root);
        m_graph->updateRenderPass(nullptr);
        pass();
    }

    ContactGroup* root = nullptr;

private:
    template <class C>
    C* attachCollider(C* c, int32_t parent) {
        // Exact placements need an exact identity in place of the near-identity of a new node.
        if (c->getShapeKind() == TSeGraphCollider::SHAPE_VOLUME ||
            c->getShapeKind() == TSeGraphCollider::SHAPE_SEGMENT)
            c->setLocalMatrix(
                placedAt(TScVector3(TScFixed::fromRaw(0), TScFixed::fromRaw(0), TScFixed::fromRaw(0))));
        m_graph->attach(parent, c->getIndex());
        if (TSeGraphGroup* p = m_graph->getGroup(parent))
            p->setCollidable(true);
        return c;
    }

    std::unique_ptr<TSeGraph> m_graph;
};

// A race-like scene: eight ticking cars with one box collider each, wanting contacts with point
// velocities, over a 128 x 128 height field (ground at 0.5), among 200 static boxes on a 20 x 10
// grid. Every car's box dips 0.25 into the ground and touches a static box as it rocks along x.
struct RaceScene {
    static constexpr int32_t kCars = 8;
    static constexpr int32_t kProps = 200;
    static constexpr int32_t kCarBase = 100;    // cars at 100.. (groups), 200.. (colliders)
    static constexpr int32_t kPropBase = 1000;  // props at 1000.. (groups), 2000.. (colliders)

    RaceScene() : manager(TSeCollisionManager::create(100)) {
        scene.group(1, 0, v3(0, 0, 0));
        scene.heightField(2, 1, 128, 128, v3(0, 0, 0), v3(127, 8, 127), 16);
        scene.group(3, 0, v3(0, 0, 0));
        for (int32_t i = 0; i < kProps; ++i) {
            scene.group(kPropBase + i, 3, v3((i % 20) * 6.0 + 4.0, 0, (i / 20) * 12.0 + 3.0));
            scene.box(2 * kPropBase + i, kPropBase + i, v3(-1, 0, -1), v3(1, 2, 1));
        }
        for (int32_t i = 0; i < kCars; ++i) {
            ContactGroup* car = scene.group(kCarBase + i, 0, carPosition(i, 0), true);
            car->wantsContacts = true;
            car->setContactVelocities(true);
            scene.box(2 * kCarBase + i, kCarBase + i, v3(-1, -0.25, -2), v3(1, 0.75, 2));
            cars[i] = car;
        }
        scene.graph()->setCollisionManager(manager.get());
        scene.refresh();
    }
    // Car i beside prop (i % 4) * 4 of row (i / 4) * 4, rocking by a quarter unit per step.
    static TScVector3 carPosition(int32_t car, int32_t step) {
        return v3((car % 4) * 24.0 + 3.0 + (step % 4) * 0.25, 0.5, (car / 4) * 48.0 + 4.0);
    }
    // One simulation step's collision work: the cars move, the collision pass, the manager.
    void step(int32_t n) {
        for (int32_t i = 0; i < kCars; ++i) cars[i]->setLocalMatrix(placedAt(carPosition(i, n)));
        scene.pass();
        manager->update();
    }

    // Deleted after the graph, as the application does.
    std::unique_ptr<TSeCollisionManager> manager;
    ColliderScene scene;
    ContactGroup* cars[kCars] = {};
};

}  // namespace tse_colliders
