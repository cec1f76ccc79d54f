// The headless input script parser on arbitrary text.
#include "engine/platform/TScInputScript.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<TScScriptEvent> events;
    std::string error;
    tscParseInputScript(reinterpret_cast<const char*>(data), size, &events, &error);
    return 0;
}
