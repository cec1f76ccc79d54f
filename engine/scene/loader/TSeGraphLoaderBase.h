#pragma once
// What the engine asks of a graph-file loader: load a file into the graph, giving its root, and
// forget the small files it kept while loading.

#include <cstdint>

class TSeGraphLoaderBase {
public:
    virtual ~TSeGraphLoaderBase() = default;
    virtual void clearCache() = 0;
    // The graph index of the file's root, or -1.
    virtual int32_t load(const char* path) = 0;
};
