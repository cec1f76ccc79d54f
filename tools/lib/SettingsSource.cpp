/*
 * Turns UTF-8 sources into Latin-1 files and stops at the first problem found. Both compile
 * functions go through compileLatin1, which reads the source, runs one of two converters and
 * writes the output only after that converter succeeds. Plain texts get textToLatin1 alone;
 * settings get it first and then a line-by-line check over the resulting Latin-1 bytes. decodeUtf8
 * serves both utf8ToLatin1 and textToLatin1, which decide for themselves which code points they
 * accept.
 */
#include "tools/lib/SettingsSource.h"

#include <cstdio>
#include <map>

namespace tsc_tools {

namespace {

std::string lineError(int32_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

bool isBlank(uint8_t c) {
    return c == ' ' || c == '\t';
}

// Decodes the UTF-8 sequence at `at` into *code and its length into *length; false when malformed.
bool decodeUtf8(const Bytes& in, size_t at, uint32_t* code, size_t* length) {
    const uint8_t lead = in[at];
    // The high bits of the lead byte give the length. A stray continuation byte such as 0x80, or a
    // lead from 0xF8 up, fits no pattern and gives 0.
    size_t n = lead < 0x80             ? 1
               : (lead & 0xE0) == 0xC0 ? 2
               : (lead & 0xF0) == 0xE0 ? 3
               : (lead & 0xF8) == 0xF0 ? 4
                                       : 0;
    // A sequence cut off by the end of the input fails here, before the loop below could read past
    // it.
    if (n == 0 || at + n > in.size())
        return false;
    // The shift keeps just the payload bits of the lead: for C3 A9, n is 2, the mask 0x1F leaves
    // 3, and the loop makes 3 << 6 | 0x29 = 0xE9.
    uint32_t c = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((in[at + i] & 0xC0) != 0x80)
            return false;
        c = c << 6 | (in[at + i] & 0x3F);
    }
    // Indexed by length: the smallest code that needs that many bytes. Overlong forms fall below
    // it, as C0 80 decodes to 0, which is under 0x80.
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    *code = c;
    *length = n;
    return true;
}

// One line without its ending: blank or comment, or KEY = VALUE with a key not seen before.
bool checkLine(const Bytes& text, size_t begin, size_t end, int32_t line,
               std::map<std::string, int32_t>& keys, std::string* error) {
    while (begin < end && isBlank(text[begin])) ++begin;
    if (begin == end || text[begin] == '#')
        return true;
    size_t equals = begin;
    while (equals < end && text[equals] != '=') ++equals;
    // Only the first '=' splits the line, so a value may contain more of them or be empty, while a
    // line starting with '=' has no key and fails.
    if (equals == end || equals == begin) {
        *error = lineError(line, "expected KEY = VALUE (the game would skip this line)");
        return false;
    }
    size_t keyEnd = equals;
    while (keyEnd > begin && isBlank(text[keyEnd - 1])) --keyEnd;
    const std::string key(text.begin() + static_cast<std::ptrdiff_t>(begin),
                          text.begin() + static_cast<std::ptrdiff_t>(keyEnd));
    const auto [it, added] = keys.emplace(key, line);
    if (!added) {
        *error = lineError(line, "\"" + key + "\" repeats line " + std::to_string(it->second));
        return false;
    }
    return true;
}

}  // namespace

bool utf8ToLatin1(const std::string& utf8, std::string* latin1) {
    const Bytes bytes(utf8.begin(), utf8.end());
    latin1->clear();
    for (size_t at = 0; at < bytes.size();) {
        uint32_t code = 0;
        size_t length = 0;
        if (!decodeUtf8(bytes, at, &code, &length) || code > 0xFF)
            return false;
        latin1->push_back(static_cast<char>(code));
        at += length;
    }
    return true;
}

bool textToLatin1(const Bytes& utf8, Bytes* latin1, std::string* error) {
    if (utf8.empty()) {
        *error = "the file is empty, and libraries cannot hold empty files";
        return false;
    }
    latin1->clear();
    int32_t line = 1;
    for (size_t at = 0; at < utf8.size();) {
        uint32_t code = 0;
        size_t length = 0;
        if (!decodeUtf8(utf8, at, &code, &length)) {
            *error = lineError(line, "not UTF-8");
            return false;
        }
        // A byte order mark is refused here as well, since EF BB BF decodes to U+FEFF.
        if (code > 0xFF) {
            char text[64];
            std::snprintf(text, sizeof text, "U+%04X is not a Latin-1 character", code);
            *error = lineError(line, text);
            return false;
        }
        if ((code < 0x20 && code != '\t' && code != '\r' && code != '\n') || code == 0x7F ||
            (code >= 0x80 && code < 0xA0)) {
            char text[64];
            std::snprintf(text, sizeof text, "control character 0x%02X", code);
            *error = lineError(line, text);
            return false;
        }
        latin1->push_back(static_cast<uint8_t>(code));
        // Counting LF alone makes a CR LF pair one line.
        line += code == '\n' ? 1 : 0;
        at += length;
    }
    return true;
}

bool settingsToLatin1(const Bytes& utf8, Bytes* latin1, std::string* error) {
    if (!textToLatin1(utf8, latin1, error))
        return false;
    int32_t line = 1;
    std::map<std::string, int32_t> keys;
    for (size_t begin = 0; begin < latin1->size(); ++line) {
        size_t end = begin;
        while (end < latin1->size() && (*latin1)[end] != '\n') ++end;
        // Trimming moves only this end mark for the check; the bytes in *latin1 keep their blanks
        // and line endings.
        size_t content = end;
        // The reader trims the line; a CR before the LF belongs to the ending.
        while (content > begin && (isBlank((*latin1)[content - 1]) || (*latin1)[content - 1] == '\r'))
            --content;
        if (!checkLine(*latin1, begin, content, line, keys, error))
            return false;
        // Steps over the LF. A text ending in LF therefore has no extra empty line after it.
        begin = end + 1;
    }
    return true;
}

namespace {

// Reads the UTF-8 source, converts it and writes the Latin-1 output; errors name the source.
bool compileLatin1(const std::string& source, const std::string& output,
                   bool (*convert)(const Bytes&, Bytes*, std::string*), std::string* error) {
    Bytes text, latin1;
    if (!readHostFile(source, &text, error))
        return false;
    if (!convert(text, &latin1, error)) {
        *error = source + ": " + *error;
        return false;
    }
    return writeHostFile(output, latin1, error);
}

}  // namespace

// The options are not needed for a text conversion; the parameter list matches that of
// compileTextureSource.
bool compileSettingsSource(const ContentOptions&, const std::string& source, const std::string& output,
                           std::string* error) {
    return compileLatin1(source, output, settingsToLatin1, error);
}

bool compileTextSource(const ContentOptions&, const std::string& source, const std::string& output,
                       std::string* error) {
    return compileLatin1(source, output, textToLatin1, error);
}

}  // namespace tsc_tools
