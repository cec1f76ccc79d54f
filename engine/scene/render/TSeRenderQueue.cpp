/*
 * Holds back blended mesh parts, sprites and particles during the graph traversal and draws them
 * together in one flush. The add methods store each item by value, with the world matrix the
 * engine's device has at that moment, in one array for meshes and one each for the two kinds of
 * quad. The flush saves the render states, draws the meshes from far to near, then the sprites and
 * the particles in queued order, restores the states and empties the arrays. Entries keep plain
 * pointers to buffers, materials, textures and owners, so those must stay alive until the flush.
 */
#include "engine/scene/render/TSeRenderQueue.h"

#include <algorithm>
#include <new>

#include "engine/graphics/device/TSc3DHelpers.h"
#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScRenderStateTable.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/scene/particles/TSeParticleSystem.h"
#include "engine/scene/render/TSeGraphMaterial.h"
#include "engine/scene/render/TSeGraphSprite.h"
#include "engine/scene/render/TSeRenderContext.h"

namespace {

// Starting room of all four arrays; flushMeshes raises the order array to the mesh count when that
// is larger.
constexpr int32_t kInitialEntries = 10;

// The states a flush touches, in the order they are put back.
constexpr int32_t kRestoredStates[] = {RS_SHADE_MODE,         RS_CULL_MODE,  RS_SRC_BLEND,
                                       RS_DST_BLEND,          RS_BLEND,      RS_MATERIAL_VALUE,
                                       RS_PERSPECTIVE_NICEST, RS_DEPTH_TEST, RS_DEPTH_WRITE};
// Nine here. A state added to the table also needs reading in the SavedStates constructor, or its
// slot stays 0 and the destructor sets the state to 0.
constexpr int32_t kStateCount = sizeof(kRestoredStates) / sizeof(kRestoredStates[0]);

// Saves the flush's states on construction and restores them, in the fixed order, on destruction.
class SavedStates {
public:
    explicit SavedStates(TScGraphicsDevice* device) : m_device(device) {
        // Read in the order MATERIAL_VALUE, SHADE, CULL, BLEND, SRC, DST, PERSPECTIVE, DEPTH_TEST,
        // DEPTH_WRITE; stored by id.
        device->getRenderStateFixed(RS_MATERIAL_VALUE, m_materialValue);
        // RS_MATERIAL_VALUE is missing from this list because it is a fixed-point state and was
        // read just above with the fixed getter.
        for (int32_t id : {RS_SHADE_MODE, RS_CULL_MODE, RS_BLEND, RS_SRC_BLEND, RS_DST_BLEND,
                           RS_PERSPECTIVE_NICEST, RS_DEPTH_TEST, RS_DEPTH_WRITE})
            device->getRenderState(id, m_values[slot(id)]);
    }
    ~SavedStates() {
        for (int32_t id : kRestoredStates) {
            // The setter has to match the getter used in the constructor, since the fixed-point
            // value lives in its own member and not in m_values.
            if (id == RS_MATERIAL_VALUE)
                m_device->setRenderStateFixed(id, m_materialValue);
            else
                m_device->setRenderState(id, m_values[slot(id)]);
        }
    }

private:
    // Gives the position of a state in kRestoredStates, which lets the reading order differ from
    // the restoring order: RS_CULL_MODE is slot 1 and RS_BLEND slot 4 whenever they are read. Ids
    // passed here must be in the table, because the fallback is slot 0, which belongs to
    // RS_SHADE_MODE.
    static int32_t slot(int32_t id) {
        for (int32_t i = 0; i < kStateCount; ++i) {
            if (kRestoredStates[i] == id)
                return i;
        }
        return 0;
    }
    TScGraphicsDevice* m_device;
    TScFixed m_materialValue = TScFixed::fromRaw(0);
    // The slot of RS_MATERIAL_VALUE stays unused; its value is in m_materialValue.
    int32_t m_values[kStateCount] = {};
};

// Blend factors of the particle blend modes 0-4.
struct ParticleBlend {
    int32_t src, dst;
};
// The mode is the row index, so the order of rows matters. Mode 0 replaces the picture, 1 adds the
// source scaled by its alpha, 2 mixes by alpha, 3 multiplies the picture by the source colour and
// 4 by its inverse. With a source channel of 0.25 over 0.8, mode 3 leaves 0.2 and mode 4 leaves
// 0.6.
constexpr ParticleBlend kParticleBlends[] = {
    {BF_ONE, BF_ZERO},       {BF_SRC_ALPHA, BF_ONE},      {BF_SRC_ALPHA, BF_INV_SRC_ALPHA},
    {BF_ZERO, BF_SRC_COLOR}, {BF_ZERO, BF_INV_SRC_COLOR},
};

// States shared by sprites and particles. Culling is off so that a quad turned by its matrices
// shows from either side. Blending and depth writes differ per entry and are left to the callers.
void setQuadStates(TScGraphicsDevice* device) {
    device->setRenderState(RS_SHADE_MODE, 1);
    device->setRenderState(RS_PERSPECTIVE_NICEST, 0);
    device->setRenderState(RS_CULL_MODE, CULL_NONE);
}

}  // namespace

// Each array is told the byte size of its element, which must match the type its get results are
// cast to. Room is made later, in init, where a failure can be reported.
TSeRenderQueue::TSeRenderQueue()
    : m_sprites(sizeof(QuadEntry)),
      m_particles(sizeof(QuadEntry)),
      m_meshes(sizeof(MeshEntry)),
      m_order(sizeof(int32_t)) {}

// A queue whose arrays could not all be allocated is deleted again, so callers get either a usable
// queue or null.
TSeRenderQueue* TSeRenderQueue::create() {
    TSeRenderQueue* queue = new (std::nothrow) TSeRenderQueue();
    if (queue && !queue->init()) {
        delete queue;
        return nullptr;
    }
    return queue;
}

bool TSeRenderQueue::init() {
    return m_sprites.allocate(kInitialEntries) && m_particles.allocate(kInitialEntries) &&
           m_meshes.allocate(kInitialEntries) && m_order.allocate(kInitialEntries);
}

TSeRenderQueue::~TSeRenderQueue() = default;

// --- Queueing ------------------------------------------------------------------------------------

void TSeRenderQueue::addMesh(TScVertexBuffer* vertexBuffer, const TSeGraphMaterial* material,
                             TScTexture* texture, TScTexture* reflectionMap, int32_t primitiveType,
                             TScIndexBuffer* indexBuffer, int32_t first, int32_t count, int32_t lowestVertex,
                             int32_t highestVertex, TScFixed viewZ) {
    MeshEntry entry{vertexBuffer,  material,      texture, reflectionMap,
                    primitiveType, indexBuffer,   first,   count,
                    lowestVertex,  highestVertex, {},      viewZ};
    // The matrix comes from the engine's global device, not from a render context, as the add
    // methods receive none. Without a device the entry gets the identity.
    if (TScGraphicsDevice* device = tscGetGraphicsDevice())
        device->getMatrix(MATRIX_WORLD, entry.world);
    else
        entry.world.setIdentity();
    m_meshes.add(&entry);
}

void TSeRenderQueue::addQuad(TScDynamicArray& array, const void* owner, TScTexture* texture, TScFixed x,
                             TScFixed y, TScFixed z, TScFixed width, TScFixed height, TScFixed umin,
                             TScFixed vmin, TScFixed umax, TScFixed vmax, const TScMatrix4* extraMatrix,
                             uint32_t colour, bool billboard) {
    QuadEntry entry{owner, texture, x, y, z, width, height, umin, vmin, umax, vmax, colour, 0, {}, {}};
    // The facing matrix is taken now, while queueing, so a camera change before the flush does not
    // turn the quad again. A given extra matrix stands on the left of the product and is applied
    // first.
    if (billboard) {
        TScMatrix4 facing;
        tscGetBillboardMatrix(facing);
        entry.extraMatrix = extraMatrix ? *extraMatrix * facing : facing;
        entry.hasExtraMatrix = 1;
    } else if (extraMatrix) {
        entry.extraMatrix = *extraMatrix;
        entry.hasExtraMatrix = 1;
    } else {
        // hasExtraMatrix stays 0 here, so drawQuad passes null; the identity just keeps the field
        // defined.
        entry.extraMatrix.setIdentity();
    }
    if (TScGraphicsDevice* device = tscGetGraphicsDevice())
        device->getMatrix(MATRIX_WORLD, entry.world);
    else
        entry.world.setIdentity();
    array.add(&entry);
}

void TSeRenderQueue::addSprite(const TSeGraphSprite* sprite, TScFixed x, TScFixed y, TScFixed z,
                               TScFixed width, TScFixed height, TScFixed umin, TScFixed vmin, TScFixed umax,
                               TScFixed vmax, const TScMatrix4* extraMatrix, uint32_t colour) {
    // No texture is stored for a sprite: flushSprites asks the sprite for its texture, blend
    // factors and value, so changes made between queueing and flush still show.
    addQuad(m_sprites, sprite, nullptr, x, y, z, width, height, umin, vmin, umax, vmax, extraMatrix, colour,
            false);
}

void TSeRenderQueue::addBillboardSprite(const TSeGraphSprite* sprite, TScFixed x, TScFixed y, TScFixed z,
                                        TScFixed width, TScFixed height, TScFixed umin, TScFixed vmin,
                                        TScFixed umax, TScFixed vmax, const TScMatrix4* extraMatrix,
                                        uint32_t colour) {
    addQuad(m_sprites, sprite, nullptr, x, y, z, width, height, umin, vmin, umax, vmax, extraMatrix, colour,
            true);
}

void TSeRenderQueue::addParticle(const TSeParticleSystem* system, TScTexture* texture, TScFixed x, TScFixed y,
                                 TScFixed z, TScFixed width, TScFixed height, TScFixed umin, TScFixed vmin,
                                 TScFixed umax, TScFixed vmax, const TScMatrix4* extraMatrix,
                                 uint32_t colour) {
    // Particles carry their own texture in the entry; the system is kept as owner for its blend
    // mode, read at the flush.
    addQuad(m_particles, system, texture, x, y, z, width, height, umin, vmin, umax, vmax, extraMatrix, colour,
            false);
}

void TSeRenderQueue::addBillboardParticle(const TSeParticleSystem* system, TScTexture* texture, TScFixed x,
                                          TScFixed y, TScFixed z, TScFixed width, TScFixed height,
                                          TScFixed umin, TScFixed vmin, TScFixed umax, TScFixed vmax,
                                          const TScMatrix4* extraMatrix, uint32_t colour) {
    addQuad(m_particles, system, texture, x, y, z, width, height, umin, vmin, umax, vmax, extraMatrix, colour,
            true);
}

// --- Sorting -------------------------------------------------------------------------------------

void TSeRenderQueue::sortMeshes(const MeshEntry* entries, int32_t n, int32_t* order) {
    for (int32_t i = 0; i < n; ++i) order[i] = i;
    // Sorts indices rather than entries, which are large because each holds a matrix. View depths
    // 5, 9, 5 give the order 1, 0, 2: the farthest first, then the two equal ones as queued.
    std::stable_sort(order, order + n,
                     [entries](int32_t a, int32_t b) { return entries[a].viewZ > entries[b].viewZ; });
}

void TSeRenderQueue::sortMeshesPairwise(const MeshEntry* entries, int32_t n, int32_t* order) {
    for (int32_t i = 0; i < n; ++i) order[i] = i;
    // Passes repeat until one makes no swap. For depths 5, 9, 5 the first pass swaps indices 0 and
    // 1, giving 1, 0, 2, and the second finds nothing to do. The strict comparison leaves equal
    // depths alone; with <= they would swap forever.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int32_t i = 0; i + 1 < n; ++i) {
            if (entries[order[i]].viewZ < entries[order[i + 1]].viewZ) {
                std::swap(order[i], order[i + 1]);
                swapped = true;
            }
        }
    }
}

// --- Flush ---------------------------------------------------------------------------------------

void TSeRenderQueue::flush(TSeRenderContext* renderContext) {
    {
        // Lives until the end of the inner block, so the states come back after the last quad is
        // drawn and the shared buffer released.
        const SavedStates saved(renderContext->getDevice());
        flushMeshes(renderContext);
        // One buffer serves every quad of the flush when reuse is on; without it (or when it
        // cannot be had) each quad makes its own.
        TScVertexBuffer shared;
        // release below runs even when allocate was skipped or failed, so the buffer is put in its
        // cleared state first.
        shared.clear();
        TScVertexBuffer* reused = nullptr;
        // The size test comes before the allocation, so a flush with meshes alone makes no quad
        // buffer.
        if (m_reuseQuadBuffer && m_sprites.size() + m_particles.size() > 0 &&
            shared.allocate(4, VF_POSITION | VF_COLOUR | VF_TEXCOORD0))
            reused = &shared;
        flushSprites(renderContext, reused);
        flushParticles(renderContext, reused);
        shared.release();
    }
    // m_order needs no clearing, as sortMeshes rewrites its first n values at each flush.
    m_meshes.clear();
    m_sprites.clear();
    m_particles.clear();
}

void TSeRenderQueue::flushMeshes(TSeRenderContext* renderContext) {
    TScGraphicsDevice* device = renderContext->getDevice();
    const int32_t n = m_meshes.size();
    // The order array grows with the mesh entries; when it cannot, the meshes draw as queued.
    if (m_order.getCapacity() < n)
        m_order.setCapacity(n);
    // Points into the array's storage, so nothing may be added to m_meshes while the loop below
    // runs.
    const MeshEntry* entries = n > 0 ? static_cast<const MeshEntry*>(m_meshes.get(0)) : nullptr;
    int32_t* order = m_order.getCapacity() >= n && n > 0 ? static_cast<int32_t*>(m_order.get(0)) : nullptr;
    if (order)
        sortMeshes(entries, n, order);
    // Set once for the whole flush: flushSprites and flushParticles do not set the depth test
    // themselves and rely on meshes going first.
    device->setRenderState(RS_DEPTH_TEST, CMP_LESS_EQUAL);
    for (int32_t k = 0; k < n; ++k) {
        const MeshEntry& e = entries[order ? order[k] : k];
        device->setMatrix(MATRIX_WORLD, e.world);
        renderContext->bindTexture(e.texture);
        // The projection rewrites texture coordinates in the vertex buffer at each draw, which is
        // why the resource manager's uploadVertexBuffers passes over such buffers.
        if (e.reflectionMap) {
            renderContext->bindTexture(e.reflectionMap);
            tscProjectTexCoords(e.vertexBuffer, 0);
        }
        // The true also sets depth writing from the material, which is off for a blended one. The
        // context skips the call's work when the material is the current one.
        renderContext->applyMaterial(e.material, true);
        // A list of 12 vertices adds 4 triangles, a strip of 12 adds 10. The quads drawn later add
        // nothing to this count.
        renderContext->addTriangles(TSeRenderContext::trianglesOf(e.primitiveType, e.count));
        device->setVertexBuffer(e.vertexBuffer);
        device->setIndexBuffer(e.indexBuffer);
        device->drawPrimitive(static_cast<TScPrimitiveType>(e.primitiveType), e.first, e.count,
                              e.lowestVertex, e.highestVertex);
    }
}

void TSeRenderQueue::flushSprites(TSeRenderContext* renderContext, TScVertexBuffer* reused) {
    TScGraphicsDevice* device = renderContext->getDevice();
    for (int32_t i = 0; i < m_sprites.size(); ++i) {
        const QuadEntry& e = *static_cast<const QuadEntry*>(m_sprites.get(i));
        const TSeGraphSprite* sprite = static_cast<const TSeGraphSprite*>(e.owner);
        renderContext->bindTexture(sprite->getTexture());
        device->setMatrix(MATRIX_WORLD, e.world);
        // One over zero simply replaces the picture, so such a sprite is drawn as opaque and may
        // write depth. Other pairs blend and leave the depth buffer alone, so that they do not
        // hide quads drawn after them.
        if (sprite->getSrcBlend() == BF_ONE && sprite->getDstBlend() == BF_ZERO) {
            device->setRenderState(RS_BLEND, 0);
            device->setRenderState(RS_DEPTH_WRITE, 1);
        } else {
            device->setRenderState(RS_SRC_BLEND, sprite->getSrcBlend());
            device->setRenderState(RS_DST_BLEND, sprite->getDstBlend());
            device->setRenderState(RS_BLEND, 1);
            device->setRenderState(RS_DEPTH_WRITE, 0);
        }
        setQuadStates(device);
        device->setRenderStateFixed(RS_MATERIAL_VALUE, sprite->getValue());
        drawQuad(e, reused);
    }
}

void TSeRenderQueue::flushParticles(TSeRenderContext* renderContext, TScVertexBuffer* reused) {
    TScGraphicsDevice* device = renderContext->getDevice();
    for (int32_t i = 0; i < m_particles.size(); ++i) {
        const QuadEntry& e = *static_cast<const QuadEntry*>(m_particles.get(i));
        renderContext->bindTexture(e.texture);
        device->setMatrix(MATRIX_WORLD, e.world);
        // Starts from the blended case; mode 0 reverses both settings below.
        device->setRenderState(RS_BLEND, 1);
        device->setRenderState(RS_DEPTH_WRITE, 0);
        setQuadStates(device);
        const int32_t mode = static_cast<const TSeParticleSystem*>(e.owner)->getBlendMode();
        // Keeps a mode outside 0 to 4 from indexing past the table.
        if (mode >= 0 && mode < int32_t(sizeof(kParticleBlends) / sizeof(kParticleBlends[0]))) {
            device->setRenderState(RS_SRC_BLEND, kParticleBlends[mode].src);
            device->setRenderState(RS_DST_BLEND, kParticleBlends[mode].dst);
            if (mode == 0) {
                device->setRenderState(RS_BLEND, 0);
                device->setRenderState(RS_DEPTH_WRITE, 1);
            }
        }
        drawQuad(e, reused);
    }
}

void TSeRenderQueue::drawQuad(const QuadEntry& e, TScVertexBuffer* reused) {
    // The quad helper builds the same corners and texture corners, and puts the bindings back.
    tscDrawQuad(e.x, e.y, e.z, e.width, e.height, e.umin, e.vmin, e.umax, e.vmax,
                e.hasExtraMatrix ? &e.extraMatrix : nullptr, e.colour, reused);
}
