// The frame output of the graph: TSeGraph::render, the group's culled render and the geometry's
// camera-relative render.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/sound/TSeGraphMicrophone.h"
#include "engine/scene/sound/TSeGraphSoundSource.h"
#include "tests/engine/scene/render/RenderTestSupport.h"

namespace {

using namespace tse_render_test;

TEST(TSeGraphRender, WithoutACameraNothingChanges) {
    RenderScene s;
    s.geometry(10, 0, 0, 0, 5 * O);
    s.settleAndPass();
    s.graph->setActiveCameraIndex(-1);
    s.device.log.clear();
    s.graph->render(s.context.get());
    EXPECT_TRUE(s.device.log.empty());
}

TEST(TSeGraphRender, APendingCameraIsUsedInTheSameCall) {
    RenderScene s;
    RecordingDrawable* d = s.geometry(10, 0, 0, 0, 5 * O);
    s.settleAndPass();
    s.graph->setActiveCameraIndex(-1);
    s.graph->setPendingCamera(1);
    s.graph->render(s.context.get());
    EXPECT_EQ(s.graph->getActiveCameraIndex(), 1);
    EXPECT_EQ(s.graph->getPendingCameraIndex(), -1);
    EXPECT_EQ(d->renders, 1);
}

TEST(TSeGraphRender, DeviceCallSequence) {
    RenderScene s(true);
    s.geometry(10, 0, 0, 0, 10 * O);
    s.settleAndPass();
    s.device.boundsCulling = 0;
    s.device.log.clear();
    s.graph->render(s.context.get());
    const std::vector<std::string> want = {
        "state 0=1",                         // culling on for the tree
        "matrix 2", "matrix 3", "viewport",  // the camera
        "state 15=1", "beginScene",
        // The root's bounds reach the camera at the origin, so they cross the near plane; the
        // geometry lies wholly inside and switches culling off for its drawable.
        "state 0=0", "matrix 1", "state 0=1",
        "state 0=1",                                     // the root sets the switch back
        "endScene", "matrix 2", "matrix 3", "viewport",  // the camera again
        "matrix 3", "matrix 2", "viewport",              // the saved projection, view and viewport
        "state 15=0", "beginScene",
        "state 13=1",  // the queue's depth test, then its nine restored states
        "state 2=2", "state 3=4", "state 5=2", "state 6=1", "state 4=0", "state 8=1", "state 13=1",
        "state 15=0", "endScene", "state 15=1",
        "state 0=0",  // the switch gets its saved value back
    };
    std::vector<std::string> got = s.device.log;
    EXPECT_EQ(got, want);
    EXPECT_EQ(s.device.boundsCulling, 0);
}

TEST(TSeGraphRender, DirectFrameBufferModes) {
    tsc_test::Fake2DDevice direct(100, 100, true);
    RenderScene s;
    s.context->setDevice(&direct);
    s.settleAndPass();
    s.graph->render(s.context.get());
    std::vector<std::string> modes;
    for (const std::string& e : direct.log)
        if (e.rfind("state 17=", 0) == 0 || e.rfind("state 7=", 0) == 0)
            modes.push_back(e);
    const std::vector<std::string> want = {"state 17=2", "state 7=16", "state 17=0",
                                           "state 7=8",  "state 17=2", "state 7=16"};
    EXPECT_EQ(modes, want);
    tscSetGraphicsDevice(&s.device);
}

TEST(TSeGraphRender, GeometryWorldMatrixIsCameraRelative) {
    RenderScene s;
    s.camera->setPlacement(F(8 * O), F(0), F(0), F(O), F(0), F(0), F(0), F(O), F(0));
    RecordingDrawable* d = s.geometry(10, 0, 10 * O, 0, 0);
    s.settleAndPass();
    s.graph->render(s.context.get());
    ASSERT_EQ(d->renders, 1);
    EXPECT_EQ(d->world[12].raw(), 2 * O);
    EXPECT_EQ(d->world[13].raw(), 0);
    EXPECT_EQ(d->world[14].raw(), 0);
}

TEST(TSeGraphRender, CullingOutsideCrossingInside) {
    struct Case {
        const char* what;
        int32_t x, z;  // of a group holding one geometry (a 2 x 2 x 2 box)
        int32_t renders;
        int32_t cullingWhileDrawing;
    };
    const Case cases[] = {
        {"behind the camera", 0, -10 * O, 0, -1},   {"far off to the side", 100 * O, 10 * O, 0, -1},
        {"beyond the far plane", 0, 80 * O, 0, -1}, {"across the near plane", 0, 0, 1, 1},
        {"wholly inside", 0, 10 * O, 1, 0},
    };
    for (const Case& k : cases) {
        RenderScene s(true);
        TSeGraphGroup* g = s.group(5, 0);
        g->setLocalMatrix(translation(k.x, 0, k.z));
        RecordingDrawable* d = s.geometry(10, 5, 0, 0, 0);
        s.settleAndPass();
        s.graph->render(s.context.get());
        EXPECT_EQ(d->renders, k.renders) << k.what;
        if (k.renders) {
            EXPECT_EQ(d->cullingSeen.front(), k.cullingWhileDrawing) << k.what;
        }
        EXPECT_EQ(s.device.boundsCulling, 1) << k.what;
    }
}

TEST(TSeGraphRender, OnTheGlStateTableTheInsideShortcutNeverTriggers) {
    RenderScene s(false);
    RecordingDrawable* d = s.geometry(10, 0, 0, 0, 10 * O);
    s.settleAndPass();
    s.graph->render(s.context.get());
    ASSERT_EQ(d->renders, 1);
    EXPECT_EQ(d->cullingSeen.front(), 1);
}

TEST(TSeGraphRender, DisabledAndUnrenderableNodesDrawNothing) {
    struct Case {
        const char* what;
        bool disableGroup, disableGeometry, unrenderable;
    };
    const Case cases[] = {{"group disabled", true, false, false},
                          {"geometry disabled", false, true, false},
                          {"geometry not renderable", false, false, true},
                          {"all on", false, false, false}};
    for (const Case& k : cases) {
        RenderScene s;
        TSeGraphGroup* g = s.group(5, 0);
        RecordingDrawable* d = s.geometry(10, 5, 0, 0, 10 * O);
        s.settleAndPass();
        TSeGraphNode* geometry = s.graph->getNode(10);
        if (k.disableGroup)
            g->setEnabled(false);
        if (k.disableGeometry)
            geometry->setEnabled(false);
        if (k.unrenderable)
            geometry->setRenderableLocal(false);
        s.graph->render(s.context.get());
        EXPECT_EQ(d->renders, k.disableGroup || k.disableGeometry || k.unrenderable ? 0 : 1) << k.what;
    }
}

TEST(TSeGraphRender, GeometryWithoutAnActiveDrawableDrawsNothing) {
    RenderScene s;
    TSeGraphGeometry* empty = TSeGraphGeometry::create(s.graph.get(), 10);
    s.graph->attach(0, 10);
    RecordingDrawable* d = s.geometry(20, 0, 0, 0, 10 * O);
    static_cast<TSeGraphGeometry*>(s.graph->getNode(20))->setActiveDrawable(3);
    s.settleAndPass();
    empty->setRenderable(true);
    s.device.log.clear();
    s.graph->render(s.context.get());
    EXPECT_EQ(d->renders, 0);
    EXPECT_EQ(std::count(s.device.log.begin(), s.device.log.end(), "matrix 1"), 0);
}

TEST(TSeGraphRender, GroupBoundsFollowMovingCamerasAndSoundNodes) {
    // A group with a moving camera, sound source and microphone: each pass folds their world
    // positions into the group's bounds, but only the pass a node takes part in moves it (the
    // camera rides the render pass, the sound nodes the audio pass).
    RenderScene s;
    TSeGraphGroup* g = s.group(5, 0);
    TSeGraphCamera* c = TSeGraphCamera::create(s.graph.get(), 6);
    TSeGraphSoundSource* source = TSeGraphSoundSource::create(s.graph.get(), 7);
    TSeGraphMicrophone* microphone = TSeGraphMicrophone::create(s.graph.get(), 8);
    for (int32_t child : {6, 7, 8}) {
        s.graph->attach(5, child);
        TSeGraphNode* n = s.graph->getNode(child);
        n->setStatic(false);
        n->setInParentBounds(true);
    }
    g->setRenderable(true);
    c->setPosition(F(3 * O), F(0), F(0));
    source->setPosition(V(0, 0, -4 * O));
    microphone->setPosition(V(0, 5 * O, 0));
    s.settleAndPass();
    TSeBox box;
    g->getWorldBounds()->getBox(box);
    expectVector(box.min, 0, 0, -4 * O, "min");
    expectVector(box.max, 3 * O, 5 * O, 0, "max");

    // The camera and the source move; the render pass follows the camera only.
    c->setPosition(F(-6 * O), F(2 * O), F(0));
    source->setPosition(V(0, 0, -8 * O));
    g->setTransformDirty(true);
    s.graph->updateRenderPass(s.context.get());
    g->getWorldBounds()->getBox(box);
    expectVector(box.min, -6 * O, 0, -4 * O, "render pass min");
    expectVector(box.max, 0, 5 * O, 0, "render pass max");
    // The audio pass brings the source to its new place.
    g->setTransformDirty(true);
    s.graph->updateAudioPass();
    g->getWorldBounds()->getBox(box);
    expectVector(box.min, -6 * O, 0, -8 * O, "audio pass min");
    expectVector(box.max, 0, 5 * O, 0, "audio pass max");
    expectVector(source->getWorldPosition(), 0, 0, -8 * O, "source");
}

}  // namespace
