#pragma once
// A recording stand-in for the GL/EGL entry table: every call is kept in order with its arguments,
// EGL answers as a working driver would unless told to fail at a named entry.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/device/TScEglSession.h"
#include "engine/graphics/device/TScGLEntries.h"

struct TScGLCall {
    int id;
    std::vector<int64_t> args;
    std::vector<int32_t> values;  // contents of fixed-point vectors and name lists
    std::vector<uint8_t> bytes;   // texture data handed to GL
};

class TScFakeGL {
public:
    TScFakeGL();
    ~TScFakeGL();
    TScFakeGL(const TScFakeGL&) = delete;
    TScFakeGL& operator=(const TScFakeGL&) = delete;

    TScGLEntries table{};
    std::vector<TScGLCall> calls;
    std::string extensions = "GL_OES_compressed_paletted_texture GL_OES_fixed_point";
    std::string failAt;  // an EGL entry name that reports failure
    std::vector<TScEglConfigAttribs> configs{
        {10, 10, 10, 2, 24, 8}, {5, 6, 5, 0, 16, 0}, {8, 8, 8, 0, 16, 0}};
    uint32_t nextName = 1;
    int32_t unpackAlignment = 4;  // GL's start value; texture rows are read at it

    static TScFakeGL* current;
    TScFakeGL* previous = nullptr;  // fakes nest: the newest records

    void record(int id, std::vector<int64_t> args);
    void clear() { calls.clear(); }
    size_t count(int id) const;
    std::vector<TScGLCall> of(int id) const;
    // Calls in order as "name(a,b,...)" with hexadecimal enums, for readable comparisons.
    std::vector<std::string> trace() const;
    // Index of the first call of `id` at or after `from`, or -1.
    int find(int id, size_t from = 0) const;
};
