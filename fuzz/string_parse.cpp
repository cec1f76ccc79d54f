// Text from settings files and descriptors: number parsers, tokenizer, wildcard patterns and
// UTF-8 conversion must accept any bytes without crashing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/text/TScString.h"
#include "engine/core/text/TScTokenizer.h"
#include "engine/core/text/TScUnicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* s = text.c_str();
    bool ok = false;
    if (tscParseInt(s, &ok) != 0 && !ok)
        std::abort();
    if (tscParseFloat(s, &ok) != 0.0f && !ok)
        std::abort();

    TScTokenizer tokens;
    tokens.tokenizeDefault(s);
    for (int32_t i = 0; i < tokens.getCount(); ++i) tscParseFloat(tokens.getToken(i));

    // First half as a pattern, second half as a name.
    const std::string pattern = text.substr(0, size / 2), name = text.substr(size / 2);
    if (tscWildcardMatch(pattern.c_str(), name.c_str()) &&
        !tscWildcardMatchNoCase(pattern.c_str(), name.c_str())) {
        std::abort();
    }

    std::unique_ptr<char16_t[]> wide(tscUtf8ToUtf16(s));
    std::unique_ptr<char[]> back(tscUtf16ToUtf8(wide.get()));
    std::unique_ptr<char[]> unescaped(tscUnescapeNewlines(s));
    return 0;
}
