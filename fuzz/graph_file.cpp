// Graph files from data: the default loader reads an arbitrary file in both passes, with its
// sub-files, images and samples, into a fresh scene and unloads it again.
#include <cstddef>
#include <cstdint>

#include "fuzz/GraphFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tsc_fuzz::loadGraphFile(tsc_fuzz::sceneFuzzFiles(), data, size);
    return 0;
}
