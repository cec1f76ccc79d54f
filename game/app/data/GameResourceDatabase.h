#pragma once
// The game's settings file: an engine resource database (created with lazy loading, so images and
// printers are built on first use) with two typed text settings of its own:
//   t:NAME = printer, text key    a localised text and the printer that shows it
//   f:NAME = number, text key     a localised text and a number (engine integer syntax)
// The printer name and the number are the part before the first comma, trimmed; the text key is
// everything after it, unchanged. Texts are localised through the content registry named by
// setTextSource; without one, or when no string table has the key, the text key itself is the
// text, so a missing translation shows its key. The creator owns the database.

#include <cstdint>

#include "engine/core/io/TScResourceDatabase.h"

class ContentRegistry;

class GameResourceDatabase : public TScResourceDatabase {
public:
    // An empty database; null when out of memory.
    static GameResourceDatabase* create();
    // The settings file `fileName` (default file source); null when it does not load.
    static GameResourceDatabase* createFromFile(const char* fileName);

    // The text of "t:<name>" and, when `printer` is not null, its printer (null when it has
    // none); null when the key is absent or has no comma.
    virtual const char* getText(const char* name, TScFontPrinter** printer);
    // The text of "f:<name>" and, when `number` is not null, its number; null as for getText.
    virtual const char* getFormatted(const char* name, int32_t* number);
    // Drops the loaded image of that name, if any, so the next getImage builds it anew.
    void releaseImage(const char* name);

    // Where texts are localised; not owned, null for none.
    void setTextSource(const ContentRegistry* registry) { m_texts = registry; }
    const ContentRegistry* getTextSource() const { return m_texts; }

protected:
    GameResourceDatabase() = default;

    // The localised text of a text key, or the key itself.
    const char* localise(const char* textKey) const;

private:
    // The value of the typed key "<type>:<name>" split at its first comma: the text key after it,
    // and the trimmed part before it as new text in *head (when head is not null). Null when
    // the key is absent or has no comma.
    const char* splitTyped(char type, const char* name, char** head) const;

    const ContentRegistry* m_texts = nullptr;
};
