#pragma once
// The engine's own printf-style formatter: log lines, file names from patterns, keys with
// indices, on-screen texts. One core over a va_list with a size limit; the front ends differ only
// in where the output goes. All state lives in the call, so it is safe from any thread.
//
// Conversions: d i u x X o b c (read as 32-bit int/unsigned), p (pointer-sized, upper-case hex, no
// prefix), s (text; null prints nothing), f e E g G (double), %. Flags - + 0, width, .precision,
// and * for either; # h l L are accepted and ignored, so %ld still reads a 32-bit int. Anything
// else after '%' (including %n, which is deliberately not supported) prints literally and
// consumes no argument. Infinities and NaN print as "inf"/"nan".
//
// Every function returns the length of the complete output + 1, also when it did not fit: compare
// with the size to detect truncation. A size of 0 stores nothing and serves for measuring.

#include <cstdarg>
#include <cstdint>

#if defined(__GNUC__)
#define TSC_PRINTF_LIKE(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define TSC_PRINTF_LIKE(fmt, first)
#endif

int32_t tscVsnprintf(char* buffer, int32_t size, const char* format, va_list args);
int32_t tscSnprintf(char* buffer, int32_t size, const char* format, ...) TSC_PRINTF_LIKE(3, 4);
// No practical limit (0xFFFFFF): only for buffers known to be large enough.
int32_t tscSprintf(char* buffer, const char* format, ...) TSC_PRINTF_LIKE(2, 3);
int32_t tscVsprintf(char* buffer, const char* format, va_list args);

// New text holding the whole output (delete[]), or null when memory runs out.
char* tscFormatAlloc(const char* format, ...) TSC_PRINTF_LIKE(1, 2);
char* tscVformatAlloc(const char* format, va_list args);

// For formats that come from data files: true when the arguments the format would read match
// `expected`, a comma-separated list of conversion characters such as "d,d,s", in number and in
// kind. Conversions of one kind are interchangeable ("d" accepts %x, %u, %c; "f" accepts %g), and
// a '*' width or precision reads an int, so it matches an integer entry. A null or empty list
// means the format must read no argument.
bool tscCheckFormat(const char* format, const char* expected);
