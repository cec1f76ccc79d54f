/*
 * Lookups walk the array of databases from its last element to index 1, and the first usable
 * answer ends the walk. Index 0 is handled apart: whatever it answers is passed on as it is, a
 * miss included, so a caller sees the bottom's own way of saying "not found". Plain keys go
 * through getString, on which getInt and getFloat build; typed resources share the firstFromTop
 * template. The checked text methods run those lookups first, then let checkedFormat decide
 * whether the text, its key or null is handed out.
 */
#include "game/app/data/ResourceStack.h"

#include <cstring>
#include <new>

#include "engine/core/text/TScPrintf.h"
#include "engine/core/text/TScString.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ContentRegistry.h"

// Construction and init are separate steps, so that a failed init can be reported: the stack is
// deleted and the caller gets null, not a half-built object.
ResourceStack* ResourceStack::create() {
    ResourceStack* stack = new (std::nothrow) ResourceStack();
    if (stack && !stack->init()) {
        delete stack;
        return nullptr;
    }
    return stack;
}

// The array keeps the pointers themselves as elements and get returns the address of an element,
// hence the pointer to pointer. An index out of range gives null, which findHolder relies on for
// an empty stack.
GameResourceDatabase* ResourceStack::getAt(int32_t index) const {
    if (index < 0 || index >= m_databases.size())
        return nullptr;
    return *static_cast<GameResourceDatabase* const*>(m_databases.get(index));
}

bool ResourceStack::push(GameResourceDatabase* database) {
    const int32_t before = m_databases.size();
    // Success is judged by the size that add returns: it exceeds the former size only when the
    // element went in.
    return m_databases.add(&database) > before;
}

void ResourceStack::remove(const GameResourceDatabase* database) {
    // The search starts at the top so that a database standing twice loses its upper place: with
    // A, B, A from the bottom, removing A leaves A, B.
    for (int32_t i = m_databases.size() - 1; i >= 0; --i) {
        if (getAt(i) == database) {
            m_databases.remove(i);
            return;
        }
    }
}

GameResourceDatabase* ResourceStack::pop() {
    const int32_t count = m_databases.size();
    if (count == 0)
        return nullptr;
    // The pointer is copied out before its element is removed.
    GameResourceDatabase* top = getAt(count - 1);
    m_databases.remove(count - 1);
    return top;
}

GameResourceDatabase* ResourceStack::findHolder(const char* key) const {
    for (int32_t i = m_databases.size() - 1; i > 0; --i) {
        GameResourceDatabase* database = getAt(i);
        if (database->getString(key))
            return database;
    }
    // The bottom is returned without being asked, so a result here does not prove that the key
    // exists.
    return getAt(0);
}

const char* ResourceStack::getString(const char* key) const {
    // One pass: the holder's value is the first one found from the top.
    const int32_t count = m_databases.size();
    for (int32_t i = count - 1; i > 0; --i) {
        if (const char* value = getAt(i)->getString(key))
            return value;
    }
    // The count is tested because getAt(0) is null on an empty stack and must not be called
    // through.
    return count > 0 ? getAt(0)->getString(key) : nullptr;
}

int32_t ResourceStack::getInt(const char* key) const {
    const char* value = getString(key);
    // A missing key reads as 0, which a caller cannot tell from a stored 0; getString tells the
    // two apart.
    return value ? tscParseInt(value) : 0;
}

float ResourceStack::getFloat(const char* key) const {
    const char* value = getString(key);
    return value ? tscParseFloat(value) : 0.0f;
}

// The ask callable queries one database and found judges its result. Output arguments captured by
// ask are handed to each database in turn, so they end up as the last one asked left them. The
// none value is returned only for an empty stack; the bottom's result bypasses found.
template <typename Result, typename Ask, typename Found>
Result ResourceStack::firstFromTop(Ask ask, Found found, Result none) const {
    const int32_t count = m_databases.size();
    if (count == 0)
        return none;
    for (int32_t i = count - 1; i > 0; --i) {
        Result result = ask(getAt(i));
        if (found(result))
            return result;
    }
    return ask(getAt(0));
}

namespace {
template <typename T>
bool notNull(T* value) {
    return value != nullptr;
}
}  // namespace

TSc2DImage* ResourceStack::getImage(const char* name, uint32_t flags) {
    return firstFromTop<TSc2DImage*>([&](GameResourceDatabase* d) { return d->getImage(name, flags); },
                                     notNull<TSc2DImage>, nullptr);
}

TScFontPrinter* ResourceStack::getPrinter(const char* name) {
    return firstFromTop<TScFontPrinter*>([&](GameResourceDatabase* d) { return d->getPrinter(name); },
                                         notNull<TScFontPrinter>, nullptr);
}

TScSoundResource* ResourceStack::getSound(const char* name) {
    return firstFromTop<TScSoundResource*>([&](GameResourceDatabase* d) { return d->getSound(name); },
                                           notNull<TScSoundResource>, nullptr);
}

TScMusicResource* ResourceStack::getMusic(const char* name) {
    return firstFromTop<TScMusicResource*>([&](GameResourceDatabase* d) { return d->getMusic(name); },
                                           notNull<TScMusicResource>, nullptr);
}

bool ResourceStack::getRectangle(TScRectangle& out, const char* key) {
    // The returned flag is itself the test, because the rectangle travels through out.
    return firstFromTop<bool>([&](GameResourceDatabase* d) { return d->getRectangle(out, key); },
                              [](bool found) { return found; }, false);
}

const char* ResourceStack::getText(const char* name, TScFontPrinter** printer) {
    return firstFromTop<const char*>([&](GameResourceDatabase* d) { return d->getText(name, printer); },
                                     notNull<const char>, nullptr);
}

const char* ResourceStack::getFormatted(const char* name, int32_t* number) {
    return firstFromTop<const char*>([&](GameResourceDatabase* d) { return d->getFormatted(name, number); },
                                     notNull<const char>, nullptr);
}

// A typed setting's value has its text key after the first comma, so a value "a,b" yields "b". The
// result points into the value that getString returned, not into the temporary key, and is
// therefore not to be freed. A value without a comma gives null.
const char* ResourceStack::typedTextKey(char type, const char* name) const {
    char* key = makeTypedKey(type, name);
    const char* value = key ? getString(key) : nullptr;
    delete[] key;
    const char* comma = value ? std::strchr(value, ',') : nullptr;
    return comma ? comma + 1 : nullptr;
}

namespace {

// The text when it reads exactly `expected`; else the text key when that reads nothing; else null.
const char* checkedFormat(const char* text, const char* textKey, const char* expected, const char* name) {
    // A null text passes straight through without a trace line, since a missing text is no format
    // mismatch.
    if (!text || tscCheckFormat(text, expected))
        return text;
    gameTrace("Text %s does not read the values %s; its key is shown instead", name,
              expected ? expected : "");
    // The key will be used as a printf format too, so it is accepted only if it reads no argument;
    // otherwise a percent sign in it could make printf fetch values that were not passed.
    return textKey && tscCheckFormat(textKey, nullptr) ? textKey : nullptr;
}

}  // namespace

const char* ResourceStack::getCheckedText(const char* name, const char* expected, TScFontPrinter** printer) {
    const char* text = getText(name, printer);
    // Whatever getText stored in printer stays there when the check replaces the text by its key.
    return checkedFormat(text, text ? typedTextKey('t', name) : nullptr, expected, name);
}

const char* ResourceStack::getCheckedFormatted(const char* name, const char* expected, int32_t* number) {
    int32_t value = 0;
    const char* text = getFormatted(name, &value);
    const char* checked = checkedFormat(text, text ? typedTextKey('f', name) : nullptr, expected, name);
    // The pointers are compared, not the characters: equality means that the text itself passed. A
    // substituted key gets 0, because the number belongs to the rejected text.
    if (number)
        *number = checked == text ? value : 0;
    return checked;
}

const char* ResourceStack::getCheckedLocalised(const char* textKey, const char* expected) const {
    if (!textKey)
        return nullptr;
    const GameResourceDatabase* bottom = getAt(0);
    const ContentRegistry* texts = bottom ? bottom->getTextSource() : nullptr;
    const char* text = texts ? texts->getText(textKey) : nullptr;
    // A key without a translation takes the place of the text. If values are expected and the key
    // reads none, it fails the first test, is traced, and is then returned by the second.
    return checkedFormat(text ? text : textKey, textKey, expected, textKey);
}
