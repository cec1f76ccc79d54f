/*
 * Drives the reading of a chunked graph file and gives chunk loaders their helpers for reading,
 * linking and messages. load refuses cycles, takes the file from the cache or opens it, and runs
 * readPass twice over one id table, which ties an id entered in the first pass to the same graph
 * index in the second. readPass cuts the file into bounded chunks and hands each to the loader
 * registered for its type. A chunk loader stops the load by returning false or by overrunning its
 * reader. Messages go to the resource manager, so without one nothing is loaded or reported.
 */
#include "engine/scene/loader/TSeGraphLoader.h"

#include <cstring>
#include <new>

#include "engine/core/io/TScBoundedReader.h"
#include "engine/core/io/TScFile.h"
#include "engine/core/text/TScString.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/loader/TSeGraphChunkLoader.h"
#include "engine/scene/loader/TSeGraphIdTable.h"
#include "engine/scene/nodes/TSeGraphObject.h"
#include "engine/scene/resources/TSeGraphResourceManager.h"

namespace {

// As a parent id this value means no parent; connectParent does not look it up and reports the
// parent as not found.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Long enough for every message with a path of data (names are at most 255 bytes).
constexpr int32_t kMessageSize = 1024;

// Chunks of these types define graph objects, whose ids must be unique within a file.
bool definesObject(int32_t type) {
    // Chunks of other types may repeat an id without readPass refusing them.
    return type < 1000 || type == TSE_OBJECT_PRS_ANIMATION_GROUP || type >= TSE_OBJECT_GAME_NODE_BASE;
}

// Reads 2 + 2 + 4 + 4 = 12 bytes in file order; the first read that fails stops the rest.
bool readHeader(TScBoundedReader& reader, TSeGraphChunkHeader& header) {
    return reader.readUInt16(&header.type) && reader.readUInt16(&header.variant) &&
           reader.readUInt32(&header.id) && reader.readUInt32(&header.size);
}

}  // namespace

TSeGraphLoader* TSeGraphLoader::create(TSeGraph* graph) {
    TSeGraphLoader* loader = new (std::nothrow) TSeGraphLoader();
    // A null graph passes init, which fails only for want of the registry; load then returns -1
    // because there is no resource manager.
    if (loader && !loader->init(graph)) {
        delete loader;
        return nullptr;
    }
    return loader;
}

TSeGraphLoader::TSeGraphLoader() = default;

TSeGraphLoader::~TSeGraphLoader() {
    delete m_registry;
    while (m_depth > 0) leaveFile();
}

bool TSeGraphLoader::init(TSeGraph* graph) {
    m_graph = graph;
    // A second init switches the graph but keeps the registry and the chunk loaders already in it.
    if (!m_registry)
        m_registry = new (std::nothrow) Registry();
    return m_registry != nullptr;
}

void TSeGraphLoader::clearCache() {
    m_cache.clear();
}

TSeGraphResourceManager* TSeGraphLoader::getResourceManager() const {
    return m_graph ? m_graph->getResourceManager() : nullptr;
}

// --- Registry ------------------------------------------------------------------------------------

TSeGraphChunkLoader* TSeGraphLoader::findChunkLoader(int32_t type) const {
    // Chunk headers hold the type in 16 bits. The range check comes before the cast, which would
    // otherwise turn 65536 into 0 and find the loader of another type.
    if (!m_registry || type < 0 || type > 0xFFFF)
        return nullptr;
    return m_registry->find(static_cast<uint16_t>(type)).value();
}

TSeGraphChunkLoader* TSeGraphLoader::registerChunkLoader(int32_t type, TSeGraphChunkLoader* loader) {
    if (!m_registry || type < 0 || type > 0xFFFF)
        return nullptr;
    return m_registry->insert(static_cast<uint16_t>(type), loader);
}

TSeGraphChunkLoader* TSeGraphLoader::unregisterChunkLoader(int32_t type) {
    TSeGraphChunkLoader* loader = findChunkLoader(type);
    if (loader)
        m_registry->remove(static_cast<uint16_t>(type));
    return loader;
}

// The result fills a %s in reportChunkError, so an override must not return null either.
const char* TSeGraphLoader::typeName(int32_t type) const {
    switch (type) {
        case TSE_OBJECT_GROUP:
            return "group";
        case TSE_OBJECT_GEOMETRY:
            return "geometry";
        case TSE_OBJECT_MESH:
            return "mesh";
        case TSE_OBJECT_CAMERA:
            return "camera";
        case TSE_OBJECT_HELPER:
            return "helper";
        case TSE_OBJECT_PARTICLE_SYSTEM:
            return "particle system";
        case TSE_OBJECT_SPRITE:
            return "sprite";
        case TSE_OBJECT_SOUND_SOURCE:
            return "sound source";
        case TSE_OBJECT_MICROPHONE:
            return "microphone";
        case TSE_OBJECT_COLLIDER:
            return "collider";
        case TSE_OBJECT_VERTEX_BUFFER:
            return "vertex buffer";
        case TSE_OBJECT_FACE_LIST:
            return "face list";
        case TSE_OBJECT_MATERIAL:
            return "material";
        case TSE_OBJECT_TEXTURE:
            return "texture";
        case TSE_OBJECT_PRS_ANIMATION_GROUP:
            return "PRS animation group";
        case TSE_OBJECT_LOADER:
            return "loader";
        case TSE_OBJECT_SPRING:
            return "spring";
        case TSE_OBJECT_TRIANGLE_INFO_BUFFER:
            return "triangle info buffer";
        case TSE_OBJECT_NODE_ATTRIBUTE:
            return "node attribute";
        default:
            return "unknown node type";
    }
}

// --- Loading -------------------------------------------------------------------------------------

int32_t TSeGraphLoader::load(const char* path) {
    TSeGraphResourceManager* resources = getResourceManager();
    if (!resources)
        return -1;
    if (!path) {
        reportFileNotFound(path);
        return -1;
    }
    // Entered before the file is opened, so a file reached again through its own sub-files is
    // refused before it is read. Once this succeeds, each way out of load must call leaveFile
    // exactly once.
    if (!enterFile(path))
        return -1;
    TScFile* file = findCached(path);
    // Remembered because a file from the cache has to be released at the end, while one opened
    // here has to be closed.
    const bool cached = file != nullptr;
    if (!file)
        file = TScFile::open(path, "rb", TSC_FILE_SOURCE_DEFAULT);
    if (!file) {
        reportFileNotFound(path);
        leaveFile();
        return -1;
    }
    int32_t rootIndex = -1;
    bool ok = false;
    TSeGraphIdTable* idTable = TSeGraphIdTable::create(resources, this);
    int64_t fileSize = -1;
    // The position after seeking to the end is the size; it stays -1 when the seek fails, and then
    // no pass runs.
    if (file->seek(0, 2) == 0)
        fileSize = file->tell();
    if (!idTable || fileSize < 0) {
        reportError("Out of memory while loading file %s!", path);
    } else {
        // Both passes share the table and rootIndex, and the second runs only if the first
        // succeeded. By then the ids entered in pass 0 can be looked up wherever their chunks lie
        // in the file.
        ok = readPass(file, fileSize, 0, *idTable, rootIndex) &&
             readPass(file, fileSize, 1, *idTable, rootIndex);
    }
    TSeGraphIdTable::destroy(idTable);
    if (cached) {
        releaseCached(file);
    } else {
        // Only files strictly below the cache's limit are offered.
        if (fileSize >= 0 && fileSize < m_cache.getMaxFileSize())
            addToCache(file);
        file->close();
    }
    leaveFile();
    // A root index set before a later chunk failed is dropped, so callers never get the root of a
    // load that failed.
    return ok ? rootIndex : -1;
}

bool TSeGraphLoader::readPass(TScFile* file, int64_t fileSize, int32_t pass, TSeGraphIdTable& idTable,
                              int32_t& rootIndex) {
    TSeGraphResourceManager* resources = idTable.getResourceManager();
    int64_t position = 0;
    while (position < fileSize) {
        // Asked before each chunk, so an abort takes effect between chunks; no error text is set
        // here for it.
        if (resources->isAborted())
            return false;
        TScBoundedReader rest;
        TSeGraphChunkHeader header{};
        // A new reader is opened for each chunk over what is left of the file, so a partial header
        // at the end is caught here.
        if (!rest.open(file, position, fileSize - position) || !readHeader(rest, header)) {
            reportError("Chunk header cut short at byte %d in file %s!", static_cast<int32_t>(position),
                        file->getName());
            return false;
        }
        TScBoundedReader data;
        // Limits the chunk loader to its own data. At position 100 of a 200-byte file the header
        // ends at 112, so a size of 88 still fits and 89 fails.
        if (!rest.subRange(header.size, &data)) {
            reportChunkError("Data of %s %u runs past the end of file %s!", header.id, header.type, rest);
            return false;
        }
        TSeGraphChunkLoader* chunkLoader = findChunkLoader(header.type);
        // Checked before the chunk loader runs, since that is what may enter the id. Pass 1 must
        // not check: the ids entered in pass 0 are still in the table and would all look repeated.
        if (chunkLoader && pass == 0 && definesObject(header.type) && idTable.lookup(header.id) != -1) {
            reportChunkError("Id of %s %u is used twice in file %s!", header.id, header.type, data);
            return false;
        }
        // A chunk with no registered loader is stepped over without an error, and its id is not
        // checked.
        if (chunkLoader) {
            const bool result = chunkLoader->load(m_graph, pass, data, idTable, header, rootIndex);
            // A chunk too short for its layout fails whatever its loader says.
            if (data.hasFailed()) {
                reportChunkError("Unexpected end of %s %u in file %s!", header.id, header.type, data);
                return false;
            }
            // No text is set here, so a chunk loader that returns false has to report its own
            // reason.
            if (!result)
                return false;
        }
        // Moves to the chunk's end however little its loader read: a chunk at 100 with size 20 is
        // followed by one at 132. The header alone moves the position on by 12, so even chunks of
        // size 0 bring the loop to its end.
        position = data.getEnd();
    }
    return true;
}

bool TSeGraphLoader::enterFile(const char* path) {
    // Compares with every file still loading, not just the innermost, so a loading b loading a is
    // refused at the second a.
    for (int32_t i = 0; i < m_depth; ++i) {
        if (tscStrcmp(m_loading[i], path) == 0) {
            reportError("File %s includes itself!", path);
            return false;
        }
    }
    // Slots 0 to 15 are in use at this point, so a seventeenth file would be written past the
    // array.
    if (m_depth == kMaxNesting) {
        reportError("Files nested too deeply at %s!", path);
        return false;
    }
    char* copy = tscStrdup(path);
    if (!copy) {
        reportError("Out of memory while loading file %s!", path);
        return false;
    }
    // The table owns this copy until leaveFile frees it; a refused path adds no entry, so it needs
    // no leaveFile.
    m_loading[m_depth++] = copy;
    return true;
}

void TSeGraphLoader::leaveFile() {
    // Needs m_depth above 0, as the index is lowered before use. Files leave in the reverse order
    // of entering.
    delete[] m_loading[--m_depth];
    m_loading[m_depth] = nullptr;
}

// --- Reading -------------------------------------------------------------------------------------

char* TSeGraphLoader::readString(TScBoundedReader& stream, uint32_t n) {
    // A length past the chunk's end fails the reader, so the load reports the chunk cut short.
    if (!stream.canHold(n, 1)) {
        stream.skip(n);
        return nullptr;
    }
    // Widened before the 1 is added, so that with a 64-bit size_t a length of 4294967295 does not
    // wrap to 0.
    char* text = new (std::nothrow) char[static_cast<size_t>(n) + 1];
    if (!text)
        return nullptr;
    if (!stream.read(text, n)) {
        delete[] text;
        return nullptr;
    }
    text[n] = '\0';
    return text;
}

bool TSeGraphLoader::readName(TScBoundedReader& stream, TSeGraphObject* object) {
    uint8_t length = 0;
    if (!stream.readUInt8(&length))
        return false;
    // An empty name counts as success and leaves the object's present name alone.
    if (length == 0)
        return true;
    char* name = readString(stream, length);
    if (!name)
        return false;
    // The text has been read even when there is no object, so the stream stands at the next field
    // either way.
    if (object)
        object->setName(name);
    delete[] name;
    return true;
}

char* TSeGraphLoader::readFileName(TScBoundedReader& stream, uint32_t id, int32_t type) {
    uint8_t length = 0;
    if (!stream.readUInt8(&length))
        return nullptr;
    if (length == 0) {
        reportMissingFile(id, type, stream);
        return nullptr;
    }
    // Tested ahead of readString so that a chunk that ran out is not reported as lack of memory;
    // the failed skip lets readPass report it instead.
    if (!stream.canHold(length, 1)) {
        stream.skip(length);
        return nullptr;
    }
    char* name = readString(stream, length);
    if (!name)
        reportOutOfMemory(id, type, stream);
    return name;
}

bool TSeGraphLoader::readFixed(TScBoundedReader& stream, TScFixed& out) {
    float value = 0.0f;
    if (!stream.readFloat(&value))
        return false;
    // Reached only after a full read, so out keeps its value on failure. A stored 1.5 becomes
    // 98304 in 16.16.
    out = TScFixed(value);
    return true;
}

// The cursor moves only on success, so repeated calls fill an array in order; the caller must
// provide room for each value.
bool TSeGraphLoader::readFixedInto(TScBoundedReader& stream, TScFixed*& cursor) {
    if (!readFixed(stream, *cursor))
        return false;
    ++cursor;
    return true;
}

bool TSeGraphLoader::readUInt32Into(TScBoundedReader& stream, uint32_t*& cursor) {
    if (!stream.readUInt32(cursor))
        return false;
    ++cursor;
    return true;
}

bool TSeGraphLoader::readVector(TScBoundedReader& stream, TScVector3& out) {
    // Stops at the first failing component, leaving those before it already overwritten.
    return readFixed(stream, out.x) && readFixed(stream, out.y) && readFixed(stream, out.z);
}

bool TSeGraphLoader::readQuaternion(TScBoundedReader& stream, TScQuaternion& out) {
    return readFixed(stream, out.x) && readFixed(stream, out.y) && readFixed(stream, out.z) &&
           readFixed(stream, out.w);
}

bool TSeGraphLoader::readPrs(TScBoundedReader& stream, TSeGraphPrs& out) {
    return readVector(stream, out.position) && readQuaternion(stream, out.rotation) &&
           readVector(stream, out.scale);
}

// --- Linking -------------------------------------------------------------------------------------

bool TSeGraphLoader::connectParent(TScBoundedReader& stream, const TSeGraphIdTable& idTable, uint32_t childId,
                                   uint32_t parentId, int32_t type) {
    const int32_t childIndex = idTable.lookup(childId);
    const int32_t parentIndex = parentId == kNone ? -1 : idTable.lookup(parentId);
    // An id can be in the table before its object exists in the graph, so the index alone does not
    // prove there is a parent to attach to.
    if (parentIndex == -1 || !m_graph->getObject(parentIndex)) {
        reportParentNotFound(childId, type, stream);
        return false;
    }
    if (m_graph->attach(parentIndex, childIndex))
        return true;
    reportChunkError("Unable to connect %s %u to parent in file %s!", childId, type, stream);
    return false;
}

// --- Messages ------------------------------------------------------------------------------------

const char* TSeGraphLoader::fileNameOf(const TScBoundedReader& stream) {
    const TScFile* file = stream.getFile();
    // Gives an empty text instead of null, because the result is passed to %s.
    return file && file->getName() ? file->getName() : "";
}

void TSeGraphLoader::reportError(const char* format, ...) {
    TSeGraphResourceManager* resources = getResourceManager();
    if (!resources)
        return;
    char text[kMessageSize];
    va_list args;
    va_start(args, format);
    tscVsnprintf(text, kMessageSize, format, args);
    va_end(args);
    resources->setErrorText(text);
}

void TSeGraphLoader::reportChunkError(const char* format, uint32_t id, int32_t type,
                                      TScBoundedReader& stream) {
    TSeGraphResourceManager* resources = getResourceManager();
    if (!resources)
        return;
    char text[kMessageSize];
    // The type text goes before the id, the reverse of the parameter order. Id 7 of a mesh chunk
    // with the parent message gives "Parent not found for mesh 7 in file ...".
    tscSnprintf(text, kMessageSize, format, typeName(type), id, fileNameOf(stream));
    resources->setErrorText(text);
}

void TSeGraphLoader::reportFileNotFound(const char* path) {
    reportError("File %s not found!", path ? path : "");
}

void TSeGraphLoader::reportMissingFile(uint32_t id, int32_t type, TScBoundedReader& stream) {
    reportChunkError("Missing filename while loading %s %u in file %s!", id, type, stream);
}

void TSeGraphLoader::reportParentNotFound(uint32_t id, int32_t type, TScBoundedReader& stream) {
    reportChunkError("Parent not found for %s %u in file %s!", id, type, stream);
}

void TSeGraphLoader::reportOutOfMemory(uint32_t id, int32_t type, TScBoundedReader& stream) {
    reportChunkError("Out of memory while loading %s %u in file %s!", id, type, stream);
}

void TSeGraphLoader::getCacheLimits(int32_t* budget, int32_t* maxFileSize) const {
    // Either pointer may be null when the caller wants only the other limit.
    if (budget)
        *budget = m_cache.getBudget();
    if (maxFileSize)
        *maxFileSize = m_cache.getMaxFileSize();
}

void TSeGraphLoader::setCacheLimits(int32_t budget, int32_t maxFileSize) {
    m_cache.setMaxFileSize(maxFileSize);
    m_cache.setBudget(budget);
}
