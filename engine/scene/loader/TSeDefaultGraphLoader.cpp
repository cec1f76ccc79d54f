/*
 * Builds a graph loader that is ready to use: it allocates the loader, runs the base
 * initialisation and then enters each member chunk loader under the type id whose chunks it reads.
 * A new chunk kind needs both a member and a row in the table here.
 */
#include "engine/scene/loader/TSeDefaultGraphLoader.h"

#include <new>

#include "engine/scene/graph/TSeGraphObjectType.h"

TSeDefaultGraphLoader* TSeDefaultGraphLoader::create(TSeGraph* graph) {
    TSeDefaultGraphLoader* loader = new (std::nothrow) TSeDefaultGraphLoader();
    // A failed init deletes the loader, so the caller gets either a ready one or null.
    if (loader && !loader->init(graph)) {
        delete loader;
        return nullptr;
    }
    return loader;
}

TSeDefaultGraphLoader::TSeDefaultGraphLoader() = default;

bool TSeDefaultGraphLoader::init(TSeGraph* graph) {
    const bool ok = TSeGraphLoader::init(graph);
    // The rows hold addresses of this object's own members, so the registrations are valid only
    // while this loader lives.
    const struct {
        int32_t type;
        TSeGraphChunkLoader* loader;
    } members[] = {
        {TSE_OBJECT_CAMERA, &m_camera},
        {TSE_OBJECT_COLLIDER, &m_collider},
        {TSE_OBJECT_FACE_LIST, &m_faceList},
        {TSE_OBJECT_GEOMETRY, &m_geometry},
        {TSE_OBJECT_GROUP, &m_group},
        {TSE_OBJECT_HELPER, &m_helper},
        {TSE_OBJECT_LOADER, &m_subFile},
        {TSE_OBJECT_MATERIAL, &m_material},
        {TSE_OBJECT_MESH, &m_mesh},
        {TSE_OBJECT_SOUND_SOURCE, &m_soundSource},
        {TSE_OBJECT_MICROPHONE, &m_microphone},
        {TSE_OBJECT_NODE_ATTRIBUTE, &m_nodeAttribute},
        {TSE_OBJECT_PARTICLE_SYSTEM, &m_particleSystem},
        {TSE_OBJECT_PRS_ANIMATION_GROUP, &m_prsAnimationGroup},
        {TSE_OBJECT_SPRING, &m_spring},
        {TSE_OBJECT_SPRITE, &m_sprite},
        {TSE_OBJECT_TEXTURE, &m_texture},
        {TSE_OBJECT_TRIANGLE_INFO_BUFFER, &m_triangleInfoBuffer},
        {TSE_OBJECT_VERTEX_BUFFER, &m_vertexBuffer},
    };
    // After a failed base init nothing is registered.
    if (ok) {
        for (const auto& member : members) registerChunkLoader(member.type, member.loader);
    }
    return ok;
}
