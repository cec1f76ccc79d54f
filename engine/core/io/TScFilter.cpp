/*
 * Passes a buffer through the filters that an id word names, each stage reading what the one
 * before it produced. Both directions look up their filters first and then call runStage() per
 * stage, which swaps in the new buffer and frees the old one unless it is the caller's. The
 * `owned` flag carries that difference: it starts false and turns true with the first output. A
 * stage without output ends the chain, and what was made so far is freed.
 */
#include "engine/core/io/TScFilter.h"

#include <cstring>
#include <new>

#include "engine/core/io/TScDataBlob.h"

namespace {

// Runs one stage; frees `previous` (unless it is the caller's data) once the stage has output.
bool runStage(TScFilter* filter, bool encoding, uint8_t*& current, uint32_t& size, bool currentOwned) {
    uint8_t* out = nullptr;
    uint32_t outSize = 0;
    if (encoding) {
        filter->encode(current, &out, size, &outSize);
    } else {
        filter->decode(current, &out, size, &outSize);
    }
    // Size 0 and a null buffer both count as failure. `current` and `size` are left alone, so the
    // caller still holds the last good buffer and must free it if owned.
    if (outSize == 0 || !out) {
        delete[] out;
        return false;
    }
    if (currentOwned)
        delete[] current;
    current = out;
    size = outSize;
    return true;
}

}  // namespace

bool TScFilter::setKey(const char*) {
    return false;
}

TScFilterRegistry::~TScFilterRegistry() {
    while (head) {
        TScFilter* f = head;
        head = f->next;
        delete f;
    }
}

// A filter carries a single `next` link and is deleted by the registry, so it must be registered
// once, in one registry. An id already in use is not refused: the newest filter sits at the head,
// where find() meets it first.
void TScFilterRegistry::registerFilter(TScFilter* filter) {
    if (!filter)
        return;
    filter->next = head;
    head = filter;
}

TScFilter* TScFilterRegistry::find(uint32_t id) const {
    for (TScFilter* f = head; f; f = f->next)
        if (f->id == id)
            return f;
    return nullptr;
}

uint8_t* TScFilterRegistry::decodeBlob(const TScDataBlob* blob, uint32_t idWord, uint32_t* outSize) const {
    if (!blob) {
        if (outSize)
            *outSize = 0;
        return nullptr;
    }
    return decode(blob->data, blob->size, idWord, outSize);
}

uint8_t* TScFilterRegistry::decode(const uint8_t* data, uint32_t size, uint32_t idWord,
                                   uint32_t* outSize) const {
    if (outSize)
        *outSize = 0;
    // Everything the chain needs is found before any work, so a missing filter costs nothing.
    TScFilter* cipher = nullptr;
    TScFilter* preFilter = nullptr;
    // The field is masked but not shifted, so filters carry their ids in place: word 0x03000001
    // looks up cipher 0x03000000 and compressor 1.
    if (idWord & 0xFF000000u) {
        if (!(cipher = find(idWord & 0xFF000000u)))
            return nullptr;
    }
    // The compressor is not optional: id 0 is looked up like any other, so uncompressed data needs
    // a registered filter with id 0. If the 16-bit id is not found, the low byte is tried, so
    // 0x0101 can fall back to 0x01.
    TScFilter* compressor = find(idWord & 0xFFFFu);
    if (!compressor)
        compressor = find(idWord & 0xFFu);
    if (!compressor)
        return nullptr;
    if (idWord & 0x00FF0000u) {
        if (!(preFilter = find(idWord & 0x00FF0000u)))
            return nullptr;
    }

    uint8_t* current = const_cast<uint8_t*>(data);  // never written, never freed while not owned
    uint32_t currentSize = size;
    bool owned = false;
    // Null entries are skipped, but the compressor is present by now, so a successful result is a
    // new buffer and never the caller's `data`.
    TScFilter* const stages[3] = {cipher, compressor, preFilter};
    for (TScFilter* stage : stages) {
        if (!stage)
            continue;
        if (!runStage(stage, false, current, currentSize, owned)) {
            if (owned)
                delete[] current;
            return nullptr;
        }
        owned = true;
    }
    if (outSize)
        *outSize = currentSize;
    return current;
}

TScDataBlob* TScFilterRegistry::encodeBlob(const uint8_t* data, uint32_t size, uint32_t* idWord) const {
    if (!idWord)
        return nullptr;
    const uint32_t word = *idWord;
    TScFilter* preFilter = nullptr;
    TScFilter* compressor = nullptr;
    TScFilter* cipher = nullptr;
    if ((word & 0x00FF0000u) && !(preFilter = find(word & 0x00FF0000u)))
        return nullptr;
    // Encoding takes the 16-bit id exactly, without the low-byte fallback. From here on, a null
    // compressor means that TSC_FILTER_BEST was asked for.
    if ((word & 0xFFFFu) != TSC_FILTER_BEST && !(compressor = find(word & 0xFFFFu)))
        return nullptr;
    if ((word & 0xFF000000u) && !(cipher = find(word & 0xFF000000u)))
        return nullptr;

    TScDataBlob* blob = new (std::nothrow) TScDataBlob();
    if (!blob)
        return nullptr;
    uint8_t* current = const_cast<uint8_t*>(data);
    uint32_t currentSize = size;
    bool owned = false;
    // Captures by reference, so it frees whichever buffer is current at the moment of failure.
    auto fail = [&]() -> TScDataBlob* {
        if (owned)
            delete[] current;
        delete blob;
        return nullptr;
    };

    // A failing pre-filter ends the chain: its empty output would otherwise be compressed as data.
    if (preFilter) {
        if (!runStage(preFilter, true, current, currentSize, owned))
            return fail();
        owned = true;
    }

    if (!compressor) {
        // Every compressor over the whole input; the smallest output wins, the first met on ties.
        uint8_t* best = nullptr;
        uint32_t bestSize = 0xFFFFFFFFu;
        uint32_t bestId = 0;
        for (TScFilter* f = head; f; f = f->next) {
            // Ids from 0x10000 up lie in the pre-filter and cipher fields, so those filters do not
            // compete.
            if (f->id >= 0x10000u)
                continue;
            uint8_t* out = nullptr;
            uint32_t outSize = 0;
            f->encode(current, &out, currentSize, &outSize);
            if (out && outSize > 0 && outSize < bestSize) {
                delete[] best;
                best = out;
                bestSize = outSize;
                bestId = f->id;
            } else {
                delete[] out;
            }
        }
        if (!best)
            return fail();
        // The input is freed only after the loop, since each candidate reads the same buffer. Only
        // the low 16 bits of the word then change: 0x0300FFFF with compressor 1 chosen becomes
        // 0x03000001, which decode() can follow.
        if (owned)
            delete[] current;
        current = best;
        currentSize = bestSize;
        owned = true;
        *idWord = (*idWord & ~0xFFFFu) | bestId;
    } else {
        if (!runStage(compressor, true, current, currentSize, owned))
            return fail();
        owned = true;
    }

    if (cipher) {
        if (!runStage(cipher, true, current, currentSize, owned))
            return fail();
    }
    // A compressor has run by now, so `current` is a new[] buffer that the blob takes over.
    blob->data = current;
    blob->size = currentSize;
    return blob;
}

const char* TScFilterRegistry::getName(uint32_t id) const {
    if (id == TSC_FILTER_BEST)
        return "best";
    const TScFilter* f = find(id);
    return f ? f->name : "Unknown";
}

const char* TScFilterRegistry::getDescription(uint32_t id) const {
    if (id == TSC_FILTER_BEST)
        return "Finds the best compressor by testing them all";
    const TScFilter* f = find(id);
    return f ? f->description : "Unknown";
}

void TScFilterRegistry::enumerate(TScFilterCallback* callback) const {
    if (!callback)
        return;
    for (const TScFilter* f = head; f; f = f->next) callback->onFilter(f->id, f->description, f->name);
}

void TScFilterRegistry::setEnabled(uint32_t id, bool flag) {
    if (TScFilter* f = find(id))
        f->enabled = flag;
}

bool TScFilterRegistry::setKey(uint32_t id, const char* text) {
    TScFilter* f = find(id);
    return f && f->setKey(text);
}

TScNullCompressor* TScNullCompressor::create(TScFilterRegistry* registry) {
    if (!registry)
        return nullptr;
    TScNullCompressor* f = new (std::nothrow) TScNullCompressor();
    if (f)
        registry->registerFilter(f);
    return f;
}

void TScNullCompressor::encode(const uint8_t* input, uint8_t** output, uint32_t inputSize,
                               uint32_t* outputSize) {
    *output = nullptr;
    *outputSize = 0;
    // Empty input leaves size 0, which runStage() reads as failure, so a zero-length buffer does
    // not pass through this filter.
    if (inputSize == 0 || !input)
        return;
    uint8_t* out = new (std::nothrow) uint8_t[inputSize];
    if (!out)
        return;
    std::memcpy(out, input, inputSize);
    *output = out;
    *outputSize = inputSize;
}

void TScNullCompressor::decode(const uint8_t* input, uint8_t** output, uint32_t inputSize,
                               uint32_t* outputSize) {
    encode(input, output, inputSize, outputSize);
}
