// The segment and masked-plane colliders: the plane's rectangle and mask, its segment and volume
// tests, camera facing, the shape taken from a sprite, and that a query leaves the texture alone.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/pixels/TScMemorySurface.h"
#include "engine/graphics/pixels/TScPixelFormat.h"
#include "engine/physics/collision/TSeContact.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tests/engine/physics/colliders/ColliderScenes.h"

using namespace tse_colliders;

namespace {

// Raw units let the edge cases step by the smallest fixed-point amount, which fx() values written
// as decimals would hide.
TScFixed F(int32_t raw) {
    return TScFixed::fromRaw(raw);
}

// A 4 x 2 image in the one-bit-alpha format: the left half clear, the right half solid.
std::unique_ptr<TScSurface> halfClearImage(int32_t format = PF_RGBA5551_16) {
    // The format parameter sets only how the surface stores its pixels. The lock below asks for
    // RGBA5551 in either case, so the same 16-bit words are written whatever the storage format.
    std::unique_ptr<TScSurface> s(TScSurface::create(4, 2, format));
    void* pixels = nullptr;
    const int32_t pitch = s->lock(&pixels, PF_RGBA5551_16, TSC_LOCK_DISCARD);
    for (int32_t y = 0; y < 2; ++y) {
        // The pitch counts bytes, so the row offset is added to a byte pointer before the cast to
        // 16-bit pixels.
        uint16_t* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        // The two values differ only in bit 0x0020, the alpha bit here. The colour bits are equal,
        // so a mask that looked at colour could not tell the halves apart.
        for (int32_t x = 0; x < 4; ++x) row[x] = x < 2 ? 0x7C1F : 0x7C3F;
    }
    s->unlock();
    return s;
}

// A plane of 4 x 2 at the origin of group 1, lying in the world x-y plane.
struct PlaneScene {
    // Without a texture the plane has no mask and the whole rectangle is solid. The scene takes
    // node indexes 1 and 2, so tests that add colliders start numbering at 10.
    explicit PlaneScene(TScTexture* texture = nullptr) {
        scene.group(1, 0, v3(0, 0, 0));
        plane = scene.plane(2, 1, placedAt(v3(0, 0, 0)), fx(4), fx(2), texture);
        scene.refresh();
    }
    ColliderScene scene;
    TSeGraphMaskedPlaneCollider* plane;
};

}  // namespace

TEST(TSeGraphMaskedPlaneCollider, RectangleEdges) {
    PlaneScene s;
    // O is the raw value of one unit: the width of 4 reaches from -2 * O to 2 * O and the height
    // of 2 from -O to O. A case such as 2 * O - 1 is therefore one raw step inside the right edge.
    struct Case {
        int32_t x, y;  // raw plane coordinates
        bool solid;
    };
    // The left and top edges belong to the rectangle, the right and bottom ones do not.
    const Case cases[] = {
        {-2 * O, 0, true}, {-2 * O - 1, 0, false},    {2 * O - 1, 0, true}, {2 * O, 0, false},
        {0, O, true},      {0, O + 1, false},         {0, -O + 1, true},    {0, -O, false},
        {-2 * O, O, true}, {2 * O - 1, -O + 1, true},
    };
    for (const Case& c : cases) EXPECT_EQ(s.plane->isSolidAt(F(c.x), F(c.y)), c.solid) << c.x << ", " << c.y;
    // A negative size spans the same rectangle.
    s.plane->setWidth(fx(-4));
    s.plane->setHeight(fx(-2));
    // The same table must hold, edges included. Halving -4 without taking its magnitude would ask
    // for x >= 2 and x < -2 together, and nothing would be solid.
    for (const Case& c : cases) EXPECT_EQ(s.plane->isSolidAt(F(c.x), F(c.y)), c.solid) << c.x << ", " << c.y;
}

// The mask reads the texture's own level, read-only: no query uploads anything or changes the
// image. A texture that does not keep its level surfaces has no image to read: solid throughout.
TEST(TSeGraphMaskedPlaneCollider, MaskReadsTheTextureWithoutChangingIt) {
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t format;
        bool leftSolid;
    };
    // Only a texture that keeps its levels and stores them with an alpha bit yields a mask. The
    // third case keeps its levels, but RGB555 has no alpha, so the left half counts as solid too.
    const Case cases[] = {
        {"kept levels", TSC_TEXTURE_KEEP_LEVELS, PF_RGBA5551_16, false},
        {"levels not kept", 0, PF_RGBA5551_16, true},
        {"kept levels of another format", TSC_TEXTURE_KEEP_LEVELS, PF_RGB555_16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TScSurface> image = halfClearImage(c.format);
        tsc_test::FakeTexture texture(image.get(), c.flags);
        // Taken before any query, so that the comparison at the end of the loop shows a write to
        // the image.
        const uint32_t before = texture.pixel(0, 0);
        EXPECT_EQ(texture.keepsLevels(), (c.flags & TSC_TEXTURE_KEEP_LEVELS) != 0);
        PlaneScene s(&texture);
        // Plane x -2..2 covers the image's four columns; the left two are clear.
        EXPECT_EQ(s.plane->isSolidAt(fx(-1.5), fx(0.5)), c.leftSolid);
        // Just left of the centre: (-0.01 + 2) / 4 of four columns is 1.99, so column 1, the last
        // clear one. The next check at x = 0 gives exactly 2, the first solid column.
        EXPECT_EQ(s.plane->isSolidAt(fx(-0.01), fx(-0.5)), c.leftSolid);
        EXPECT_TRUE(s.plane->isSolidAt(fx(0), fx(0.5)));
        EXPECT_TRUE(s.plane->isSolidAt(fx(1.9), fx(-0.9)));
        EXPECT_FALSE(s.plane->isSolidAt(fx(2), fx(0))) << "outside whatever the mask says";
        EXPECT_EQ(texture.uploads, 0);
        EXPECT_EQ(texture.pixel(0, 0), before);
        EXPECT_EQ(texture.lockWord(0), 0u) << "the level is released";
    }
}

TEST(TSeGraphMaskedPlaneCollider, SegmentsCrossingThePlane) {
    std::unique_ptr<TScSurface> image = halfClearImage();
    tsc_test::FakeTexture texture(image.get(), TSC_TEXTURE_KEEP_LEVELS);
    PlaneScene s(&texture);
    struct Case {
        const char* what;
        TScVector3 a, b;
        int32_t contacts;
        TScVector3 point;
    };
    // The plane is at z = 0 and solid for x from 0 up to 2. The slanted segment crosses halfway,
    // at (0.5, 0.25, 0). An end on the plane does not count but a start does, so a path cut in two
    // at the plane is reported once, by its second piece.
    const Case cases[] = {
        {"front to back", v3(1, 0.5, 2), v3(1, 0.5, -2), 1, v3(1, 0.5, 0)},
        {"back to front, slanted", v3(0, 0, -1), v3(1, 0.5, 1), 1, v3(0.5, 0.25, 0)},
        {"ending on the plane", v3(1, 0.5, 1), v3(1, 0.5, 0), 0, {}},
        {"starting on the plane", v3(1, 0.5, 0), v3(1, 0.5, -1), 1, v3(1, 0.5, 0)},
        {"in front", v3(1, 0.5, 2), v3(1, 0.5, 0.5), 0, {}},
        {"through a clear texel", v3(-1, 0.5, 2), v3(-1, 0.5, -2), 0, {}},
        {"beside the rectangle", v3(3, 0, 2), v3(3, 0, -2), 0, {}},
    };
    int32_t index = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSeGraphSegmentCollider* segment = s.scene.segment(index++, 1, c.a, c.b);
        // The pass brings the new segment's world end points up to date before the plane is asked
        // about them.
        s.scene.pass();
        TSeContact contacts[TSeGraphCollider::kContactRoom];
        // An assertion that stops the test, because contacts[0] holds a result only when the count
        // is right.
        ASSERT_EQ(s.plane->collide(*segment, contacts), c.contacts);
        if (c.contacts == 0)
            continue;
        EXPECT_EQ(contacts[0].point, c.point);
        // The normal is the same for both directions of crossing; it belongs to the plane, not to
        // the segment's travel.
        EXPECT_EQ(contacts[0].normal, v3(0, 0, 1));
        EXPECT_EQ(contacts[0].depth.raw(), 0);
        // The segment never computes: it asks the plane and turns the contact round.
        TSeContact mine[TSeGraphCollider::kContactRoom];
        ASSERT_EQ(segment->collide(*s.plane, mine), 1);
        EXPECT_EQ(mine[0].normal, v3(0, 0, -1));
    }
    EXPECT_EQ(texture.uploads, 0);
}

TEST(TSeGraphMaskedPlaneCollider, VolumesMeetThePlaneOnlyWhenTheyStraddleIt) {
    PlaneScene s;
    struct Case {
        const char* what;
        TScVector3 min, max;
        int32_t contacts;
    };
    // The second and third boxes overlap the rectangle in x and y and miss it only in z, while the
    // last straddles z = 0 but starts at x = 5, past the right edge at 2. Each condition is thus
    // tested alone.
    const Case cases[] = {
        {"straddling", v3(0, 0, -0.5), v3(1, 0.5, 0.5), 1},
        {"wholly in front over the rectangle", v3(0, 0, 0.25), v3(1, 0.5, 1), 0},
        {"wholly behind over the rectangle", v3(0, 0, -1), v3(1, 0.5, -0.25), 0},
        {"straddling beside the rectangle", v3(5, 0, -0.5), v3(6, 0.5, 0.5), 0},
    };
    int32_t index = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSeGraphVolumeCollider* box = s.scene.box(index++, 1, c.min, c.max);
        s.scene.pass();
        TSeContact contacts[TSeGraphCollider::kContactRoom];
        ASSERT_EQ(s.plane->collide(*box, contacts), c.contacts);
        // The contact array may be null when only the count is wanted; the answer must not change.
        EXPECT_EQ(s.plane->collide(*box, nullptr), c.contacts);
        if (c.contacts == 1) {
            EXPECT_EQ(contacts[0].normal, v3(0, 0, 1)) << "the plane's normal in world space";
        }
    }
}

TEST(TSeGraphMaskedPlaneCollider, FacesTheActiveCameraAndKeepsItsLastTurn) {
    PlaneScene s;
    // As a plane following a camera-facing sprite is set up: moving, so every pass reaches it.
    s.plane->setSizeMode(TSeGraphMaskedPlaneCollider::kFacesCamera);
    s.plane->setStatic(false);
    s.plane->setLocalMatrix(placedAt(v3(3, 4, 5)));
    s.scene.pass();
    EXPECT_EQ(s.plane->getWorldMatrix(), placedAt(v3(3, 4, 5))) << "no camera: its own turn";
    EXPECT_TRUE(s.plane->isTransformDirty()) << "looked at again at every pass";

    CameraDouble* camera = CameraDouble::create(s.scene.graph(), 50);
    // The plane's x axis becomes world z and its normal world -x. The camera stands far off at
    // (100, 100, 100), so a plane that also took the camera's position would fail the comparison
    // below.
    const TScVector3 axes[3] = {v3(0, 0, 1), v3(0, 1, 0), v3(-1, 0, 0)};
    camera->view.cameraMatrix.setFromAxes(axes, v3(100, 100, 100));
    s.scene.graph()->setActiveCameraIndex(50);
    // Nothing on the plane was touched since the last pass. It turns now only because it stayed
    // dirty.
    s.scene.pass();
    TScMatrix4 expected;
    expected.setFromAxes(axes, v3(3, 4, 5));
    EXPECT_EQ(s.plane->getWorldMatrix(), expected) << "the camera's rotation, its own position";
    // Its plane now is the world y-z plane: a segment along x crosses it.
    TSeGraphSegmentCollider* segment = s.scene.segment(10, 1, v3(2, 4.5, 5.5), v3(4, 4.5, 5.5));
    s.scene.pass();
    TSeContact contact;
    // The crossing at (3, 4.5, 5.5) lies 0.5 from the plane's centre along both of its own axes,
    // well inside the 4 x 2 rectangle.
    ASSERT_EQ(s.plane->collide(*segment, &contact), 1);
    EXPECT_EQ(contact.point, v3(3, 4.5, 5.5));

    s.scene.graph()->setActiveCameraIndex(-1);
    s.scene.pass();
    EXPECT_EQ(s.plane->getWorldMatrix(), expected) << "the last turn stays without a camera";
}

TEST(TSeGraphMaskedPlaneCollider, UpdateShapeFromASprite) {
    std::unique_ptr<TScSurface> image = halfClearImage();
    tsc_test::FakeTexture texture(image.get(), TSC_TEXTURE_KEEP_LEVELS);
    // Mode 1 stands for a sprite with a fixed turn; the other mode also decides whether the plane
    // may stay static.
    for (int32_t mode : {1, TSeGraphMaskedPlaneCollider::kFacesCamera}) {
        SCOPED_TRACE(mode);
        ColliderScene scene;
        scene.group(1, 0, v3(0, 0, 0));
        scene.group(2, 0, v3(10, 0, 0));
        TSeGraphGeometry* geometry = TSeGraphGeometry::create(scene.graph(), 3);
        SpriteDouble* sprite =
            SpriteDouble::create(scene.graph(), 4, TSeSpriteShape{fx(6), fx(3), &texture, mode});
        geometry->addDrawable(4);
        geometry->setLocalMatrix(placedAt(v3(1, 2, 3)));
        scene.graph()->attach(2, 3);
        // The plane starts as an untextured 1 x 1 at the origin under another group than the
        // geometry, so the size, texture and position checked below can only come from the sprite.
        TSeGraphMaskedPlaneCollider* plane = scene.plane(5, 1, placedAt(v3(0, 0, 0)), fx(1), fx(1), nullptr);
        plane->setSourceSprite(*sprite);
        EXPECT_EQ(plane->getFollowFlags(), uint32_t(TSeGraphCollider::MODE_FOLLOW));
        // The geometry's world placement must be current before the plane takes its shape and
        // place from it.
        scene.refresh();
        plane->updateShape();
        scene.pass();
        EXPECT_EQ(plane->getWidth(), fx(6));
        EXPECT_EQ(plane->getHeight(), fx(3));
        EXPECT_EQ(plane->getTexture(), &texture);
        EXPECT_EQ(plane->getSizeMode(), mode);
        // Group 2 at x = 10 plus the geometry's local (1, 2, 3) gives (11, 2, 3), although the
        // plane itself hangs under group 1 at the origin.
        EXPECT_EQ(plane->getWorldMatrix().transformPoint(v3(0, 0, 0)), v3(11, 2, 3))
            << "placed like the geometry";
        TSeBox shape;
        plane->getLocalBounds()->getBox(shape);
        // Half of 6 x 3 on each side of the centre, with no thickness in z.
        EXPECT_EQ(shape.min, v3(-3, -1.5, 0));
        EXPECT_EQ(shape.max, v3(3, 1.5, 0));
        // A camera-facing plane has to be reached by every pass to follow the camera, so it must
        // not remain static.
        EXPECT_EQ(plane->isStatic(), mode != TSeGraphMaskedPlaneCollider::kFacesCamera);
        EXPECT_TRUE(plane->hasOwnTransform());
    }
}

TEST(TSeGraphSegmentCollider, EndPointsFollowThePlacement) {
    ColliderScene scene;
    scene.group(1, 0, v3(5, 0, 0));
    TSeGraphSegmentCollider* segment = scene.segment(2, 1, v3(0, 1, 0), v3(0, 3, 2));
    EXPECT_EQ(segment->getShapeKind(), TSeGraphCollider::SHAPE_SEGMENT);
    for (int32_t kind : {1, 4, 5, 6}) EXPECT_FALSE(segment->acceptsShape(kind)) << kind;
    scene.pass();
    TScVector3 a, b;
    segment->getWorldEndPoints(a, b);
    EXPECT_EQ(a, v3(5, 1, 0));
    EXPECT_EQ(b, v3(5, 3, 2));
    TSeBox box;
    segment->getLocalBounds()->getBox(box);
    // The bounds are in local space: the group's offset of 5 shows in the world end points but not
    // here.
    EXPECT_EQ(box.min, v3(0, 1, 0));
    EXPECT_EQ(box.max, v3(0, 3, 2));
    // A probe that moves is not static: a pass reaches it every time.
    segment->setStatic(false);
    segment->setEndPoints(v3(1, 0, 0), v3(2, 0, 0));
    EXPECT_TRUE(segment->isTransformDirty());
    scene.pass();
    segment->getWorldEndPoints(a, b);
    // The new local x of 2 plus the group's 5; the change reaches the world end points only
    // through the pass.
    EXPECT_EQ(b, v3(7, 0, 0));
}
