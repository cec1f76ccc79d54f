/*
 * Adds localised text entries to the engine's resource database. getText and getFormatted both use
 * splitTyped to cut an entry at its first comma, then localise to turn the text key into the shown
 * text. The part before the comma is a separate copy that those callers free, while the text key
 * points into the stored value.
 */
#include "game/app/data/GameResourceDatabase.h"

#include <cstring>
#include <new>

#include "engine/core/text/TScString.h"
#include "game/app/data/ContentRegistry.h"

GameResourceDatabase* GameResourceDatabase::create() {
    GameResourceDatabase* db = new (std::nothrow) GameResourceDatabase();
    if (!db)
        return nullptr;
    if (!db->init()) {
        delete db;
        return nullptr;
    }
    db->setLazyLoading(true);
    return db;
}

GameResourceDatabase* GameResourceDatabase::createFromFile(const char* fileName) {
    GameResourceDatabase* db = create();
    // The qualified name calls the engine's loader directly, without virtual dispatch.
    if (db && !db->TScResourceDatabase::load(fileName)) {
        delete db;
        return nullptr;
    }
    return db;
}

const char* GameResourceDatabase::splitTyped(char type, const char* name, char** head) const {
    char* key = makeTypedKey(type, name);
    const char* value = key ? getString(key) : nullptr;
    delete[] key;
    const char* comma = value ? std::strchr(value, ',') : nullptr;
    if (!comma)
        return nullptr;
    if (head) {
        // For "big , menu.start" the length is 4, *head becomes "big" and the returned key is "
        // menu.start", leading space included.
        const size_t length = static_cast<size_t>(comma - value);
        char* before = new (std::nothrow) char[length + 1];
        // When memory runs out *head is left untouched, which is why the callers start it at null.
        if (before) {
            std::memcpy(before, value, length);
            before[length] = '\0';
            *head = TScSettings::trim(before);
        }
        delete[] before;
    }
    return comma + 1;
}

const char* GameResourceDatabase::localise(const char* textKey) const {
    const char* text = m_texts ? m_texts->getText(textKey) : nullptr;
    return text ? text : textKey;
}

const char* GameResourceDatabase::getText(const char* name, TScFontPrinter** printer) {
    char* printerName = nullptr;
    const char* textKey = splitTyped('t', name, printer ? &printerName : nullptr);
    // Written whenever it is asked for, so a missing entry gives the caller null and not an old
    // printer.
    if (printer)
        *printer = textKey && printerName ? getPrinter(printerName) : nullptr;
    delete[] printerName;
    return textKey ? localise(textKey) : nullptr;
}

const char* GameResourceDatabase::getFormatted(const char* name, int32_t* number) {
    char* numberText = nullptr;
    const char* textKey = splitTyped('f', name, number ? &numberText : nullptr);
    // Unlike the printer in getText, the number keeps its old value when the entry is missing.
    if (textKey && number)
        *number = tscParseInt(numberText);
    delete[] numberText;
    return textKey ? localise(textKey) : nullptr;
}

void GameResourceDatabase::releaseImage(const char* name) {
    const char* descriptor = descriptorOf('i', name);
    if (!descriptor || !images)
        return;
    auto it = images->find(descriptor);
    TSc2DImage* image = it.isEnd() ? nullptr : it.value();
    if (!image)
        return;
    // The entry stays in the map with a null value, set before the image is destroyed, so the map
    // does not point at a dead image. A repeated release stops at the null check above.
    it.setValue(nullptr);
    if (builder)
        builder->destroyImage(image);
}
