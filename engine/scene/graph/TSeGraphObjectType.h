#pragma once
// Type ids of graph objects and of graph-file chunks. The type decides which class an object is
// and where an attached object goes; the graph casts by it, so an object's type id must always
// name its class.

#include <cstdint>

enum TSeGraphObjectType : int32_t {
    TSE_OBJECT_GROUP = 2,
    TSE_OBJECT_GEOMETRY = 3,
    TSE_OBJECT_MESH = 4,
    TSE_OBJECT_CAMERA = 5,
    TSE_OBJECT_HELPER = 7,
    TSE_OBJECT_PARTICLE_SYSTEM = 8,
    TSE_OBJECT_SPRITE = 9,
    TSE_OBJECT_SOUND_SOURCE = 10,
    TSE_OBJECT_MICROPHONE = 11,
    TSE_OBJECT_COLLIDER = 12,
    TSE_OBJECT_VERTEX_BUFFER = 1001,
    TSE_OBJECT_FACE_LIST = 1002,
    TSE_OBJECT_MATERIAL = 1003,
    TSE_OBJECT_TEXTURE = 1004,
    TSE_OBJECT_PRS_ANIMATION_GROUP = 1005,
    TSE_OBJECT_LOADER = 1006,
    TSE_OBJECT_SPRING = 1007,
    TSE_OBJECT_TRIANGLE_INFO_BUFFER = 1008,
    TSE_OBJECT_NODE_ATTRIBUTE = 1009,
    // The game's node types start above this; all of them are groups.
    TSE_OBJECT_GAME_NODE_BASE = 2000,
};

// Groups and every class derived from them: the plain group, the PRS animation group and the
// game's node types.
inline bool tseIsGroupType(int32_t type) {
    return type == TSE_OBJECT_GROUP || type == TSE_OBJECT_PRS_ANIMATION_GROUP ||
           type >= TSE_OBJECT_GAME_NODE_BASE;
}

// What a geometry holds: meshes, particle systems and sprites.
inline bool tseIsDrawableType(int32_t type) {
    return type == TSE_OBJECT_MESH || type == TSE_OBJECT_PARTICLE_SYSTEM || type == TSE_OBJECT_SPRITE;
}

// Nodes hang in a group's child lists and take part in the passes.
inline bool tseIsNodeType(int32_t type) {
    switch (type) {
        case TSE_OBJECT_GEOMETRY:
        case TSE_OBJECT_CAMERA:
        case TSE_OBJECT_HELPER:
        case TSE_OBJECT_SOUND_SOURCE:
        case TSE_OBJECT_MICROPHONE:
        case TSE_OBJECT_COLLIDER:
            return true;
        default:
            return tseIsGroupType(type);
    }
}

// Nodes with a local matrix and bounding volumes: groups, geometries and colliders.
inline bool tseIsBoundedType(int32_t type) {
    return type == TSE_OBJECT_GEOMETRY || type == TSE_OBJECT_COLLIDER || tseIsGroupType(type);
}
