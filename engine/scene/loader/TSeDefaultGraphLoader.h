/*
 * Bundles the chunk loaders into one object, so that a single allocation provides them all and
 * their lifetime matches that of the loader that calls them. The base class does the loading and
 * finds each member through the pointer registered for its chunk type during init; construction
 * alone registers nothing.
 */
#pragma once
// The graph loader with the engine's 19 chunk loaders registered, which it owns as members.
// Sprites and textures are made with texture flags 2 (mip-maps made by the device).

#include "engine/scene/chunks/nodes/TSeCameraChunkLoader.h"
#include "engine/scene/chunks/nodes/TSeColliderChunkLoader.h"
#include "engine/scene/chunks/nodes/TSeGeometryChunkLoader.h"
#include "engine/scene/chunks/nodes/TSeGroupChunkLoader.h"
#include "engine/scene/chunks/nodes/TSeHelperChunkLoader.h"
#include "engine/scene/chunks/nodes/TSeMeshChunkLoader.h"
#include "engine/scene/chunks/nodes/TSeMicrophoneChunkLoader.h"
#include "engine/scene/chunks/nodes/TSeParticleSystemChunkLoader.h"
#include "engine/scene/chunks/nodes/TSePrsAnimationGroupChunkLoader.h"
#include "engine/scene/chunks/nodes/TSeSoundSourceChunkLoader.h"
#include "engine/scene/chunks/nodes/TSeSpriteChunkLoader.h"
#include "engine/scene/chunks/resources/TSeFaceListChunkLoader.h"
#include "engine/scene/chunks/resources/TSeMaterialChunkLoader.h"
#include "engine/scene/chunks/resources/TSeNodeAttributeChunkLoader.h"
#include "engine/scene/chunks/resources/TSeSpringChunkLoader.h"
#include "engine/scene/chunks/resources/TSeSubFileChunkLoader.h"
#include "engine/scene/chunks/resources/TSeTextureChunkLoader.h"
#include "engine/scene/chunks/resources/TSeTriangleInfoBufferChunkLoader.h"
#include "engine/scene/chunks/resources/TSeVertexBufferChunkLoader.h"
#include "engine/scene/loader/TSeGraphLoader.h"

// Members are destroyed before the base class, so the base destructor must not call a registered
// chunk loader.
class TSeDefaultGraphLoader : public TSeGraphLoader {
public:
    // Shared by the sprite and texture members, so both create their textures with the same flags.
    static constexpr uint32_t kTextureFlags = 2;

    // An initialised default loader for the graph, or null.
    static TSeDefaultGraphLoader* create(TSeGraph* graph);
    // Leaves the loader unregistered; code that does not go through create must call init itself
    // and check its result.
    TSeDefaultGraphLoader();

    // The base init, then every member under its type.
    bool init(TSeGraph* graph) override;

private:
    // Declaration order matters only for construction and destruction; which chunk reaches which
    // member is decided by the table in init.
    TSeCameraChunkLoader m_camera;
    TSeColliderChunkLoader m_collider;
    TSeFaceListChunkLoader m_faceList;
    TSeGeometryChunkLoader m_geometry;
    TSeGroupChunkLoader m_group;
    TSeHelperChunkLoader m_helper;
    // Registered under TSE_OBJECT_LOADER, the one type id here whose name differs from its
    // member's.
    TSeSubFileChunkLoader m_subFile;
    TSeMaterialChunkLoader m_material;
    TSeMeshChunkLoader m_mesh;
    TSeMicrophoneChunkLoader m_microphone;
    TSeSoundSourceChunkLoader m_soundSource;
    TSeNodeAttributeChunkLoader m_nodeAttribute;
    TSeParticleSystemChunkLoader m_particleSystem;
    TSePrsAnimationGroupChunkLoader m_prsAnimationGroup;
    TSeSpringChunkLoader m_spring;
    TSeSpriteChunkLoader m_sprite{kTextureFlags};
    TSeTextureChunkLoader m_texture{kTextureFlags};
    TSeTriangleInfoBufferChunkLoader m_triangleInfoBuffer;
    TSeVertexBufferChunkLoader m_vertexBuffer;
};
