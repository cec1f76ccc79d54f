#pragma once
// Null-safe helpers for the zero-terminated 8-bit strings the engine uses everywhere, and the
// number parsers behind every settings file and descriptor. A null text counts as absent.
// Functions that return a new string return a `new char[]` array the caller frees with delete[];
// they return null when memory runs out. "No case" means only A-Z/a-z are folded.

#include <cstdint>

// Length of the text; 0 for null.
int32_t tscStrlen(const char* text);
// New copy; null for null input or when out of memory.
char* tscStrdup(const char* text);
// New text: first, the separator (when not 0), second. A null text counts as empty.
char* tscConcat(const char* first, const char* second, char separator);

// 0 when equal (or the same pointer); null sorts after any text; otherwise the difference of the
// first differing bytes taken as signed 8-bit values.
int32_t tscStrcmp(const char* a, const char* b);
int32_t tscStricmp(const char* a, const char* b);

// First occurrence of needle. Null haystack: null; null needle: the haystack; an empty needle or
// haystack: null.
const char* tscStrstr(const char* haystack, const char* needle);
char* tscStrstr(char* haystack, const char* needle);
// Last occurrence of the character; the character 0 finds the terminator.
const char* tscStrrchr(const char* text, char c);
char* tscStrrchr(char* text, char c);

// Non-overlapping occurrences of needle in text, scanning from the left; an empty needle gives 0.
int32_t tscCountOccurrences(const char* needle, const char* text);
int32_t tscCountOccurrencesNoCase(const char* needle, const char* text);
// Number of bytes below 0x80.
int32_t tscCountAscii(const char* text);

// In-place ASCII case changes; return the text.
char* tscStrlwr(char* text);
char* tscStrupr(char* text);
char tscToUpper(char c);
char tscToLower(char c);

// New text in which backslash-n becomes a line feed; any other backslash is dropped and the
// character after it kept; a trailing backslash is dropped.
char* tscUnescapeNewlines(const char* text);

// '?' is one character, '*' any run. Two nulls match, one null does not.
bool tscWildcardMatch(const char* pattern, const char* name);
bool tscWildcardMatchNoCase(const char* pattern, const char* name);

// Decimal, 0x/#(hex), 0o (octal), 0b (binary), optional sign; 32-bit wrap-around. Malformed text
// gives 0 and *ok = false; ok may be null.
int32_t tscParseInt(const char* text, bool* ok = nullptr);
// [sign] digits [. digits] [e [sign] digits], single precision. Malformed text gives 0 and
// *ok = false. Magnitudes beyond the float range saturate at +-FLT_MAX.
float tscParseFloat(const char* text, bool* ok = nullptr);
