#pragma once
// Reads graph files into a scene graph. A graph file is a flat sequence of chunks (a 12-byte
// header, then the data) describing graph objects and shared resources; the loader knows nothing
// of their contents and hands every chunk to the TSeGraphChunkLoader registered for its type. It
// reads the file twice: pass 0 creates objects and resources, pass 1 fills and links them, so
// references may point forward. The ids of one reading map to graph indices in a TSeGraphIdTable;
// shared resources live in the graph's resource manager, through which indices, file numbers and
// the error text of a failed load are had. Small files stay in a cache while a scene loads.
//
// Every chunk is read through a bounded reader: a header or chunk running past the end of the
// file, or a chunk loader reading past its chunk, fails the load with a message naming the chunk
// and the file. A chunk that defines an object must not repeat an object id of its file. Sub-file
// chunks load further files through the same loader; a file that is already being loaded, or a
// nesting deeper than kMaxNesting, fails.
//
// The registry does not own the chunk loaders. One load at a time, on the calling thread.

#include <cstdarg>
#include <cstdint>

#include "engine/core/containers/TScHashTable.h"
#include "engine/core/math/TScQuaternion.h"
#include "engine/core/math/TScVector.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/scene/loader/TSeGraphFileCache.h"
#include "engine/scene/loader/TSeGraphLoaderBase.h"

class TScBoundedReader;
class TScFile;
class TSeGraph;
class TSeGraphChunkLoader;
class TSeGraphIdTable;
class TSeGraphObject;
class TSeGraphResourceManager;
struct TSeGraphChunkHeader;

// Position, rotation and scale as graph files store a transform.
struct TSeGraphPrs {
    TScVector3 position;
    TScQuaternion rotation;
    TScVector3 scale;
};

class TSeGraphLoader : public TSeGraphLoaderBase {
public:
    // Depth of files loading inside each other, the outermost included.
    static constexpr int32_t kMaxNesting = 16;

    // An initialised loader for the graph, or null.
    static TSeGraphLoader* create(TSeGraph* graph);
    TSeGraphLoader();
    ~TSeGraphLoader() override;

    void clearCache() override;
    // The root index of the file, or -1 (the resource manager's error text says why, unless the
    // file simply defines no root).
    int32_t load(const char* path) override;
    // Stores the graph and makes the registry; false when it cannot be had.
    virtual bool init(TSeGraph* graph);
    virtual TSeGraphChunkLoader* findChunkLoader(int32_t type) const;
    // Returns the loader it replaces, or the new one when the type had none.
    virtual TSeGraphChunkLoader* registerChunkLoader(int32_t type, TSeGraphChunkLoader* loader);
    // The loader that was registered, or null.
    virtual TSeGraphChunkLoader* unregisterChunkLoader(int32_t type);
    // The text of a type in load messages.
    virtual const char* typeName(int32_t type) const;

    TSeGraph* getGraph() const { return m_graph; }
    // The graph's resource manager, or null.
    TSeGraphResourceManager* getResourceManager() const;

    // --- Reading, for chunk loaders (false: the chunk ran out, which the loader reports) --------
    // A new zero-terminated copy of the next n bytes (delete[]); null when they are not there or
    // memory runs out.
    static char* readString(TScBoundedReader& stream, uint32_t n);
    // A name (u8 length, text); a non-empty one becomes the object's name.
    bool readName(TScBoundedReader& stream, TSeGraphObject* object);
    // The next f32 as 16.16 (truncated), stored at the cursor, which moves on by one.
    static bool readFixedInto(TScBoundedReader& stream, TScFixed*& cursor);
    static bool readUInt32Into(TScBoundedReader& stream, uint32_t*& cursor);
    static bool readFixed(TScBoundedReader& stream, TScFixed& out);
    static bool readVector(TScBoundedReader& stream, TScVector3& out);
    // x, y, z, w.
    static bool readQuaternion(TScBoundedReader& stream, TScQuaternion& out);
    // Position, rotation, scale: 40 bytes.
    static bool readPrs(TScBoundedReader& stream, TSeGraphPrs& out);
    // A file name field: the new text (delete[]), or null when the chunk fails: it ran out, the
    // name is empty (reported as the chunk's missing file name) or memory ran out (reported).
    char* readFileName(TScBoundedReader& stream, uint32_t id, int32_t type);

    // Attaches the child chunk's object under the parent's; false with the error text set when
    // the parent is not an object of this file or the graph refuses the link.
    bool connectParent(TScBoundedReader& stream, const TSeGraphIdTable& idTable, uint32_t childId,
                       uint32_t parentId, int32_t type);

    // --- Messages (to the resource manager's error text) -----------------------------------------
    void reportFileNotFound(const char* path);
    void reportMissingFile(uint32_t id, int32_t type, TScBoundedReader& stream);
    void reportParentNotFound(uint32_t id, int32_t type, TScBoundedReader& stream);
    void reportOutOfMemory(uint32_t id, int32_t type, TScBoundedReader& stream);
    // format takes, in order, the type text (%s), the id (%u) and the file name (%s).
    void reportChunkError(const char* format, uint32_t id, int32_t type, TScBoundedReader& stream);
    // Any text, printf-style.
    void reportError(const char* format, ...) TSC_PRINTF_LIKE(2, 3);

    // --- The file cache, for chunk loaders that read further files -------------------------------
    TScFile* findCached(const char* path) { return m_cache.acquire(path); }
    void releaseCached(TScFile* stream) { m_cache.release(stream); }
    void addToCache(TScFile* stream) { m_cache.add(stream); }
    void getCacheLimits(int32_t* budget, int32_t* maxFileSize) const;
    void setCacheLimits(int32_t budget, int32_t maxFileSize);
    TSeGraphFileCache& getCache() { return m_cache; }

    // The graph file a stream reads, as load messages name it.
    static const char* fileNameOf(const TScBoundedReader& stream);

private:
    using Registry = TScHashTable<uint16_t, TSeGraphChunkLoader*>;

    // One pass over the whole file; false ends the load.
    bool readPass(TScFile* file, int64_t fileSize, int32_t pass, TSeGraphIdTable& idTable,
                  int32_t& rootIndex);
    // Refuses a path already being loaded and a nesting too deep; otherwise enters it.
    bool enterFile(const char* path);
    void leaveFile();

    Registry* m_registry = nullptr;
    TSeGraph* m_graph = nullptr;
    TSeGraphFileCache m_cache;
    // The paths of the files being loaded, outermost first.
    char* m_loading[kMaxNesting] = {};
    int32_t m_depth = 0;
};
