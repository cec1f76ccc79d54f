/*
 * Loads key=value text into a hash table and answers typed lookups from it. Loading runs
 * loadFromFile, readLine, trim, parseLine and then set, each step handing on a fresh heap copy
 * that its caller frees. The table is created by the first load, so set does nothing before one
 * and nothing again after clear. Values are heap strings held by the table, and a pointer from
 * getString lasts until its key is set again or the table is cleared.
 */
#include "engine/core/io/TScSettings.h"

#include <cstring>
#include <new>

#include "engine/core/io/TScFile.h"
#include "engine/core/text/TScString.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

char* copyRange(const char* begin, const char* end) {
    const size_t n = static_cast<size_t>(end - begin);
    char* out = new (std::nothrow) char[n + 1];
    if (!out)
        return nullptr;
    std::memcpy(out, begin, n);
    out[n] = '\0';
    return out;
}

}  // namespace

// During destruction the call resolves to this class's clear, so a subclass override does not run
// here.
TScSettings::~TScSettings() {
    clear();
}

TScSettings* TScSettings::create() {
    return new (std::nothrow) TScSettings();
}

TScSettings* TScSettings::createFromFile(const char* name) {
    TScSettings* s = create();
    if (s && !s->load(name)) {
        delete s;
        return nullptr;
    }
    return s;
}

TScSettings* TScSettings::createFromStream(TScFile* file) {
    TScSettings* s = create();
    if (s && !s->loadFromFile(file)) {
        delete s;
        return nullptr;
    }
    return s;
}

const char* TScSettings::getString(const char* key) const {
    if (!table || !key)
        return nullptr;
    return table->find(TScHashString(key)).value();
}

int32_t TScSettings::getInt(const char* key) const {
    const char* v = getString(key);
    return v ? tscParseInt(v) : 0;
}

float TScSettings::getFloat(const char* key) const {
    const char* v = getString(key);
    return v ? tscParseFloat(v) : 0.0f;
}

void TScSettings::set(const char* key, const char* value) {
    if (!table || !key || !value)
        return;
    const TScHashString k(key);
    if (k.getText() == nullptr)
        return;  // the key could not be copied
    // Copying before the old text is freed lets the value point at the text already stored under
    // this key.
    char* copy = tscStrdup(value);
    if (!copy)
        return;
    Table::Iterator it = table->find(k);
    if (!it.isEnd()) {
        // setValue hands back the previous text, which nothing else frees.
        delete[] it.setValue(copy);
        return;
    }
    table->insert(k, copy);
    // insert's outcome is checked by looking the key up again; a missing entry means the copy
    // still belongs to this call.
    if (table->find(k).isEnd())
        delete[] copy;  // out of memory: nothing was added
}

void TScSettings::clear() {
    if (!table)
        return;
    for (Table::Iterator it = table->begin(); !it.isEnd(); it.next()) delete[] it.value();
    delete table;
    table = nullptr;
}

bool TScSettings::loadFromFile(TScFile* file) {
    if (!file)
        return false;
    // An existing table is kept, so a second load merges into it, and a load that fails midway
    // leaves the keys read so far.
    if (!table && !(table = new (std::nothrow) Table()))
        return false;
    const int32_t start = file->tell();
    if (start < 0 || file->seek(0, 2) != 0)
        return false;
    const int32_t end = file->tell();
    if (file->seek(start, 0) != 0)
        return false;
    // Starting at the end of the stream runs no iterations but still succeeds, leaving a table
    // that set can use.
    for (int32_t pos = start; pos < end;) {
        char* line = readLine(file);
        char* trimmed = line ? trim(line) : nullptr;
        delete[] line;
        if (!trimmed)
            return false;
        parseLine(trimmed);
        delete[] trimmed;
        const int32_t now = file->tell();
        if (now <= pos)
            break;  // a stream that stopped moving
        pos = now;
    }
    return true;
}

bool TScSettings::load(const char* name) {
    TScFile* file = TScFile::open(name, "rb", TSC_FILE_SOURCE_DEFAULT);
    if (!file)
        return false;
    const bool ok = loadFromFile(file);
    file->close();
    return ok;
}

// Splits at the first '=': "a = b=c" gives key "a" and value "b=c".
void TScSettings::parseLine(const char* line) {
    if (!line || line[0] == '\0' || line[0] == '#' || line[0] == '=')
        return;
    const char* eq = std::strchr(line, '=');
    if (!eq)
        return;
    const char* keyEnd = eq;
    while (keyEnd > line && isBlank(keyEnd[-1])) --keyEnd;
    const char* value = eq + 1;
    while (isBlank(*value)) ++value;
    char* key = copyRange(line, keyEnd);
    if (!key)
        return;
    set(key, value);
    delete[] key;
}

char* TScSettings::trim(const char* text) {
    if (!text)
        return nullptr;
    const char* begin = text;
    while (isBlank(*begin)) ++begin;
    const char* end = begin + std::strlen(begin);
    while (end > begin && isBlank(end[-1])) --end;
    // Text of blanks alone leaves begin equal to end and yields an empty string, not null.
    return copyRange(begin, end);
}

char* TScSettings::readLine(TScFile* file) {
    if (!file)
        return nullptr;
    const int32_t start = file->tell();
    if (start < 0)
        return nullptr;
    // The first pass only counts bytes, newline included, so the buffer can be sized exactly
    // before seeking back to read. "a=1" with CR LF counts 5 and is cut to 3.
    uint32_t count = 0;
    for (int32_t c; (c = file->getChar()) >= 0;) {
        ++count;
        if (c == '\n')
            break;
    }
    if (file->seek(start, 0) != 0)
        return nullptr;
    char* line = new (std::nothrow) char[count + 1];
    if (!line)
        return nullptr;
    if (count > 0 && file->read(line, count, 1) != 1) {
        delete[] line;
        return nullptr;
    }
    line[count] = '\0';
    if (count > 0 && line[count - 1] == '\n') {
        line[--count] = '\0';
        if (count > 0 && line[count - 1] == '\r')
            line[--count] = '\0';
    }
    return line;
}
