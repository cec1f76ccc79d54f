#pragma once
// Keys of the shared resources of a scene (vertex buffers, textures, key frames, samples ...)
// in the resource manager. A key names a space, the number the resource manager gave a path, and
// an id: a resource defined by a chunk is (chunk space, number of its graph file, chunk id); one
// loaded from a named file, such as an image or a sample, is (file space, number of that path, 0);
// the key data of a PRS animation group, which share the group's object id, have a space of their
// own, since object ids and resource ids of a file are separate. Every reader of graph files,
// the engine's and the game's, makes its keys here.

#include <cstdint>

using TSeResourceKey = uint64_t;

enum TSeResourceSpace : uint32_t {
    TSE_RESOURCE_SPACE_CHUNK = 0,
    TSE_RESOURCE_SPACE_FILE = 1,
    TSE_RESOURCE_SPACE_PRS_KEYS = 2,
};

inline TSeResourceKey tseResourceKey(TSeResourceSpace space, uint16_t fileNumber, uint32_t id) {
    return (static_cast<uint64_t>(space) << 48) | (static_cast<uint64_t>(fileNumber) << 32) | id;
}

// A resource chunk's key: its id in the graph file of that number.
inline TSeResourceKey tseChunkResourceKey(uint16_t fileNumber, uint32_t id) {
    return tseResourceKey(TSE_RESOURCE_SPACE_CHUNK, fileNumber, id);
}

// What was loaded from the file of that number, shared by every chunk that names the file.
inline TSeResourceKey tseFileResourceKey(uint16_t fileNumber) {
    return tseResourceKey(TSE_RESOURCE_SPACE_FILE, fileNumber, 0);
}

// The key data of the PRS animation group of that object id in the graph file of that number.
inline TSeResourceKey tsePrsKeysResourceKey(uint16_t fileNumber, uint32_t objectId) {
    return tseResourceKey(TSE_RESOURCE_SPACE_PRS_KEYS, fileNumber, objectId);
}

// Hash traits for keyed tables.
struct TSeResourceKeyTraits {
    static uint32_t hashOf(TSeResourceKey key) {
        return static_cast<uint32_t>(key) ^ static_cast<uint32_t>(key >> 29) ^
               static_cast<uint32_t>(key >> 48);
    }
    static bool equals(TSeResourceKey a, TSeResourceKey b) { return a == b; }
};
