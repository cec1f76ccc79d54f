/*
 * Checks the scene camera's lens, view and aim through the values it reports and those it hands to
 * a recording device. The tests build a fresh RenderScene for each case, so no lens or placement
 * carries over. Changes to the lens are read straight back from the slopes, normalisers and
 * projection. Zoom and placement are read from the view only after refresh, and a look-at target
 * after apply. Values that must be bit-exact are compared as raw 16.16 numbers, those that went
 * through trigonometry as doubles within a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "tests/engine/scene/render/RenderTestSupport.h"

namespace {

using namespace tse_render_test;

// Turns a 16.16 number into a double so that it can be held against floating-point maths: raw
// 32768 gives 0.5.
double f(TScFixed v) {
    return v.raw() / 65536.0;
}

TEST(TSeGraphCamera, DefaultsAndDeviceViewport) {
    RenderScene s;
    TSeGraphCamera* c = s.camera;
    EXPECT_EQ(c->getFlags(), 0x71u);
    EXPECT_EQ(c->getFov().raw(), O);
    EXPECT_EQ(c->getZoom().raw(), O);
    EXPECT_FALSE(c->isOrthographic());
    const TScViewport& v = c->getDeviceViewport();
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.width, 100);
    EXPECT_EQ(v.height, 100);
    EXPECT_EQ(v.minZ.raw(), O / 2);
    EXPECT_EQ(v.maxZ.raw(), 50 * O);
    // apply hands that record and the matrices to the device.
    c->refresh();
    // Refresh has to come first, since apply passes on the matrices as they stand.
    c->apply(s.context.get());
    EXPECT_EQ(s.device.viewport.maxZ.raw(), 50 * O);
    EXPECT_EQ(s.device.projection, c->getProjectionMatrix());
    EXPECT_EQ(s.device.view, c->getViewRotation());
}

// Both ends of the depth range are multiplied by the zoom, but only the near end has a floor. In
// the second row 6553 x 0.5 = 3276 is raised back to 6553, while the far end goes from 50 to 25.
// In the last row 0.5 x 0.5 = 0.25 is above the floor and stays as it is.
TEST(TSeGraphCamera, NearAndZoomGiveTheEffectiveDepthRange) {
    struct Case {
        int32_t zNear, zoom;
        int32_t storedNear, effectiveNear, effectiveFar;
    };
    // 0.05 is raised to 0.1 (6553); the effective near never drops below 0.1.
    const Case cases[] = {{3276, O, 6553, 6553, 50 * O},
                          {6553, O / 2, 6553, 6553, 25 * O},
                          {O, 2 * O, O, 2 * O, 100 * O},
                          {O / 2, O / 2, O / 2, O / 4, 25 * O}};
    for (const Case& k : cases) {
        RenderScene s;
        s.camera->setProjection(F(O), 0, 0, 100, 100, F(k.zNear), F(50 * O));
        s.camera->setZoom(F(k.zoom));
        EXPECT_EQ(s.camera->getNear().raw(), k.storedNear) << k.zNear << " " << k.zoom;
        EXPECT_EQ(s.camera->getEffectiveNear().raw(), k.effectiveNear) << k.zNear << " " << k.zoom;
        EXPECT_EQ(s.camera->getEffectiveFar().raw(), k.effectiveFar) << k.zNear << " " << k.zoom;
    }
}

// Zoom acts through the view matrix, not through the opening angle, so code that clips against the
// slopes sees the same values at any zoom.
TEST(TSeGraphCamera, ZoomScalesTheViewRotationButNotTheSlopes) {
    RenderScene s;
    s.camera->refresh();
    const TScMatrix4 before = s.camera->getViewRotation();
    TScFixed slopes[4];
    // The slopes are copied one by one because getSlopes returns a pointer into the camera, which
    // would show the new values after the zoom changes.
    for (int i = 0; i < 4; ++i) slopes[i] = s.camera->getSlopes()[i];
    s.camera->setZoom(F(2 * O));
    s.camera->refresh();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.camera->getSlopes()[i], slopes[i]) << i;
    // Elements 0, 5 and 10 are the diagonal that carries the scale. Element 15 must stay at 1.0,
    // or the zoom would cancel out in homogeneous coordinates.
    for (int i : {0, 5, 10}) EXPECT_EQ(s.camera->getViewRotation()[i].raw(), 2 * before[i].raw()) << i;
    EXPECT_EQ(s.camera->getViewRotation()[15].raw(), O);
}

// Each slope is the tangent from the view axis to one side of the sub-rectangle, stored negated in
// the order left, right, top, bottom. The axis stays at the centre of the whole viewport, so an
// off-centre part gets an uneven volume.
TEST(TSeGraphCamera, PerspectiveSlopesFollowTheSubRectangle) {
    // fov 1.0 over a 200 x 100 viewport: tan(0.5) = 0.5463, aspect 2.
    const double t = std::tan(0.5), a = 2.0;
    struct Case {
        int32_t x, y, w, h;
        double left, right, top, bottom;
    };
    // In the last row x runs from 50 to 150 around the centre at 100, so each side lies 50 of 100
    // pixels out and gets half the full slope: 1.0926 x 0.5 = 0.5463.
    const Case cases[] = {
        {0, 0, 200, 100, -t * a, -t * a, -t, -t},  // the whole viewport: symmetric
        {0, 0, 100, 100, -t * a, 0, -t, -t},       // left half: the right side is the axis
        {100, 50, 100, 50, 0, -t * a, 0, -t},      // bottom-right quarter
        {50, 0, 100, 100, -t * a * 0.5, -t * a * 0.5, -t, -t},
    };
    for (const Case& k : cases) {
        RenderScene s;
        s.camera->setProjection(F(O), 0, 0, 200, 100, F(O / 2), F(50 * O));
        s.camera->setSubViewport(k.x, k.y, k.w, k.h);
        const TScFixed* sl = s.camera->getSlopes();
        const double want[4] = {k.left, k.right, k.top, k.bottom};
        // The normaliser scales a side plane's normal (slope, 1) to unit length. For the full left
        // side, 1 / sqrt(1 + 1.0926 x 1.0926) is about 0.675.
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(f(sl[i]), want[i], 2e-3) << k.x << "," << k.y << " side " << i;
            EXPECT_NEAR(f(s.camera->getNormalisers()[i]), 1.0 / std::sqrt(1.0 + want[i] * want[i]), 3e-3);
        }
        // The device draws into the sub-rectangle only, while the slopes above still depend on the
        // whole 200 x 100 viewport.
        const TScViewport& v = s.camera->getDeviceViewport();
        EXPECT_EQ(v.x, k.x);
        EXPECT_EQ(v.width, k.w);
    }
}

TEST(TSeGraphCamera, OrthographicLens) {
    RenderScene s;
    s.camera->setProjection(F(O), 0, 0, 200, 100, F(O / 2), F(50 * O));
    s.camera->setOrthographic(true);
    // Without perspective the sides run parallel to the view axis, so their slopes are 0 and their
    // normalisers exactly 1.0.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.camera->getSlopes()[i].raw(), 0);
        EXPECT_EQ(s.camera->getNormalisers()[i].raw(), O);
    }
    const TScMatrix4& p = s.camera->getProjectionMatrix();
    // 1 / (50 - 0.5) and half sizes at the middle distance 25.25: tan(0.5) x 25.25 high, twice wide.
    EXPECT_NEAR(f(p[10]), 1.0 / 49.5, 1e-4);
    // The half height is 0.5463 x 25.25 = 13.79 and the half width 27.59. The box thus has the
    // size of the perspective view at the middle distance.
    const double hh = std::tan(0.5) * 25.25;
    EXPECT_NEAR(f(s.camera->getYScale()), hh, 5e-3);
    EXPECT_NEAR(f(s.camera->getXScale()), 2 * hh, 1e-2);
    EXPECT_NEAR(f(p[0]), 1.0 / (2 * hh), 1e-3);
    EXPECT_NEAR(f(p[5]), 1.0 / hh, 1e-3);
    // Together with element 10 this maps depth to 0..1: the near distance 0.5 gives 0.5 / 49.5 -
    // 0.5 / 49.5 = 0, and 50 gives 1.
    EXPECT_NEAR(f(p[14]), 0.5 / -49.5, 1e-4);
    // Switching back must restore the perspective slopes and clear the box, so that nothing of the
    // orthographic lens is left.
    s.camera->setOrthographic(false);
    EXPECT_NE(s.camera->getSlopes()[0].raw(), 0);
    EXPECT_EQ(s.camera->getOrthoBox()[0].raw(), 0);
}

TEST(TSeGraphCamera, ScreenToRayAtTheCentreLiesOnTheViewAxis) {
    for (bool ortho : {false, true}) {
        RenderScene s;
        // The camera stands at (1, 2, 3) looking along +x with +y up. The centre ray therefore
        // starts at the near distance, x = 1 + 0.5, and ends at the far one, x = 1 + 50.
        s.camera->setPlacement(F(O), F(2 * O), F(3 * O), F(O), F(0), F(0), F(0), F(O), F(0));
        s.camera->setOrthographic(ortho);
        s.camera->refresh();
        TScVector3 n, fa;
        s.camera->screenToRay(50, 50, n, fa);
        EXPECT_NEAR(f(n.x), 1.5, 1e-3) << ortho;
        EXPECT_NEAR(f(n.y), 2.0, 1e-3) << ortho;
        EXPECT_NEAR(f(n.z), 3.0, 1e-3) << ortho;
        EXPECT_NEAR(f(fa.x), 51.0, 2e-2) << ortho;
        EXPECT_NEAR(f(fa.y), 2.0, 2e-2) << ortho;
        // Off the centre the ray leaves the axis: right of centre lies toward -z here, upward +y.
        s.camera->screenToRay(100, 0, n, fa);
        // Pixel (100, 0) is the top right corner. At the far end it lies about 27.3 off the axis
        // in perspective and 13.8 in orthographic mode, so a margin of 1.0 holds for both.
        EXPECT_LT(f(fa.z), 3.0 - 1.0) << ortho;
        EXPECT_GT(f(fa.y), 2.0 + 1.0) << ortho;
    }
}

// Where the camera's forward axis points after apply.
TScVector3 forward(const TSeGraphCamera* c) {
    // Elements 8 to 10 are the third row of the placement, the camera's own z axis in world space.
    const TScMatrix4& p = c->getPlacementMatrix();
    return TScVector3(p[8], p[9], p[10]);
}

// A target is followed only if it has a place of its own in the scene. A drawable such as a mesh
// has none, and it must leave the view as it was, just like a missing target.
TEST(TSeGraphCamera, LookAtTargetsByType) {
    struct Case {
        const char* what;
        int32_t type;  // of the target at index 5; 0 for no object
        bool aims;
    };
    const Case cases[] = {{"no target", 0, false},
                          {"helper", TSE_OBJECT_HELPER, true},
                          {"camera", TSE_OBJECT_CAMERA, true},
                          {"microphone", TSE_OBJECT_MICROPHONE, true},
                          {"sound source", TSE_OBJECT_SOUND_SOURCE, true},
                          {"geometry", TSE_OBJECT_GEOMETRY, true},
                          {"group", TSE_OBJECT_GROUP, true},
                          {"mesh", TSE_OBJECT_MESH, false}};
    for (const Case& k : cases) {
        RenderScene s;
        // The target stands at (0, 10, 0) from the camera at the origin.
        switch (k.type) {
            case TSE_OBJECT_HELPER: {
                TSeGraphHelper* h = TSeGraphHelper::create(s.graph.get(), 5);
                h->setPosition(F(0), F(10 * O), F(0));
                s.graph->attach(0, 5);
                break;
            }
            case TSE_OBJECT_CAMERA: {
                TSeGraphCamera* c = TSeGraphCamera::create(s.graph.get(), 5);
                c->setPosition(F(0), F(10 * O), F(0));
                s.graph->attach(0, 5);
                break;
            }
            case TSE_OBJECT_MICROPHONE:
            case TSE_OBJECT_SOUND_SOURCE: {
                PointNode* p = PointNode::create(s.graph.get(), 5, k.type);
                p->point.local = V(0, 10 * O, 0);
                s.graph->attach(0, 5);
                break;
            }
            case TSE_OBJECT_GEOMETRY:
                s.geometry(5, 0, 0, 10 * O, 0);
                break;
            case TSE_OBJECT_GROUP: {
                TSeGraphGroup* g = TSeGraphGroup::create(s.graph.get(), 5);
                g->setLocalMatrix(translation(0, 10 * O, 0));
                s.graph->attach(0, 5);
                break;
            }
            case TSE_OBJECT_MESH:
                DrawableDouble::create(s.graph.get(), 5);
                break;
            default:
                break;
        }
        // Up along +x so that aiming at +y is well defined.
        s.camera->setUp(F(O), F(0), F(0));
        // The scene is settled before look-at mode is switched on, so the camera still faces +z
        // when apply looks for the target.
        s.settleAndPass();
        s.camera->setLookAtMode(TSeGraphCamera::LOOK_AT_TARGET);
        // Index -1 stands for no target, which is not the same as an index whose object cannot be
        // aimed at.
        s.camera->setTargetIndex(k.type ? 5 : -1);
        s.camera->apply(s.context.get());
        const TScVector3 dir = forward(s.camera);
        if (k.aims) {
            EXPECT_NEAR(f(dir.y), 1.0, 1e-3) << k.what;
            EXPECT_NEAR(f(dir.z), 0.0, 1e-3) << k.what;
        } else {
            // The last view stays: still along +z.
            EXPECT_NEAR(f(dir.z), 1.0, 1e-3) << k.what;
        }
    }
}

TEST(TSeGraphCamera, FollowsItsParentAndKeepsTheViewVolumeCurrent) {
    RenderScene s;
    // The root's offset of 10 and the camera's own 1 add up to the world x of 11 expected below.
    s.root->setLocalMatrix(translation(10 * O, 0, 0));
    s.camera->setPosition(F(O), F(0), F(0));
    s.settleAndPass();
    expectVector(s.camera->getWorldPosition(), 11 * O, 0, 0);
    // A point 5 ahead of the camera is at camera-space z 5.
    const TScVector3 p = s.camera->getViewVolume()->viewMatrix.transformPoint(V(11 * O, 0, 5 * O));
    EXPECT_NEAR(f(p.z), 5.0, 1e-3);
    EXPECT_EQ(s.camera->getViewVolume()->slopeLeft, s.camera->getSlopes()[0]);
    EXPECT_EQ(s.camera->getViewVolume()->zFar.raw(), 50 * O);
    // Colliders read it through any node of the graph.
    const TSeGraphNode* node = s.graph->getNode(1);
    // The pointers are compared, not the contents: a node must hand out the active camera's own
    // volume, as a copy would go stale when the camera moves.
    EXPECT_EQ(node->getViewVolume(), s.camera->getViewVolume());
}

}  // namespace
