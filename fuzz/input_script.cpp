// The headless input script parser on arbitrary text.
#include <cstddef>
#include <cstdint>

#include "engine/platform/TScInputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<TScScriptEvent> events;
    std::string error;
    tscParseInputScript(reinterpret_cast<const char*>(data), size, &events, &error);
    return 0;
}
