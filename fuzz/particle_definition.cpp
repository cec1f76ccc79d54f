// Particle definition files from data: the loader over a memory file; a definition that loads is
// then run for a few updates and queued, so every field it accepted is used.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/io/TScFile.h"
#include "engine/scene/particles/TSeParticleSystem.h"
#include "engine/scene/render/TSeRenderQueue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TSeRenderQueue* queue = TSeRenderQueue::create();
    if (size > (1u << 16))
        return 0;
    uint8_t* copy = new (std::nothrow) uint8_t[size ? size : 1];
    if (!copy)
        return 0;
    if (size)
        std::memcpy(copy, data, size);
    TScFile* file = TScFile::openMemory("fuzz.ps", copy, int32_t(size));
    if (!file) {
        delete[] copy;
        return 0;
    }
    TSeParticleSystem system;
    const bool loaded = system.load(file);
    file->close();
    if (!loaded)
        return 0;
    if (system.getPoolSize() < 0 || system.getPoolSize() > TSeParticleSystem::kMaxPoolSize ||
        system.getNameCount() > TSeParticleSystem::kMaxNames)
        std::abort();
    for (int32_t i = 0; i < system.getNameCount(); ++i) {
        if (std::strlen(system.getName(i)) > size_t(TSeParticleSystem::kMaxNameLength))
            std::abort();
    }
    for (int32_t step = 1; step <= 3; ++step) system.step(step * 40 * 65536);
    system.update(40 * 65536);
    system.render(queue);
    return 0;
}
