#pragma once
// UTF-8 and UTF-16 coding of single code points and of whole zero-terminated texts, plus the
// mapping of 8-bit code-page text to UTF-8. Whole-text conversions return `new[]` arrays the
// caller frees with delete[]; they return null for null input or when memory runs out.

#include <cstdint>

// Bytes of the sequence at `bytes` (1-4), or 0 when it is not well formed. Never reads past a
// zero byte, so it is safe on zero-terminated text.
int32_t tscUtf8Decode(const char* bytes, uint32_t* codePoint);
// Bytes written to `buffer` (room for 4 needed); 0 for a surrogate or a value above 0x10FFFF.
int32_t tscUtf8Encode(char* buffer, uint32_t codePoint);
// Units used (1 or 2), or 0 for a lone or unpaired surrogate.
int32_t tscUtf16Decode(const char16_t* units, uint32_t* codePoint);
// Units written (room for 2 needed); 0 as for UTF-8.
int32_t tscUtf16Encode(char16_t* buffer, uint32_t codePoint);

// Conversions stop at the first zero code point or undecodable sequence; the output holds what
// came before.
char16_t* tscUtf8ToUtf16(const char* text);
char* tscUtf16ToUtf8(const char16_t* text);
// Each byte b of the text becomes the code point table[b].
char* tscCodePageToUtf8(const char* text, const uint32_t table[256]);
