// Compressed texture files ("tst0") handed to the GL device: header, level count and level sizes
// come from the file and must be checked against its length. GL itself is a table of do-nothing
// entries, so only the parsing runs.
#include <cstddef>
#include <cstdint>

#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/device/TScTexture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TScGLDevice* device = [] {
        TScGLEntries entries{};
        for (int id = 0; id < TSC_GL_ENTRY_COUNT; ++id) tscSetMissingGlEntry(entries, id);
        return new TScGLDevice(entries);
    }();
    TScTexture* t = device->createCompressedTexture(data, size);
    delete t;
    return 0;
}
