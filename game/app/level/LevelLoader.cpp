#include "game/app/level/LevelLoader.h"

#include <cstring>
#include <new>

#include "game/app/level/LevelLoadListener.h"
#include "game/app/level/LevelRecordReader.h"

LevelLoader::~LevelLoader() {
    // The base unloads the graph, whose loads may still name the reader.
    setLoader(nullptr);
    delete m_ownReader;
    delete[] m_basePath;
}

void LevelLoader::reset() {
    TSeGraphResourceManager::reset();
    setBasePath(nullptr);
}

int32_t LevelLoader::getFileNumber(const char* path) {
    char* name = makeDataName(path);
    const int32_t number = TSeGraphResourceManager::getFileNumber(name);
    delete[] name;
    return number;
}

// --- Base path ---------------------------------------------------------------------------------------

void LevelLoader::setBasePath(const char* path) {
    if (!path || !*path) {
        delete[] m_basePath;
        m_basePath = nullptr;
        return;
    }
    const char* end = nullptr;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            end = p + 1;
    }
    if (!end)
        return;
    const size_t length = static_cast<size_t>(end - path);
    char* base = new (std::nothrow) char[length + 1];
    if (!base)
        return;
    for (size_t i = 0; i < length; ++i) base[i] = path[i] == '\\' ? '/' : path[i];
    base[length] = '\0';
    delete[] m_basePath;
    m_basePath = base;
}

char* LevelLoader::makeDataName(const char* name) const {
    return joinDataName(m_basePath, name);
}

char* LevelLoader::joinDataName(const char* directory, const char* name) {
    if (!name)
        return nullptr;
    const size_t directoryLength = directory ? std::strlen(directory) : 0;
    const size_t nameLength = std::strlen(name);
    char* joined = new (std::nothrow) char[directoryLength + nameLength + 1];
    if (!joined)
        return nullptr;
    if (directoryLength > 0)
        std::memcpy(joined, directory, directoryLength);
    std::memcpy(joined + directoryLength, name, nameLength + 1);
    for (char* p = joined; *p; ++p) {
        if (*p == '\\')
            *p = '/';
    }
    return joined;
}

// --- Listeners and the record reader -----------------------------------------------------------------

void LevelLoader::addLoadListener(LevelLoadListener* listener) {
    addListener(listener);
}

void LevelLoader::removeLoadListener(LevelLoadListener* listener) {
    removeListener(listener);
}

void LevelLoader::setRecordReader(LevelRecordReader* reader) {
    m_reader = reader;
    setLoader(reader);
}

LevelRecordReader* LevelLoader::getRecordReader() {
    if (!m_reader) {
        if (!m_ownReader)
            m_ownReader = createReader();
        m_reader = m_ownReader;
        setLoader(m_reader);
    }
    return m_reader;
}

LevelRecordReader* LevelLoader::createReader() {
    return LevelRecordReader::create(getGraph(), this);
}
