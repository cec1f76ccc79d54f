// Formats taken from data: whatever the checker accepts for (int, text, double) must format
// safely with exactly those arguments, and measuring must agree with writing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/text/TScPrintf.h"

namespace {

int32_t formatInto(char* buf, int32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t n = tscVsnprintf(buf, size, format, args);
    va_end(args);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string format(reinterpret_cast<const char*>(data), size);
    if (!tscCheckFormat(format.c_str(), "d,s,f"))
        return 0;
    char small[16];
    char large[4096];
    const int32_t measured = formatInto(nullptr, 0, format.c_str(), 42, "text", 2.5);
    const int32_t a = formatInto(small, sizeof small, format.c_str(), 42, "text", 2.5);
    const int32_t b = formatInto(large, sizeof large, format.c_str(), 42, "text", 2.5);
    if (measured != a || a != b)
        std::abort();
    if (b <= static_cast<int32_t>(sizeof large) && std::strlen(large) + 1 != static_cast<size_t>(b))
        std::abort();
    return 0;
}
