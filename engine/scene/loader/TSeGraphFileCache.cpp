/*
 * Keeps each entry in two structures at once: a hash map for lookup by path and a doubly linked
 * list for order of use. Adding, acquiring and releasing move an entry to the head, so eviction
 * can work from the tail. Map, list and total size must change together, which is why removal goes
 * through drop.
 */
#include "engine/scene/loader/TSeGraphFileCache.h"

#include <new>

#include "engine/core/io/TScFile.h"

TSeGraphFileCache::TSeGraphFileCache() = default;

TSeGraphFileCache::~TSeGraphFileCache() {
    clear();
}

TSeGraphFileCache::Entry* TSeGraphFileCache::find(const char* path) const {
    if (!path)
        return nullptr;
    return m_map.find(path).value();
}

TScFile* TSeGraphFileCache::acquire(const char* path) {
    Entry* entry = find(path);
    // A copy has one read position, so a second reader is refused and must use its own stream.
    if (!entry || entry->inUse)
        return nullptr;
    entry->stream->seek(0, 0);
    moveToFront(entry);
    entry->inUse = true;
    return entry->stream;
}

void TSeGraphFileCache::release(TScFile* stream) {
    Entry* entry = stream ? find(stream->getName()) : nullptr;
    // Compares the pointer as well as the name: another stream opened on a cached path is ignored.
    if (!entry || entry->stream != stream)
        return;
    moveToFront(entry);
    entry->inUse = false;
}

void TSeGraphFileCache::add(TScFile* stream) {
    if (!stream || !stream->getName() || find(stream->getName()))
        return;
    const int32_t position = stream->tell();
    // Stays -1 when seeking to the end fails, which skips the caching below.
    int32_t size = -1;
    if (stream->seek(0, 2) == 0)
        size = stream->tell();
    if (size >= 0 && size <= m_maxFileSize && stream->seek(0, 0) == 0) {
        uint8_t* buffer = new (std::nothrow) uint8_t[size > 0 ? size : 1];
        TScFile* copy = nullptr;
        if (buffer && (size == 0 || stream->read(buffer, static_cast<uint32_t>(size), 1) == 1))
            copy = TScFile::openMemory(stream->getName(), buffer, size);
        Entry* entry = copy ? new (std::nothrow) Entry{nullptr, nullptr, copy, size, false} : nullptr;
        const int32_t before = m_map.size();
        if (entry)
            m_map.insert(stream->getName(), entry);
        // Only growth of the map proves that the insert took; the list and total are touched after
        // that.
        if (entry && m_map.size() > before) {
            pushFront(entry);
            m_totalSize += size;
            // With the defaults, an eleventh 1024-byte file makes 11264 bytes, above 10240, so the
            // tail is dropped.
            evict();
        } else {
            delete entry;
            // Once the memory stream exists, closing it replaces deleting the buffer.
            if (copy)
                copy->close();
            else
                delete[] buffer;
        }
    }
    stream->seek(position, 0);
}

// Closes copies still in use too, so no acquired stream may be used afterwards.
void TSeGraphFileCache::clear() {
    while (m_head) drop(m_head);
    m_map.clear();
    m_totalSize = 0;
}

void TSeGraphFileCache::evict() {
    while (m_tail && m_totalSize > m_budget && !m_tail->inUse) drop(m_tail);
}

void TSeGraphFileCache::setBudget(int32_t bytes) {
    m_budget = bytes;
    evict();
}

void TSeGraphFileCache::moveToFront(Entry* entry) {
    if (entry == m_head)
        return;
    unlink(entry);
    pushFront(entry);
}

void TSeGraphFileCache::unlink(Entry* entry) {
    if (entry->previous)
        entry->previous->next = entry->next;
    else
        m_head = entry->next;
    if (entry->next)
        entry->next->previous = entry->previous;
    else
        m_tail = entry->previous;
    entry->next = entry->previous = nullptr;
}

void TSeGraphFileCache::pushFront(Entry* entry) {
    entry->previous = nullptr;
    entry->next = m_head;
    if (m_head)
        m_head->previous = entry;
    m_head = entry;
    if (!m_tail)
        m_tail = entry;
}

void TSeGraphFileCache::drop(Entry* entry) {
    unlink(entry);
    // Must precede the close, since the key is read from the stream.
    m_map.remove(entry->stream->getName());
    m_totalSize -= entry->size;
    entry->stream->close();
    delete entry;
}
