// Parses arbitrary bytes as dialogue command lines, one per text line, into one reused action.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/app/data/DialogueScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    char* text = new char[size + 1];
    if (size)
        std::memcpy(text, data, size);
    text[size] = '\0';
    DialogueAction action;
    for (char* line = text; line;) {
        char* end = std::strchr(line, '\n');
        if (end)
            *end = '\0';
        parseAction(&action, line);
        if (action.textKey)
            (void)std::strlen(action.textKey);
        line = end ? end + 1 : nullptr;
    }
    delete[] action.textKey;
    delete[] text;
    return 0;
}
