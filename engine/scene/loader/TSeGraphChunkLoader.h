#pragma once
// The reader of one kind of graph-file chunk. The graph loader reads every file twice and hands
// each chunk to the chunk loader registered for its type: in pass 0 chunks create their objects
// and shared resources, in pass 1 they fill and link them, so that a chunk may refer to objects
// that come later in the file. A chunk loader sees only its chunk's data: the reader it gets ends
// where the chunk ends, and reading past that fails the load. Chunk loaders keep no state between
// calls; whoever registers one keeps it alive while the loader uses it.

#include <cstdint>

class TScBoundedReader;
class TSeGraph;
class TSeGraphIdTable;

// The 12-byte header in front of every chunk (little-endian).
struct TSeGraphChunkHeader {
    uint16_t type;     // TSeGraphObjectType
    uint16_t variant;  // version of the chunk's layout
    uint32_t id;       // object or resource id within the file
    uint32_t size;     // bytes of data after the header
};

class TSeGraphChunkLoader {
public:
    virtual ~TSeGraphChunkLoader() = default;

    // Reads one chunk in the given pass; stream is positioned at the chunk's first data byte and
    // ends with the chunk. rootIndex is the load's root, which a root-defining chunk sets. False
    // (with the error text set, or a read past the chunk's end) ends the whole load.
    virtual bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
                      const TSeGraphChunkHeader& chunk, int32_t& rootIndex) = 0;
};
