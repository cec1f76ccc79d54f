// The sprite and particle-system drawables: what they queue, the states they keep, their bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/particles/TSeParticleSystem.h"
#include "engine/scene/render/TSeGraphParticleSystem.h"
#include "engine/scene/render/TSeGraphSprite.h"
#include "tests/engine/scene/render/RenderTestSupport.h"

namespace {

using namespace tse_render_test;

// Makes `drawable` the active drawable of geometry 10, which stands 10 ahead of the camera.
void underGeometry(RenderScene& s, TSeGraphDrawable* drawable) {
    // The geometry and its drawable are linked before the scene is settled, so the world matrices
    // are current when a test renders.
    s.geometry(10, 0, 0, 0, 10 * O);
    static_cast<TSeGraphGeometry*>(s.graph->getNode(10))->setActiveDrawable(1);
    s.graph->attach(10, drawable->getIndex());
    s.settleAndPass();
}

// Reads the bounds back as a box whatever shape the drawable reported; a ball of radius r comes
// out as a cube from -r to r.
TSeBox boxOf(TSeGraphDrawable* drawable) {
    TSeBoundingVolume volume(TSeBoundingVolume::BOX);
    drawable->computeBounds(&volume);
    TSeBox box;
    volume.getBox(box);
    return box;
}

// World-size sprites queue their size unchanged. Billboards bring an extra matrix and divide their
// size by the zoom, so 2 x 4 at zoom 2 is queued as 1 x 2. An unknown size mode and the context's
// skip switch both leave the queue empty.
TEST(TSeGraphSprite, QueuesByItsSizeMode) {
    struct Case {
        const char* what;
        int32_t mode, zoom;
        bool skip;
        bool queued, billboard;
        int32_t width, height;  // as queued
    };
    const Case cases[] = {
        {"world size", TSeGraphSprite::SIZE_WORLD, O, false, true, false, 2 * O, 4 * O},
        {"world size ignores the zoom", TSeGraphSprite::SIZE_WORLD, 2 * O, false, true, false, 2 * O, 4 * O},
        {"billboard", TSeGraphSprite::SIZE_BILLBOARD, O, false, true, true, 2 * O, 4 * O},
        {"billboard at zoom 2 halves", TSeGraphSprite::SIZE_BILLBOARD, 2 * O, false, true, true, O, 2 * O},
        {"other modes draw nothing", 3, O, false, false, false, 0, 0},
        {"the context skips sprites", TSeGraphSprite::SIZE_WORLD, O, true, false, false, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RenderScene s;
        TSeGraphSprite* sprite = TSeGraphSprite::create(s.graph.get(), 50);
        sprite->setSize(F(2 * O), F(4 * O));
        sprite->setSizeMode(k.mode);
        sprite->setColour(0x80C0FFEEu);
        underGeometry(s, sprite);
        s.camera->setZoom(F(k.zoom));
        s.context->setSkipSprites(k.skip);
        TSeRenderQueue* q = s.graph->getRenderQueue();
        // Queued during the traversal: apply the camera and render the tree, but do not flush.
        s.camera->refresh();
        s.camera->apply(s.context.get());
        s.root->render(s.context.get(), 0);
        ASSERT_EQ(q->getSpriteCount(), k.queued ? 1 : 0);
        // With nothing queued there is no entry 0 to look at.
        if (!k.queued)
            continue;
        const TSeRenderQueue::QuadEntry& e = q->getSprite(0);
        EXPECT_EQ(e.owner, sprite);
        EXPECT_EQ(e.width.raw(), k.width);
        EXPECT_EQ(e.height.raw(), k.height);
        EXPECT_EQ(e.colour, 0x80C0FFEEu);
        EXPECT_EQ(e.hasExtraMatrix, k.billboard ? 1 : 0);
        EXPECT_EQ(e.umax.raw(), O);
        EXPECT_EQ(e.vmax.raw(), O);
        // The entry keeps the geometry's camera-relative world matrix.
        EXPECT_EQ(e.world[14].raw(), 10 * O);
    }
}

TEST(TSeGraphSprite, HandsItsShapeToColliders) {
    RenderScene s;
    TSeGraphSprite* sprite = TSeGraphSprite::create(s.graph.get(), 50);
    std::unique_ptr<TScTexture> texture = fakeTexture(s.device, PF_RGB555_16);
    sprite->setSize(F(3 * O), F(O / 2));
    sprite->setTexture(texture.get());
    sprite->setSizeMode(TSeGraphSprite::SIZE_WORLD);
    // Zero-filled, so the values checked below can only come from getSpriteShape.
    TSeSpriteShape shape{};
    const TSeGraphDrawable* drawable = sprite;
    ASSERT_TRUE(drawable->getSpriteShape(shape));
    EXPECT_EQ(shape.width.raw(), 3 * O);
    EXPECT_EQ(shape.height.raw(), O / 2);
    EXPECT_EQ(shape.texture, texture.get());
    EXPECT_EQ(shape.sizeMode, TSeGraphSprite::SIZE_WORLD);
}

// The radius is half of sqrt(6 x 6 + 8 x 8) = 10. Depth gets the same 5 although the sprite is
// flat, which keeps it inside its bounds whichever way it is turned.
TEST(TSeGraphSprite, BoundsAreABallOfTheHalfDiagonal) {
    RenderScene s;
    TSeGraphSprite* sprite = TSeGraphSprite::create(s.graph.get(), 50);
    sprite->setSize(F(6 * O), F(8 * O));  // diagonal 10
    const TSeBox box = boxOf(sprite);
    expectVector(box.min, -5 * O, -5 * O, -5 * O, "min");
    expectVector(box.max, 5 * O, 5 * O, 5 * O, "max");
}

// A drawable holding a system with one live particle.
TSeGraphParticleSystem* particleDrawable(RenderScene& s, int32_t extent = 0) {
    TSeGraphParticleSystem* d = TSeGraphParticleSystem::create(s.graph.get(), 50);
    TSeParticleSystem* ps = new TSeParticleSystem();
    TSeParticleDefinition def{};
    // Size and alpha are the same at birth and death, so the queued size does not depend on the
    // particle's age: 2.0 x 1.0 before the zoom.
    def.particleSize = 2 * O;
    def.timeScale = O;
    def.lifetime = 30000;
    def.alphaBirth = def.alphaDeath = 255 * O;
    def.sizeBirth = def.sizeDeath = O;
    // Each axis gets a different extent (1, 2 and 3 times the argument), so mixed-up axes would
    // show in the bounds.
    for (int i = 0; i < 3; ++i) def.emissionExtents[i] = extent * (i + 1);
    ps->setDefinition(def);
    // The slot must exist before particle 0 is written into it. Its time is in 16.16 milliseconds:
    // 30000 x 65536 = 1966080000 still fits a signed 32-bit number, and lies well after the 1500
    // the test steps to.
    ps->setMaxParticles(1);
    ps->getParticle(0) = TSeParticle{{0, 0, 0}, {0, 0, 0}, 0, 0, 0, 30000 * O, 0};
    d->setParticleSystem(ps);
    d->setValue(F(7 * O));
    return d;
}

// Render steps the system to the scene time, queues its particles and then puts back the device
// states it changed. It is called directly on the drawable, so the queue is not flushed and can be
// examined.
TEST(TSeGraphParticleSystem, StepsQueuesAndPutsItsStatesBack) {
    RenderScene s(true);
    TSeGraphTicker ticker;
    s.graph->setTicker(&ticker);
    TSeGraphParticleSystem* d = particleDrawable(s);
    underGeometry(s, d);
    s.camera->setZoom(F(2 * O));
    s.graph->setTime(1500);
    s.device.logFixedStates = true;
    // These values differ from the ones render sets, so the log shows whether the old ones return:
    // 3.0 after the drawable's 7.0, and shade mode 4 after 1.
    s.device.setRenderStateFixed(RS_MATERIAL_VALUE, F(3 * O));
    s.device.setRenderState(RS_SHADE_MODE, 4);
    s.device.boundsCulling = 0;
    std::unique_ptr<TScTexture> texture = fakeTexture(s.device, PF_RGB555_16);
    s.context->setCurrentTexture(texture.get());
    // Drops the entries made by the setup above, leaving only what render itself does.
    s.device.log.clear();
    d->render(s.context.get());
    // Stepped to the scene time in 16.16 milliseconds; its particle queued at 1 / zoom size.
    EXPECT_EQ(d->getParticleSystem()->getLastStepTime(), 1500 * O);
    TSeRenderQueue* q = s.graph->getRenderQueue();
    ASSERT_EQ(q->getParticleCount(), 1);
    // The entry's owner is the particle system, not the drawable, whereas a sprite's entry names
    // the sprite itself.
    EXPECT_EQ(q->getParticle(0).owner, d->getParticleSystem());
    EXPECT_EQ(q->getParticle(0).width.raw(), O);  // size 2.0 x 1 / zoom 2
    const std::vector<std::string> want = {
        "fixed 12=" + std::to_string(7 * O), "state 0=1", "state 2=1", "texture",
        "fixed 12=" + std::to_string(3 * O), "state 0=0", "state 2=4"};
    EXPECT_EQ(s.device.log, want);
    // Unlike the states, the texture is not put back: the context ends with none, so a later
    // drawable has to set its own.
    EXPECT_EQ(s.context->getCurrentTexture(), nullptr);
    // The ticker is declared after the scene and so is destroyed first; the graph must let go of
    // it before that.
    s.graph->setTicker(nullptr);
}

// Each pass has just one reason to draw nothing: the first disables the drawable with the switch
// off, the second enables it with the switch on. The empty log shows that no state is touched on
// either path.
TEST(TSeGraphParticleSystem, DisabledOrSkippedQueuesNothing) {
    for (bool skip : {false, true}) {
        RenderScene s;
        TSeGraphParticleSystem* d = particleDrawable(s);
        underGeometry(s, d);
        d->setEnabled(skip);
        s.context->setSkipSprites(skip);
        s.device.log.clear();
        d->render(s.context.get());
        EXPECT_EQ(s.graph->getRenderQueue()->getParticleCount(), 0) << skip;
        EXPECT_TRUE(s.device.log.empty()) << skip;
    }
}

// The box spans the extents to both sides of the origin, without adding the particle size. When
// all extents are 0 it falls back to a cube of half size 5.0, so the bounds never shrink to a
// point.
TEST(TSeGraphParticleSystem, BoundsFollowTheEmissionExtents) {
    RenderScene s;
    const TSeBox spread = boxOf(particleDrawable(s, O));
    expectVector(spread.min, -O, -2 * O, -3 * O, "extents min");
    expectVector(spread.max, O, 2 * O, 3 * O, "extents max");
    // A second scene is needed because particleDrawable creates its object at index 50 each time.
    RenderScene t;
    const TSeBox none = boxOf(particleDrawable(t, 0));
    expectVector(none.min, -5 * O, -5 * O, -5 * O, "default min");
    expectVector(none.max, 5 * O, 5 * O, 5 * O, "default max");
}

}  // namespace
