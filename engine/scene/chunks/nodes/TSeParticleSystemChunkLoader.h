#pragma once
// Particle system chunks (type 8): parent id, name, a scale of the particle size and the particle
// definition's file name. A definition that cannot be opened or read leaves the system empty and
// the load goes on; its textures are shared by image with sprites and texture chunks.

#include <cstdint>

#include "engine/scene/loader/TSeGraphChunkLoader.h"

class TSeGraphLoader;
class TSeParticleSystem;

class TSeParticleSystemChunkLoader : public TSeGraphChunkLoader {
public:
    static constexpr uint32_t kTextureFlags = 2;

    bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
              const TSeGraphChunkHeader& chunk, int32_t& rootIndex) override;

private:
    // The definition from the loader's cache or the file system; nothing happens when it cannot be
    // had.
    static void readDefinition(TSeGraphLoader* loader, const char* path, TSeParticleSystem* system);
    // The definition's textures, shared; false with the text set.
    static bool shareTextures(TSeParticleSystem* system, TSeGraphIdTable& idTable,
                              const TSeGraphChunkHeader& chunk, TScBoundedReader& stream);
};
