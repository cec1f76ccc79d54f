#pragma once
// The game's settings stack: every settings, image, printer, sound, music and text lookup of the
// game asks it, and it asks the databases pushed on it from the most recent one down to the
// bottom (the game settings). A plain key comes from the topmost database that has it (else the
// bottom answers); a typed resource comes from the topmost database that defines it as that
// type, independently of plain keys (else the bottom answers). Its own tables stay empty. It does
// not own the databases; whoever pushes one removes it before deleting it.

#include <cstdint>

#include "engine/core/containers/TScDynamicArray.h"
#include "game/app/data/GameResourceDatabase.h"

class ResourceStack : public GameResourceDatabase {
public:
    // An empty stack; null when out of memory.
    static ResourceStack* create();
    ~ResourceStack() override = default;

    // Appends the database as the new top (a database may stand twice). False when out of memory.
    bool push(GameResourceDatabase* database);
    // Removes the topmost place of that database; nothing when absent.
    void remove(const GameResourceDatabase* database);
    // Removes and returns the top; null when empty.
    GameResourceDatabase* pop();
    // The topmost database whose getString has the key, else the bottom one; null when empty.
    GameResourceDatabase* findHolder(const char* key) const;
    int32_t getCount() const { return m_databases.size(); }
    GameResourceDatabase* getAt(int32_t index) const;

    // The holder's value, parsed as the settings parse it.
    const char* getString(const char* key) const override;
    int32_t getInt(const char* key) const override;
    float getFloat(const char* key) const override;
    // The stack holds no settings of its own.
    void set(const char*, const char*) override {}
    bool loadFromFile(TScFile*) override { return false; }
    bool load(const char*) override { return false; }

    TSc2DImage* getImage(const char* name, uint32_t flags) override;
    TScFontPrinter* getPrinter(const char* name) override;
    TScSoundResource* getSound(const char* name) override;
    TScMusicResource* getMusic(const char* name) override;
    bool getRectangle(TScRectangle& out, const char* key) override;
    const char* getText(const char* name, TScFontPrinter** printer) override;
    const char* getFormatted(const char* name, int32_t* number) override;

    // For texts that callers use as printf formats: the text of "t:<name>" (or "f:<name>" and its
    // number) only when the conversions it reads are exactly `expected` (see tscCheckFormat);
    // otherwise, with one trace line, its text key when that reads no argument, else null, and
    // the number 0.
    const char* getCheckedText(const char* name, const char* expected, TScFontPrinter** printer);
    const char* getCheckedFormatted(const char* name, const char* expected, int32_t* number);
    // The same check for the localised text of a plain text key (the key itself when no string
    // table has it), through the text source of the bottom database.
    const char* getCheckedLocalised(const char* textKey, const char* expected) const;

private:
    ResourceStack() : m_databases(sizeof(GameResourceDatabase*)) {}

    // Asks the databases from the top down to the second and returns the first result that
    // `found` accepts; else the bottom's result.
    template <typename Result, typename Ask, typename Found>
    Result firstFromTop(Ask ask, Found found, Result none) const;
    // The text key of "<type>:<name>" in the topmost database that has one, for trace lines.
    const char* typedTextKey(char type, const char* name) const;

    TScDynamicArray m_databases;  // GameResourceDatabase*, bottom first
};
