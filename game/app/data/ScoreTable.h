#pragma once
// High scores: small top-N tables of (name, value), one per record key, and the key that also
// names a profile's personal records. Entry 0 is the best. A stored table carries a checksum so
// that an edited table is dropped when the save is read. ScoreTableSet holds every table of the
// save data and owns them.

#include <cstdint>

#include "engine/core/containers/TScHashTable.h"

class TScBoundedReader;

namespace save_format {
class Writer;
}

enum RecordKind : int32_t {
    RECORD_BEST_LAP = 0,      // ms, lower is better
    RECORD_RACE_TIME = 1,     // ms, lower is better
    RECORD_STUNT_POINTS = 2,  // best jump points, higher is better
    RECORD_HALL_OF_FAME = 3,  // championship points, higher is better
};

// Bits 16-31 the pack id, bits 8-9 the kind, bits 0-7 the track index + 1 (0 for stunt points).
uint32_t makeRecordKey(int32_t track, int32_t kind, uint16_t packId);

// Whether the first value is better than the second.
using ScoreComparator = bool (*)(uint32_t a, uint32_t b);
inline bool scoreLowerIsBetter(uint32_t a, uint32_t b) {
    return a < b;
}
inline bool scoreHigherIsBetter(uint32_t a, uint32_t b) {
    return a > b;
}

class ScoreTable {
public:
    // The tables the game makes hold 5; a stored count above this is a broken record.
    static constexpr uint32_t kMaxEntries = 16;
    // Mixed into every checksum, so that a table is not accepted merely because its sum fits.
    static constexpr uint32_t kChecksumKey = 0x5CB7E3A1u;

    enum LoadResult { LOAD_OK, LOAD_BAD_CHECKSUM, LOAD_BROKEN };

    // An empty table; null when out of memory.
    static ScoreTable* create();
    virtual ~ScoreTable();

    // `count` entries (at most kMaxEntries) of one name and one value; false when out of memory
    // (the table is then empty).
    bool fill(int32_t count, const char* name, uint32_t value);
    // Where the value would enter, or -1: it must beat the last entry, and ranks after equal ones.
    int32_t findRank(uint32_t value, ScoreComparator better) const;
    // Places the value and a copy of the name at findRank's position, the last entry dropping
    // out; the position, or -1 when the value does not enter (or out of memory).
    int32_t insert(uint32_t value, const char* name, ScoreComparator better);

    int32_t getCount() const { return static_cast<int32_t>(m_count); }
    const char* getName(int32_t i) const { return i >= 0 && i < getCount() ? m_names[i] : nullptr; }
    uint32_t getValue(int32_t i) const { return i >= 0 && i < getCount() ? m_values[i] : 0; }

    uint32_t checksum() const;
    void save(save_format::Writer& out) const;
    LoadResult load(TScBoundedReader& reader);

private:
    ScoreTable() = default;
    ScoreTable(const ScoreTable&) = delete;
    ScoreTable& operator=(const ScoreTable&) = delete;

    void clear();
    // Room for `count` entries, empty names; false when out of memory.
    bool allocate(uint32_t count);

    char** m_names = nullptr;
    uint32_t* m_values = nullptr;
    uint32_t m_count = 0;
};

class ScoreTableSet {
public:
    // Null when out of memory.
    static ScoreTableSet* create();
    virtual ~ScoreTableSet();

    // The table of the key, made with `count` entries of the defaults when absent; null when it
    // cannot be made.
    ScoreTable* getTable(uint32_t key, uint32_t defaultValue, int32_t count, const char* defaultName);
    ScoreTable* findTable(uint32_t key) const;
    bool hasTable(uint32_t key) const { return findTable(key) != nullptr; }
    // Stores the table (owned from now on), deleting one the key had; false (and the table
    // deleted) when out of memory.
    bool setTable(uint32_t key, ScoreTable* table);
    int32_t getCount() const { return m_tables.size(); }
    void clear();

    // u16 count, then per table its key and record, in bucket order.
    void save(save_format::Writer& out) const;
    // Reads such a list: tables with a good checksum are stored, others dropped. False when the
    // list breaks off; the tables read until then stay.
    bool load(TScBoundedReader& reader);

private:
    ScoreTableSet() = default;
    ScoreTableSet(const ScoreTableSet&) = delete;
    ScoreTableSet& operator=(const ScoreTableSet&) = delete;

    TScHashTable<uint32_t, ScoreTable*> m_tables;
};
