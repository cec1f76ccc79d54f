/*
 * Each table keeps two parallel arrays, names and values, sorted best first by the comparator its
 * callers pass. Its size is fixed by fill or load; insert only shifts entries within it. Saving
 * writes the entries followed by a checksum, and loading recomputes that sum while it reads.
 * ScoreTableSet makes missing tables on demand and uses the load result to decide whether a table
 * is kept, skipped or ends the whole read.
 */
#include "game/app/data/ScoreTable.h"

#include <new>

#include "engine/core/io/TScBoundedReader.h"
#include "engine/core/text/TScString.h"
#include "game/app/GameTrace.h"
#include "game/app/data/OwnedValues.h"
#include "game/app/data/SaveFormat.h"

namespace {

constexpr uint8_t kRecordVersion = 1;
// The least a stored entry takes: an empty name (its zero unit) and the value.
constexpr uint32_t kMinEntryBytes = 2 + 4;

// Adds characters as signed bytes exactly as readName does; the two must stay alike, or saved
// tables would fail their checksum on loading.
uint32_t nameSum(const char* name) {
    uint32_t sum = 0;
    for (const char* p = name; p && *p; ++p)
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
    return sum;
}

}  // namespace

// Track 4, kind 1 and pack 2 give 0x00020105. The added 1 lets track -1 map to 0. Stunt points
// ignore the track, so a pack has a single such key.
uint32_t makeRecordKey(int32_t track, int32_t kind, uint16_t packId) {
    const uint32_t trackBits = kind == RECORD_STUNT_POINTS ? 0 : static_cast<uint32_t>(track + 1) & 0xFF;
    return (static_cast<uint32_t>(packId) << 16) | ((static_cast<uint32_t>(kind) & 3) << 8) | trackBits;
}

ScoreTable* ScoreTable::create() {
    return new (std::nothrow) ScoreTable();
}

ScoreTable::~ScoreTable() {
    clear();
}

// Resets the fields as well, so it can run again on an empty table. Names may still be null after
// a load that broke off, which delete[] accepts.
void ScoreTable::clear() {
    for (uint32_t i = 0; i < m_count; ++i) delete[] m_names[i];
    delete[] m_names;
    delete[] m_values;
    m_names = nullptr;
    m_values = nullptr;
    m_count = 0;
}

bool ScoreTable::allocate(uint32_t count) {
    clear();
    if (count == 0)
        return true;
    // The trailing parentheses zero both arrays; clear depends on this when only some of the names
    // have been set.
    m_names = new (std::nothrow) char*[count]();
    m_values = new (std::nothrow) uint32_t[count]();
    if (!m_names || !m_values) {
        delete[] m_names;
        delete[] m_values;
        m_names = nullptr;
        m_values = nullptr;
        return false;
    }
    // The count is set only once both arrays exist, because the other methods index them up to it.
    m_count = count;
    return true;
}

bool ScoreTable::fill(int32_t count, const char* name, uint32_t value) {
    // A count of -3 becomes 0 and 20 becomes 16. A table of 0 entries is valid, but no value can
    // enter it.
    const uint32_t n = count < 0 ? 0 : count > static_cast<int32_t>(kMaxEntries) ? kMaxEntries : count;
    if (!allocate(n))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        m_names[i] = tscStrdup(name ? name : "");
        m_values[i] = value;
        if (!m_names[i]) {
            clear();
            return false;
        }
    }
    return true;
}

// Needs entries sorted by the same comparator. With 900, 700, 700, 500 and higher better, 700 gets
// rank 3, behind its equals, while 500 only ties the last entry and gets -1.
int32_t ScoreTable::findRank(uint32_t value, ScoreComparator better) const {
    if (m_count == 0)
        return -1;
    const uint32_t last = m_values[m_count - 1];
    if (better(last, value) || value == last)
        return -1;
    for (uint32_t i = 0; i < m_count; ++i) {
        if (better(value, m_values[i]))
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t ScoreTable::insert(uint32_t value, const char* name, ScoreComparator better) {
    const int32_t rank = findRank(value, better);
    if (rank < 0)
        return -1;
    // The name is copied before anything moves, so running out of memory leaves the table
    // unchanged.
    char* copy = tscStrdup(name ? name : "");
    if (!copy)
        return -1;
    // The last name is freed first, since the shift overwrites its pointer. The others move down
    // by pointer, from the end towards the rank, so that no entry is overwritten before it is
    // copied.
    delete[] m_names[m_count - 1];
    for (int32_t i = static_cast<int32_t>(m_count) - 1; i > rank; --i) {
        m_names[i] = m_names[i - 1];
        m_values[i] = m_values[i - 1];
    }
    m_names[rank] = copy;
    m_values[rank] = value;
    return rank;
}

uint32_t ScoreTable::checksum() const {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < m_count; ++i) sum += nameSum(m_names[i]) + m_values[i];
    return sum ^ kChecksumKey;
}

void ScoreTable::save(save_format::Writer& out) const {
    out.u8(kRecordVersion);
    out.u32(m_count);
    for (uint32_t i = 0; i < m_count; ++i) {
        out.name(m_names[i]);
        out.u32(m_values[i]);
    }
    out.u32(checksum());
}

// LOAD_BAD_CHECKSUM is returned only after the whole record has been read, so the reader then
// stands at the next one. After LOAD_BROKEN its position means nothing and the table may be partly
// filled; the destructor copes with that.
ScoreTable::LoadResult ScoreTable::load(TScBoundedReader& reader) {
    uint8_t version = 0;
    uint32_t count = 0;
    // A count from the file sizes the arrays: it must fit the cap and the bytes left.
    if (!reader.readUInt8(&version) || !reader.readUInt32(&count) || count > kMaxEntries ||
        !reader.canHold(count, kMinEntryBytes) || !allocate(count))
        return LOAD_BROKEN;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        char name[save_format::kMaxNameLength + 1];
        uint32_t characters = 0;
        if (!save_format::readName(reader, name, sizeof name, &characters) ||
            !reader.readUInt32(&m_values[i]))
            return LOAD_BROKEN;
        m_names[i] = tscStrdup(name);
        if (!m_names[i])
            return LOAD_BROKEN;
        // The sum covers every character stored, also those of a name kept shorter.
        sum += characters + m_values[i];
    }
    uint32_t stored = 0;
    if (!reader.readUInt32(&stored))
        return LOAD_BROKEN;
    // The running sum is used instead of checksum(), which would see only the shortened names.
    return stored == (sum ^ kChecksumKey) ? LOAD_OK : LOAD_BAD_CHECKSUM;
}

ScoreTableSet* ScoreTableSet::create() {
    return new (std::nothrow) ScoreTableSet();
}

ScoreTableSet::~ScoreTableSet() {
    clear();
}

void ScoreTableSet::clear() {
    deleteOwned(m_tables);
}

// Callers take null to mean that the key has no table.
ScoreTable* ScoreTableSet::findTable(uint32_t key) const {
    return m_tables.find(key).value();
}

bool ScoreTableSet::setTable(uint32_t key, ScoreTable* table) {
    return storeOwned(m_tables, key, table);
}

ScoreTable* ScoreTableSet::getTable(uint32_t key, uint32_t defaultValue, int32_t count,
                                    const char* defaultName) {
    if (ScoreTable* table = findTable(key))
        return table;
    ScoreTable* table = ScoreTable::create();
    if (!table)
        return nullptr;
    if (!table->fill(count, defaultName, defaultValue)) {
        delete table;
        return nullptr;
    }
    // When storing fails, setTable has already deleted the table, so it must not be deleted again
    // here.
    return setTable(key, table) ? table : nullptr;
}

void ScoreTableSet::save(save_format::Writer& out) const {
    out.u16(static_cast<uint16_t>(m_tables.size()));
    for (auto it = m_tables.begin(); !it.isEnd(); it.next()) {
        out.u32(it.key());
        it.value()->save(out);
    }
}

// Does not clear the set first: loaded tables join those present, and one with an existing key
// replaces its table.
bool ScoreTableSet::load(TScBoundedReader& reader) {
    uint16_t count = 0;
    if (!reader.readUInt16(&count))
        return false;
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t key = 0;
        if (!reader.readUInt32(&key))
            return false;
        ScoreTable* table = ScoreTable::create();
        const ScoreTable::LoadResult result = table ? table->load(reader) : ScoreTable::LOAD_BROKEN;
        if (result == ScoreTable::LOAD_OK) {
            if (!setTable(key, table))
                return false;
            continue;
        }
        // The table was not handed to the set, so it is deleted here; it is null if it could not
        // be created.
        delete table;
        // Records carry no length, so after a broken one the start of the next cannot be found. A
        // bad checksum costs only its own table.
        if (result == ScoreTable::LOAD_BROKEN)
            return false;
        gameTrace("Score table %08x fails its checksum and is dropped", key);
    }
    return true;
}
