/*
 * Reads a material into a local structure, derives its switches and blend factors, and stores a
 * heap copy as a shared resource. Because the copy is made only after all reading is done, a
 * truncated chunk leaves nothing to free.
 */
#include "engine/scene/chunks/resources/TSeMaterialChunkLoader.h"

#include <new>

#include "engine/core/io/TScBoundedReader.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/render/TSeGraphMaterial.h"
#include "engine/scene/resources/TSeResourceHolder.h"

namespace {

// Bits of the flags word in the chunk; each is unpacked into its own 0 or 1 field. Flags of 0x9
// give blending and two-sided, with the other two off.
enum : uint32_t {
    MATERIAL_BLENDING = 0x1,
    MATERIAL_PERSPECTIVE = 0x2,
    MATERIAL_FURTHER = 0x4,
    MATERIAL_TWO_SIDED = 0x8
};

}  // namespace

bool TSeMaterialChunkLoader::readResource(TScBoundedReader& stream, TSeGraphIdTable& idTable,
                                          const TSeGraphChunkHeader& chunk, TSeResourceKey key) {
    TSeGraphMaterial read{};
    uint32_t flags = 0;
    uint32_t shadeMode = 0;
    uint8_t srcBlend = 0;
    uint8_t dstBlend = 0;
    if (!stream.readUInt32(&read.material.diffuse) || !stream.readUInt32(&read.material.specular) ||
        !stream.readUInt32(&read.material.ambient) || !stream.readUInt32(&read.material.fourthColour) ||
        !TSeGraphLoader::readFixed(stream, read.material.value) || !stream.readUInt32(&flags) ||
        !stream.readUInt32(&shadeMode) || !stream.readUInt8(&srcBlend) || !stream.readUInt8(&dstBlend))
        return false;
    // Stays zero for variant 1, which does not store it.
    read.value = TScFixed::fromRaw(0);
    if (chunk.variant >= 2 && !TSeGraphLoader::readFixed(stream, read.value))
        return false;
    read.shadeMode = static_cast<int32_t>(shadeMode);
    read.blend = (flags & MATERIAL_BLENDING) ? 1 : 0;
    read.perspective = (flags & MATERIAL_PERSPECTIVE) ? 1 : 0;
    read.furtherSwitch = (flags & MATERIAL_FURTHER) ? 1 : 0;
    read.twoSided = (flags & MATERIAL_TWO_SIDED) ? 1 : 0;
    read.srcBlend = srcBlend;
    read.dstBlend = dstBlend;
    // Runs once both factors are in place, since the source factor may be changed depending on
    // them.
    tseApplyBlendRule(read.srcBlend, read.dstBlend);
    read.reserved = 0;
    TSeGraphMaterial* material = new (std::nothrow) TSeGraphMaterial(read);
    if (!material) {
        idTable.getLoader()->reportOutOfMemory(chunk.id, chunk.type, stream);
        return false;
    }
    // Until it is stored the material belongs to this method, hence the delete on failure.
    if (!tseChunkPutResource(idTable, key, TSeResourceHolder::forMaterial(material), chunk, stream)) {
        delete material;
        return false;
    }
    return true;
}
