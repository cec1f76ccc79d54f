#pragma once
// Settings files: 8-bit text of key=value lines, read into a table of texts with typed queries.
// Lines lose leading and trailing blanks (spaces, tabs); an empty line, a line beginning with '#',
// a line without '=' and a line beginning with '=' are skipped. The key is the text before the
// first '=' without trailing blanks, the value the rest without leading blanks (it may hold
// further '=' and may be empty). Keys are case-sensitive; a repeated key replaces the value. A
// line ends with LF, a CR right before it belonging to the ending; the last line may lack one.
//
// Loading goes through the virtual parseLine, which calls the virtual set, so a subclass sees
// every key of a file. The caller owns the object and deletes it through the virtual destructor.

#include <cstdint>

#include "engine/core/containers/TScHashString.h"
#include "engine/core/containers/TScHashTable.h"

class TScFile;

class TScSettings {
public:
    TScSettings() = default;
    virtual ~TScSettings();

    // The stored value (owned by the settings), or null.
    virtual const char* getString(const char* key) const;
    // The value as an integer; 0 when absent or not an integer.
    virtual int32_t getInt(const char* key) const;
    // The value as a single-precision number; 0.0 when absent or malformed.
    virtual float getFloat(const char* key) const;
    // Stores a copy of the value under the key. Ignored until a file has been loaded into the
    // object (there is no table before), and for a null key or value.
    virtual void set(const char* key, const char* value);
    // Frees every value and the table.
    virtual void clear();
    // Reads and parses every line from the file's position to its end; true on success.
    virtual bool loadFromFile(TScFile* file);
    // Opens the name "rb" through TScFile::open with the default source; true on success.
    virtual bool load(const char* name);
    // Splits one trimmed line and calls set through the virtual slot.
    virtual void parseLine(const char* line);

    static TScSettings* create();
    // Null when the file cannot be loaded.
    static TScSettings* createFromFile(const char* name);
    static TScSettings* createFromStream(TScFile* file);
    // New text without leading and trailing spaces and tabs.
    static char* trim(const char* text);
    // New text of the next line without its line ending; null when out of memory.
    static char* readLine(TScFile* file);

protected:
    using Table = TScHashTable<TScHashString, char*>;
    Table* table = nullptr;  // null until the first load and after clear

private:
    TScSettings(const TScSettings&) = delete;
    TScSettings& operator=(const TScSettings&) = delete;
};
