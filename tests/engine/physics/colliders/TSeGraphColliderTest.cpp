// Collider dispatch between the four shape kinds, the volume collider's own tests, and the
// placement a collider takes from the node it follows.

#include <gtest/gtest.h>

#include <string>

#include "engine/physics/collision/TSeContact.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "tests/engine/physics/colliders/ColliderScenes.h"

using namespace tse_colliders;

namespace {

// A collider of class C that counts the collide calls it answers.
template <class C>
class Counted : public C {
public:
    static Counted* create(TSeGraph* graph, int32_t index) {
        return tseCreateRegistered<Counted>(graph, index, TSE_OBJECT_COLLIDER);
    }
    int32_t collide(TSeGraphCollider& other, TSeContact* contacts) override {
        ++calls;
        return C::collide(other, contacts);
    }
    int32_t calls = 0;
};

// Two colliders of each kind around the origin of one group: a ground surface at y = 1.0, a box
// dipping 0.25 into it, a horizontal masked plane at y = 1.25 through the box, and a vertical
// segment down through the plane into the box. The second collider of each kind is where a pair
// of equal kinds needs one.
class DispatchScene {
public:
    DispatchScene() {
        scene.group(1, 0, v3(0, 0, 0));
        TScMatrix4 ground = placedAt(v3(-4, 0, -4));
        for (int32_t i = 0; i < 2; ++i) {
            volume[i] = Counted<TSeGraphVolumeCollider>::create(scene.graph(), 10 + i);
            heightField[i] = Counted<TSeGraphHeightFieldCollider>::create(scene.graph(), 20 + i);
            segment[i] = Counted<TSeGraphSegmentCollider>::create(scene.graph(), 30 + i);
            plane[i] = Counted<TSeGraphMaskedPlaneCollider>::create(scene.graph(), 40 + i);
            heightField[i]->setGridSize(9, 9);
            heightField[i]->setBox(v3(0, 0, 0), v3(8, 2, 8), ground);
            heightField[i]->fillHeights(8192);
            // The plane's local z is world up, its local y world -z.
            const TScVector3 axes[3] = {v3(1, 0, 0), v3(0, 0, -1), v3(0, 1, 0)};
            TScMatrix4 flat;
            flat.setFromAxes(axes, v3(0, 1.25 + i, 0));
            plane[i]->setLocalMatrix(flat);
            plane[i]->setWidth(fx(4));
            plane[i]->setHeight(fx(4));
        }
        volume[0]->setVolumeKind(TSeBoundingVolume::BOX);
        volume[0]->getLocalBounds()->setFromCorners(v3(-0.5, 0.75, -0.5), v3(0.5, 1.5, 0.5));
        volume[1]->setVolumeKind(TSeBoundingVolume::BOX);
        volume[1]->getLocalBounds()->setFromCorners(v3(0.25, 1.0, -0.25), v3(1.25, 2.0, 0.75));
        segment[0]->setEndPoints(v3(0.25, 3, 0.3), v3(0.25, 0.5, 0.3));
        segment[1]->setEndPoints(v3(0.1, 3, 0.1), v3(0.1, 0.5, 0.2));
        for (int32_t index : {10, 11, 20, 21, 30, 31, 40, 41}) scene.graph()->attach(1, index);
        scene.graph()->getGroup(1)->setCollidable(true);
        scene.pass();
    }
    TSeGraphCollider& of(int32_t kind, int32_t which) {
        switch (kind) {
            case 1:
                return *volume[which];
            case 4:
                return *heightField[which];
            case 5:
                return *segment[which];
            default:
                return *plane[which];
        }
    }
    int32_t callsOf(int32_t kind, int32_t which) {
        switch (kind) {
            case 1:
                return volume[which]->calls;
            case 4:
                return heightField[which]->calls;
            case 5:
                return segment[which]->calls;
            default:
                return plane[which]->calls;
        }
    }

    ColliderScene scene;
    Counted<TSeGraphVolumeCollider>* volume[2];
    Counted<TSeGraphHeightFieldCollider>* heightField[2];
    Counted<TSeGraphSegmentCollider>* segment[2];
    Counted<TSeGraphMaskedPlaneCollider>* plane[2];
};

void expectSameContact(const TSeContact& a, const TSeContact& b, const std::string& what) {
    EXPECT_EQ(a.point, b.point) << what;
    EXPECT_EQ(a.normal, b.normal) << what;
    EXPECT_EQ(a.depth, b.depth) << what;
}

int32_t sign(TScFixed v) {
    return v.raw() > 0 ? 1 : (v.raw() < 0 ? -1 : 0);
}

}  // namespace

TEST(TSeGraphCollider, DispatchBetweenShapeKinds) {
    enum Computes { THIS, OTHER, NONE };
    struct Case {
        int32_t self, other;
        Computes computes;
        int32_t contacts;
        int32_t normal[3];  // signs of the normal's axes, from the other collider toward this one
    };
    // The segment rows carry the box face's outward normal, which the segment enters through.
    const Case cases[] = {
        {1, 1, THIS, 1, {-1, 0, 0}},  {1, 4, OTHER, 4, {0, 1, 0}}, {1, 5, THIS, 1, {0, 1, 0}},
        {1, 6, OTHER, 1, {0, -1, 0}}, {4, 1, THIS, 4, {0, -1, 0}}, {4, 4, NONE, 0, {}},
        {4, 5, NONE, 0, {}},          {4, 6, NONE, 0, {}},         {5, 1, OTHER, 1, {0, -1, 0}},
        {5, 4, NONE, 0, {}},          {5, 5, NONE, 0, {}},         {5, 6, OTHER, 1, {0, -1, 0}},
        {6, 1, THIS, 1, {0, 1, 0}},   {6, 4, NONE, 0, {}},         {6, 5, THIS, 1, {0, 1, 0}},
        {6, 6, NONE, 0, {}},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.self) + " against " + std::to_string(c.other);
        DispatchScene s;
        // A pair of equal kinds takes the second collider of that kind as the other.
        const int32_t which = c.self == c.other ? 1 : 0;
        TSeGraphCollider& self = s.of(c.self, 0);
        TSeGraphCollider& other = s.of(c.other, which);
        TSeContact contacts[TSeGraphCollider::kContactRoom];
        const int32_t n = self.collide(other, contacts);
        ASSERT_EQ(n, c.contacts) << what;
        EXPECT_EQ(self.collide(other, nullptr) != 0, n != 0) << what << ": counting without contacts";
        // Both calls above ask the other side when it computes.
        EXPECT_EQ(s.callsOf(c.other, which), c.computes == OTHER ? 2 : 0) << what << ": asked the other side";
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(sign(contacts[i].normal.x), c.normal[0]) << what << " contact " << i;
            EXPECT_EQ(sign(contacts[i].normal.y), c.normal[1]) << what << " contact " << i;
            EXPECT_EQ(sign(contacts[i].normal.z), c.normal[2]) << what << " contact " << i;
        }
        if (c.computes == OTHER) {
            // The other side's own contacts, each turned round.
            TSeContact theirs[TSeGraphCollider::kContactRoom];
            ASSERT_EQ(other.collide(self, theirs), n) << what;
            for (int32_t i = 0; i < n; ++i) {
                theirs[i].flip();
                expectSameContact(contacts[i], theirs[i], what + " contact " + std::to_string(i));
            }
        }
    }
}

TEST(TSeGraphVolumeCollider, AgainstEmptyAndEverythingVolumes) {
    ColliderScene scene;
    scene.group(1, 0, v3(0, 0, 0));
    TSeGraphVolumeCollider* box = scene.box(10, 1, v3(-1, -1, -1), v3(1, 1, 1));
    TSeGraphVolumeCollider* empty = scene.box(11, 1, v3(-1, -1, -1), v3(1, 1, 1));
    TSeGraphVolumeCollider* everything = scene.box(12, 1, v3(-1, -1, -1), v3(1, 1, 1));
    empty->getLocalBounds()->clear();
    everything->getLocalBounds()->setEverything();
    scene.pass();
    TSeContact contacts[TSeGraphCollider::kContactRoom];
    EXPECT_EQ(box->collide(*empty, contacts), 0);
    ASSERT_EQ(box->collide(*everything, contacts), 1);
    EXPECT_EQ(contacts[0].depth.raw(), 180 * O);
}

TEST(TSeGraphVolumeCollider, InitAndVolumeKind) {
    ColliderScene scene(TSeBoundingVolume::FAST_SPHERE);
    TSeGraphVolumeCollider* c = TSeGraphVolumeCollider::create(scene.graph(), 5);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getShapeKind(), TSeGraphCollider::SHAPE_VOLUME);
    EXPECT_EQ(c->getVolumeKind(), TSeBoundingVolume::FAST_SPHERE);
    EXPECT_TRUE(c->isCollidable());
    EXPECT_FALSE(c->isRenderable());
    EXPECT_FALSE(c->isAudible());
    EXPECT_TRUE(c->isInParentBounds());
    EXPECT_EQ(c->getFollowFlags(), 0u);
    c->setVolumeKind(TSeBoundingVolume::ORIENTED_BOX);
    EXPECT_EQ(c->getLocalBounds()->getKind(), TSeBoundingVolume::ORIENTED_BOX);
    EXPECT_EQ(c->getWorldBounds()->getKind(), TSeBoundingVolume::ORIENTED_BOX);
    for (int32_t refused : {0, 5, -1}) {
        c->setVolumeKind(refused);
        EXPECT_EQ(c->getVolumeKind(), TSeBoundingVolume::ORIENTED_BOX) << refused;
    }
    EXPECT_EQ(TSeGraphVolumeCollider::create(scene.graph(), 5), nullptr) << "an occupied index";
}

// updateShape of a volume collider following a geometry: under the same parent with and without
// its own transform, and under another parent with an equal and with a different world matrix.
TEST(TSeGraphVolumeCollider, UpdateShapeTakesThePlacementOfTheFollowedNode) {
    struct Case {
        const char* what;
        bool sameParent;
        bool geometryPlaced;     // the geometry has a placement of its own, else rides on its parent
        bool turnedOtherParent;  // the collider's other parent has the geometry parent's world matrix
        bool identityLocal;      // the collider's expected local matrix
        bool expectOwnTransform;
    };
    const Case cases[] = {
        {"same parent, own transform", true, true, false, false, true},
        {"same parent, riding on the parent", true, false, false, true, false},
        {"another parent, equal world matrix", false, false, true, true, false},
        {"another parent, different world matrix", false, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ColliderScene scene;
        // A turned parent for the geometry; the collider's parent is the same one or another.
        const TScVector3 axes[3] = {v3(0, 0, -1), v3(0, 1, 0), v3(1, 0, 0)};
        TScMatrix4 turned;
        turned.setFromAxes(axes, v3(10, 2, -3));
        ContactGroup* geometryParent = scene.group(1, 0, v3(0, 0, 0));
        geometryParent->setLocalMatrix(turned);
        ContactGroup* colliderParent = geometryParent;
        if (!c.sameParent) {
            colliderParent = scene.group(2, 0, v3(-5, 1, 4));
            if (c.turnedOtherParent)
                colliderParent->setLocalMatrix(turned);
        }
        const TScVector3 geometryAxes[3] = {v3(1, 0, 0), v3(0, 0, 1), v3(0, -1, 0)};
        TScMatrix4 geometryPlacement;
        geometryPlacement.setFromAxes(geometryAxes, v3(1, 2, 3));
        MeshDouble* mesh = scene.mesh(5, 1, geometryPlacement);
        mesh->addSubMesh({v3(0, 0, 0), v3(2, 0, 0), v3(0, 1, 4)}, PRIM_TRIANGLES);
        TSeGraphGeometry* geometry = static_cast<TSeGraphGeometry*>(scene.graph()->getNode(5));
        if (!c.geometryPlaced)
            geometry->setOwnTransform(false);
        TSeGraphVolumeCollider* collider =
            scene.box(10, colliderParent->getIndex(), v3(0, 0, 0), v3(0, 0, 0));
        collider->setGeometry(*geometry);
        EXPECT_EQ(collider->getFollowFlags(), uint32_t(TSeGraphCollider::MODE_FOLLOW));
        scene.refresh();
        collider->updateShape();
        scene.pass();

        EXPECT_EQ(collider->hasOwnTransform(), c.expectOwnTransform);
        if (c.identityLocal) {
            TScMatrix4 identity;
            identity.setIdentity();
            EXPECT_EQ(collider->getLocalMatrix(), identity);
        } else if (c.sameParent) {
            EXPECT_EQ(collider->getLocalMatrix(), geometry->getLocalMatrix());
        }
        EXPECT_EQ(collider->getWorldMatrix(), geometry->getWorldMatrix()) << "the same world placement";
        TSeBox shape, bounds;
        collider->getLocalBounds()->getBox(shape);
        geometry->getLocalBounds()->getBox(bounds);
        EXPECT_EQ(shape.min, bounds.min);
        EXPECT_EQ(shape.max, bounds.max);
        EXPECT_TRUE(collider->isStatic()) << "nothing moves in this scene";
        // The parent's cached collider bounds hold the new shape where it is.
        TSeBox cached;
        colliderParent->getLocalColliderBounds()->getBox(cached);
        TSeBox expected = shape;
        tseBoxTransform(expected, collider->getLocalMatrix());
        EXPECT_EQ(cached.min, expected.min);
        EXPECT_EQ(cached.max, expected.max);
    }
}

TEST(TSeGraphVolumeCollider, UpdateShapeOfMovingMissingAndOtherNodes) {
    ColliderScene scene;
    scene.group(1, 0, v3(0, 0, 0));
    ContactGroup* mover = scene.group(2, 0, v3(3, 0, 0), true);
    MeshDouble* mesh = scene.mesh(5, 2, placedAt(v3(0, 1, 0)));
    mesh->addSubMesh({v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0)}, PRIM_TRIANGLES);
    TSeGraphVolumeCollider* follower = scene.box(10, 1, v3(0, 0, 0), v3(0, 0, 0));
    follower->setGeometry(*scene.graph()->getNode(5));
    scene.refresh();
    follower->updateShape();
    EXPECT_FALSE(follower->isStatic()) << "its source rides on a ticking group";
    EXPECT_FALSE(mover->isStatic());

    // Without the follow bit, following a node without placement, or with the node gone, the
    // shape stays as it was.
    TSeGraphVolumeCollider* idle = scene.box(11, 1, v3(1, 1, 1), v3(2, 2, 2));
    TSeGraphVolumeCollider* helperFollower = scene.box(12, 1, v3(1, 1, 1), v3(2, 2, 2));
    TSeGraphVolumeCollider* lost = scene.box(13, 1, v3(1, 1, 1), v3(2, 2, 2));
    helperFollower->setGeometry(*TSeGraphHelper::create(scene.graph(), 20));
    lost->setGeometry(*scene.graph()->getNode(5));
    scene.graph()->detach(5);
    delete scene.graph()->unregisterObject(5);
    for (TSeGraphVolumeCollider* c : {idle, helperFollower, lost}) {
        c->updateShape();
        TSeBox box;
        c->getLocalBounds()->getBox(box);
        EXPECT_EQ(box.min, v3(1, 1, 1)) << c->getIndex();
        EXPECT_EQ(box.max, v3(2, 2, 2)) << c->getIndex();
    }
}
