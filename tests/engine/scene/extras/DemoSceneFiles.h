#pragma once
// The demo scene of the scene-extras tests, written in-process by the project's own writers (the
// tools library's graph-file and TGA writers, TSeParticleSystem::save) and packed into one zlib
// library, the way the game's content reaches the engine. World units, +y up:
//
//  - "ground": a textured two-sided plane at y 0 (x -30..30, z -10..60), checkered in two greens.
//  - "box1", "box2", "box3": crates of half size 1.0 resting on the ground, sharing one vertex
//    buffer, face list, material and texture.
//  - "pane": a translucent blue square of half size 1.0 facing -z; "glow": a billboard sprite;
//    "fountain": a particle emitter.
//  - "prop_left", "prop_right": the sub-file kDemoProp placed twice; each holds a PRS animation
//    group "spinner" that turns a crate pillar about +y, looping.
//  - "look" and "sun": helpers. "cam_main" (the first camera, so the active one) looks from
//    kMainEye at "look"; "cam_side" stands at kSideEye looking along -x.
//  - kDemoBackDrop: a 128 x 16 panorama of a ridge under sky of kDemoSky (the sky colour the
//    image's top row averages to), ground colour kDemoGroundBand; kDemoFlares: three flares on
//    "sun"; kDemoTimeline: at kDemoSwitchTime the view switches to "cam_side" and every PRS group
//    turns four times as fast.

#include <cstdint>

class TScFilterRegistry;

namespace tse_extras_test {

constexpr const char* kDemoLibrary = "demo.cfl";
constexpr const char* kDemoScene = "demo.bin";
constexpr const char* kDemoProp = "prop.bin";
constexpr const char* kDemoBackDrop = "demo-sky.ini";
constexpr const char* kDemoFlares = "demo-flares.ini";
constexpr const char* kDemoTimeline = "demo.timeline";

constexpr double kMainEye[3] = {0.0, 2.5, -4.0};
constexpr double kLookAt[3] = {0.0, 1.0, 8.0};
constexpr double kSideEye[3] = {12.0, 3.0, 10.0};
constexpr double kSun[3] = {-12.0, 18.0, 50.0};
constexpr double kBox1[3] = {-3.0, 1.0, 8.0};
constexpr double kFov = 1.0;
constexpr int32_t kDemoSwitchTime = 400;
// The turn rate the timeline sets at the switch, in 16.16.
constexpr int32_t kDemoSwitchRate = 4 << 16;

constexpr uint32_t kDemoSky = 0x5080C0;
constexpr uint32_t kDemoRidge = 0x607088;
constexpr uint32_t kDemoGroundBand = 0x3A5A2A;
constexpr uint32_t kDemoFlare = 0x505050;
// The crate image's inner colour (its border is darker).
constexpr uint32_t kDemoCrate = 0xC08040;

// Writes every file of the scene into the current data root, packs them into kDemoLibrary (zlib
// entries, made with `filters`) and removes the loose files again. False when a writer fails.
bool writeDemoSceneLibrary(const TScFilterRegistry& filters);

}  // namespace tse_extras_test
