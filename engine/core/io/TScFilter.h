#pragma once
// Filters: registered, reversible transforms of a byte buffer (compressors, pre-filters, ciphers),
// and the registry that applies the filters a 32-bit filter id word names.
//
// Filter id word: bits 0-15 compressor (0 "None", 1 "ZLIB"; 0xFFFF when encoding = try every
// compressor and keep the smallest; decoding falls back to the low 8 bits), bits 16-23
// pre-filter (the id is the word masked with 0xFF0000), bits 24-31 cipher (masked with
// 0xFF000000; 0x3000000 "StringXOR"). Zero in a pre-filter or cipher field means none.
//
// The engine context owns one TScFilterRegistry; the registry owns every filter registered in it.

#include <cstdint>

struct TScDataBlob;

constexpr uint32_t TSC_FILTER_BEST = 0xFFFF;

class TScFilter {
public:
    virtual ~TScFilter() = default;

    // *output receives a new[] buffer the caller frees; *outputSize 0 means failure (and then
    // *output is null).
    virtual void encode(const uint8_t* input, uint8_t** output, uint32_t inputSize, uint32_t* outputSize) = 0;
    virtual void decode(const uint8_t* input, uint8_t** output, uint32_t inputSize, uint32_t* outputSize) = 0;
    // Gives the filter a key text; false when the filter refuses it. The base takes no key.
    virtual bool setKey(const char* text);

    const char* getDescription() const { return description; }
    const char* getName() const { return name; }
    uint32_t getId() const { return id; }
    bool isEnabled() const { return enabled; }
    void setEnabled(bool flag) { enabled = flag; }

protected:
    TScFilter(uint32_t id, const char* name, const char* description)
        : description(description), name(name), id(id) {}

private:
    TScFilter(const TScFilter&) = delete;
    TScFilter& operator=(const TScFilter&) = delete;

    const char* description;
    const char* name;
    bool enabled = true;  // stored, consulted by nothing
    uint32_t id;
    TScFilter* next = nullptr;

    friend class TScFilterRegistry;
};

// Receives (id, description, name) for every registered filter, newest first.
class TScFilterCallback {
public:
    virtual ~TScFilterCallback() = default;
    virtual void onFilter(uint32_t id, const char* description, const char* name) = 0;
};

class TScFilterRegistry {
public:
    TScFilterRegistry() = default;
    // Deletes every registered filter.
    ~TScFilterRegistry();

    // Pushes the filter at the head; the registry owns it from now on.
    void registerFilter(TScFilter* filter);
    // The first filter whose id equals `id` exactly, or null.
    TScFilter* find(uint32_t id) const;
    // Runs cipher, compressor, pre-filter. New[] buffer with the decoded bytes and its size in
    // *outSize, or null (*outSize 0). The blob's own data is never freed.
    uint8_t* decodeBlob(const TScDataBlob* blob, uint32_t idWord, uint32_t* outSize) const;
    uint8_t* decode(const uint8_t* data, uint32_t size, uint32_t idWord, uint32_t* outSize) const;
    // Runs pre-filter, compressor, cipher. New blob (TScDataBlob::destroy), or null. A best-
    // compressor request is replaced in *idWord by the chosen compressor's id.
    TScDataBlob* encodeBlob(const uint8_t* data, uint32_t size, uint32_t* idWord) const;
    // "best" for 0xFFFF, the filter's name, or "Unknown".
    const char* getName(uint32_t id) const;
    const char* getDescription(uint32_t id) const;
    void enumerate(TScFilterCallback* callback) const;
    void setEnabled(uint32_t id, bool flag);
    // Calls setKey of the filter with exactly that id; false when there is none or it refuses.
    bool setKey(uint32_t id, const char* text);

private:
    TScFilterRegistry(const TScFilterRegistry&) = delete;
    TScFilterRegistry& operator=(const TScFilterRegistry&) = delete;

    TScFilter* head = nullptr;
};

// "None": a plain copy both ways.
class TScNullCompressor : public TScFilter {
public:
    // Allocates, constructs and registers; null when out of memory.
    static TScNullCompressor* create(TScFilterRegistry* registry);
    TScNullCompressor() : TScFilter(0, "None", "No compression") {}
    void encode(const uint8_t* input, uint8_t** output, uint32_t inputSize, uint32_t* outputSize) override;
    void decode(const uint8_t* input, uint8_t** output, uint32_t inputSize, uint32_t* outputSize) override;
};
