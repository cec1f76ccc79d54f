#pragma once
// The demo scene of the headless render tests: built here in code (and by the graph-file tests
// from a file), drawn on the Mesa device and checked at chosen pixels by the same functions, so a
// loaded scene is held to exactly the picture of the one built in code.
//
// Camera 1 at the origin of root group 0 looks along +z (fov 1.0, near 0.5, far 50.0) over the
// whole 64 x 64 frame: +x is to the right, +y up.
//  - Geometry 10, mesh 11: a box of half size 1.0 at (0, 0, 6) from tscCreateBoxMesh, one-sided,
//    textured with the image kTextureFile (four coloured quadrants) and a material whose diffuse
//    colour is kBoxDiffuse (no ambient, no specular).
//  - Geometry 12, mesh 13: a translucent quad 1.2 wide at (1.0, -1.0, 4), facing the camera, red
//    at alpha 0x80 in its vertex colours and its material, blended SRC_ALPHA / INV_SRC_ALPHA. It
//    covers a corner of the box and the background below it.
//  - Geometry 20, sprite 21: a green billboard sprite 1.0 x 1.0 at (-2.5, 0, 6).
//  - Geometry 30, particle system 31: an emitter at (2.5, 0, 6) whose start emits white particles
//    of size 1.0 that stay where they are born.
// The lit frame switches lighting on with light 0 far behind the camera and skips sprites and
// particles (the context's switch): sprite quads carry no normals, so lighting has nothing to
// shade them by.

#include <cstdint>
#include <vector>

#include "engine/graphics/device/TScGLDevice.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/render/TSeGraphMaterial.h"
#include "engine/scene/render/TSeRenderContext.h"

class TScIndexBuffer;
class TScTexture;
class TScVertexBuffer;

namespace tse_render_test {

constexpr int32_t kDemoWidth = 64;
constexpr int32_t kDemoHeight = 64;
constexpr uint32_t kDemoBackground = 0x000040;
// The box image, in the data root: quadrants top-left, top-right, bottom-left, bottom-right.
constexpr const char* kTextureFile = "demo_box.tga";
constexpr uint32_t kTextureQuadrants[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
constexpr uint32_t kBoxDiffuse = 0xFFFFC080u;
constexpr uint32_t kQuadColour = 0x80FF0000u;
constexpr uint32_t kSpriteColour = 0xFF00FF00u;

// Writes the box image (a 24-bit TGA of 8 x 8 pixels) into the current data root.
bool writeDemoTexture();

// What the scene's objects point at and the graph does not own (the resource manager's part of a
// loaded scene): vertex buffers, the box texture and the materials. The box's index buffer goes
// to its mesh. Destroy after the graph's objects, while the device is still current.
class DemoSceneResources {
public:
    DemoSceneResources() = default;
    ~DemoSceneResources();
    DemoSceneResources(const DemoSceneResources&) = delete;
    DemoSceneResources& operator=(const DemoSceneResources&) = delete;

    // Makes the buffers and loads the texture (writeDemoTexture first) on the current device.
    bool create(TScGraphicsDevice* device);

    TScVertexBuffer* box = nullptr;
    TScIndexBuffer* boxIndices = nullptr;  // until a mesh takes it
    int32_t boxIndexCount = 0;
    TScVertexBuffer* quad = nullptr;
    TScTexture* texture = nullptr;
    TSeGraphMaterial boxMaterial{};
    TSeGraphMaterial quadMaterial{};
};

// Builds the scene into an empty graph (nodes take the graph's default bounds kinds) and brings
// it up to date as a finished load does. The box mesh takes the resources' index buffer.
bool buildDemoScene(TSeGraph* graph, DemoSceneResources& resources);

// One frame of the graph's scene on the device: clear, lights, the render pass and the graph's
// render through `context`; returns the read-back frame, kept as the artifact `name`. Lighting
// and the skip switch are put back off afterwards.
std::vector<uint32_t> renderDemoFrame(TScGLDevice& device, TSeRenderContext* context, bool lit,
                                      const char* name);

// Checks the chosen pixels of a frame of the scene against colours worked out from the scene's
// description (blending and the lighting equation computed here, in double precision).
void expectDemoFrame(const std::vector<uint32_t>& frame, bool lit);

}  // namespace tse_render_test
