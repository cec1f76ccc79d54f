/*
 * Resolves typed names such as "image:logo" in two steps: the settings map the name to a
 * descriptor text, and one table per type maps the descriptor to an object. set() feeds both, and
 * the getters walk the same path through descriptorOf(). Names with equal descriptors therefore
 * share one object. Sound and music records are filled from the text at once, while images and
 * printers come from the builder, at set() or, when `lazy` is on or the first try failed, in the
 * getter. The tables exist only after init(), which create() and its variants run.
 */
#include "engine/core/io/TScResourceDatabase.h"

#include <cstring>
#include <new>

#include "engine/core/io/TScFileSystem.h"
#include "engine/core/math/TScFixed.h"
#include "engine/core/text/TScString.h"
#include "engine/core/text/TScTokenizer.h"

namespace {

// Borrowed: nothing here deletes it. A database copies the pointer when constructed, so the
// builder must outlive it, as freeTables() calls it from the destructor.
TScResourceBuilder* g_defaultBuilder = nullptr;

// The short letter of a key type, or 0 for an unknown type.
char typeLetter(const char* type) {
    // Both spellings are accepted, so "image:logo" and "i:logo" name the same resource and end up
    // under the same typed key.
    static const char* const kTypes[][2] = {{"image", "i"}, {"printer", "p"}, {"sound", "s"}, {"music", "m"}};
    for (const auto& t : kTypes) {
        if (tscStrcmp(type, t[0]) == 0 || tscStrcmp(type, t[1]) == 0)
            return t[1][0];
    }
    return 0;
}

// A field counts as given unless it is missing or reads as the integer -1.
bool given(const TScTokenizer& fields, int32_t index) {
    const char* text = fields.getToken(index);
    if (!text)
        return false;
    bool ok = false;
    // The comparison has to come before `ok` is read, because the parse sets it. Text that does
    // not parse as an integer counts as given, even if the parser hands back -1.
    return !(tscParseInt(text, &ok) == -1 && ok);
}

int32_t intField(const TScTokenizer& fields, int32_t index) {
    const char* text = fields.getToken(index);
    return text ? tscParseInt(text) : 0;
}

float floatField(const TScTokenizer& fields, int32_t index) {
    const char* text = fields.getToken(index);
    return text ? tscParseFloat(text) : 0.0f;
}

// Decimal text as 16.16, truncated.
int32_t fixedField(const TScTokenizer& fields, int32_t index) {
    // For example, "0.5" gives 0.5 * 65536 = 32768.
    return TScFixed(floatField(fields, index)).raw();
}

template <typename T, typename Destroy>
void destroyAll(TScHashTable<TScHashString, T*>* table, Destroy destroy) {
    if (!table)
        return;
    for (auto it = table->begin(); !it.isEnd(); it.next()) {
        // A null value marks a descriptor that was registered but has no built object.
        if (T* value = it.value())
            destroy(value);
    }
    delete table;
}

}  // namespace

TScResourceDatabase::TScResourceDatabase() : builder(g_defaultBuilder) {}

TScResourceDatabase::~TScResourceDatabase() {
    freeTables();
    clear();
}

void TScResourceDatabase::freeTables() {
    TScResourceBuilder* b = builder;
    destroyAll(images, [b](TSc2DImage* image) {
        if (b)
            b->destroyImage(image);
    });
    destroyAll(printers, [b](TScFontPrinter* printer) {
        if (b)
            b->destroyPrinter(printer);
    });
    destroyAll(sounds, [](TScSoundResource* sound) { delete sound; });
    destroyAll(music, [](TScMusicResource* record) { delete record; });
    // The pointers are reset because this runs twice when init() fails: once there and again from
    // the destructor.
    images = nullptr;
    printers = nullptr;
    sounds = nullptr;
    music = nullptr;
}

void TScResourceDatabase::setDefaultBuilder(TScResourceBuilder* b) {
    g_defaultBuilder = b;
}

TScResourceBuilder* TScResourceDatabase::getDefaultBuilder() {
    return g_defaultBuilder;
}

bool TScResourceDatabase::init() {
    images = new (std::nothrow) ResourceTable<TSc2DImage>();
    printers = new (std::nothrow) ResourceTable<TScFontPrinter>();
    sounds = new (std::nothrow) ResourceTable<TScSoundResource>();
    music = new (std::nothrow) ResourceTable<TScMusicResource>();
    if (images && printers && sounds && music)
        return true;
    freeTables();
    return false;
}

TScResourceDatabase* TScResourceDatabase::create() {
    TScResourceDatabase* db = new (std::nothrow) TScResourceDatabase();
    if (db && !db->init()) {
        delete db;
        return nullptr;
    }
    return db;
}

TScResourceDatabase* TScResourceDatabase::createFromFile(const char* name) {
    TScResourceDatabase* db = create();
    if (db && !db->load(name)) {
        delete db;
        return nullptr;
    }
    return db;
}

TScResourceDatabase* TScResourceDatabase::createFromStream(TScFile* file) {
    TScResourceDatabase* db = create();
    if (db && !db->loadFromFile(file)) {
        delete db;
        return nullptr;
    }
    return db;
}

char* TScResourceDatabase::makeTypedKey(char type, const char* name) {
    const size_t length = name ? std::strlen(name) : 0;
    // Three extra bytes hold the letter, the colon and the terminator: "logo" becomes "i:logo" in
    // 4 + 3 = 7 bytes.
    char* key = new (std::nothrow) char[length + 3];
    if (!key)
        return nullptr;
    key[0] = type;
    key[1] = ':';
    if (length)
        std::memcpy(key + 2, name, length);
    key[length + 2] = '\0';
    return key;
}

void TScResourceDatabase::set(const char* key, const char* value) {
    if (!key || !*key)
        return;
    TScTokenizer parts;
    parts.tokenize(key, ":");
    const char letter = parts.getCount() >= 2 ? typeLetter(parts.getToken(0)) : 0;
    // Without a colon, a known type or a value, the pair is passed on as a plain setting under the
    // key as written.
    if (!letter || !value) {
        TScSettings::set(key, value);
        return;
    }
    switch (letter) {
        case 'i':
            registerImage(value);
            break;
        case 'p':
            registerPrinter(value);
            break;
        case 's':
            registerSound(value);
            break;
        // Only 'm' can get here, since typeLetter() knows four letters and 0 has been handled
        // above.
        default:
            registerMusic(value);
            break;
    }
    // The short form is the one descriptorOf() asks for, so "sound:hit" is stored as "s:hit".
    char* typed = makeTypedKey(letter, parts.getToken(1));
    if (typed)
        TScSettings::set(typed, value);
    delete[] typed;
}

void TScResourceDatabase::registerImage(const char* descriptor) {
    if (!images || !images->find(descriptor).isEnd())
        return;
    // The null placeholder goes in first and is looked up again, so an image is built only once a
    // slot exists to own it. If building fails, getImage() finds null and tries again.
    images->insert(descriptor, nullptr);
    if (!lazy && !images->find(descriptor).isEnd()) {
        images->insert(descriptor, loadImage(descriptor, kImageFlagsOnSet));
    }
}

void TScResourceDatabase::registerPrinter(const char* descriptor) {
    if (!printers || !printers->find(descriptor).isEnd())
        return;
    printers->insert(descriptor, nullptr);
    if (!lazy && !printers->find(descriptor).isEnd())
        printers->insert(descriptor, loadPrinter(descriptor));
}

void TScResourceDatabase::registerSound(const char* descriptor) {
    if (!sounds || !sounds->find(descriptor).isEnd())
        return;
    TScSoundResource* sound = new (std::nothrow) TScSoundResource();
    if (!sound)
        return;
    TScTokenizer fields;
    fields.tokenize(descriptor, ",");
    // A descriptor of one field is the file name as written.
    sound->fileName = fields.getCount() <= 1 ? tscStrdup(descriptor) : fields.copyToken(0);
    // A field of -1 is a way to skip it: "hit.wav,-1,0.5" leaves the frequency absent, sets the
    // volume to 32768 and `present` to HAS_VOLUME alone.
    if (given(fields, 1)) {
        sound->frequency = floatField(fields, 1);
        sound->present |= TScSoundResource::HAS_FREQUENCY;
    }
    if (given(fields, 2)) {
        sound->volume = fixedField(fields, 2);
        sound->present |= TScSoundResource::HAS_VOLUME;
    }
    if (given(fields, 3)) {
        sound->pan = fixedField(fields, 3);
        sound->present |= TScSoundResource::HAS_PAN;
    }
    if (given(fields, 4)) {
        sound->priority = static_cast<int16_t>(intField(fields, 4));
        sound->present |= TScSoundResource::HAS_PRIORITY;
    }
    if (given(fields, 5)) {
        sound->looping = intField(fields, 5);
        // Looping 0 sets no bit, so `present` treats it like a missing field.
        if (sound->looping != 0)
            sound->present |= TScSoundResource::HAS_LOOPING;
    }
    if (given(fields, 6)) {
        sound->loopStart = intField(fields, 6);
        sound->present |= TScSoundResource::HAS_LOOP_START;
    }
    if (given(fields, 7)) {
        sound->loopEnd = intField(fields, 7);
        sound->present |= TScSoundResource::HAS_LOOP_END;
    }
    sounds->insert(descriptor, sound);
    if (sounds->find(descriptor).value() != sound)
        delete sound;  // out of memory
}

void TScResourceDatabase::registerMusic(const char* descriptor) {
    if (!music || !music->find(descriptor).isEnd())
        return;
    TScMusicResource* record = new (std::nothrow) TScMusicResource();
    if (!record)
        return;
    TScTokenizer fields;
    fields.tokenize(descriptor, ",");
    record->fileName = fields.copyToken(0);
    // Fields 1 to 3 set no presence bit and read as 0 when missing. "theme.mod,22050,1,1,-1,5"
    // gives rate 22050, both switches 1, no volume and priority 5.
    record->rate = floatField(fields, 1);
    record->sixteenBit = intField(fields, 2);
    record->stereo = intField(fields, 3);
    record->present = TScMusicResource::HAS_FILE;
    if (given(fields, 4)) {
        record->volume = fixedField(fields, 4);
        record->present |= TScMusicResource::HAS_VOLUME;
    }
    if (given(fields, 5)) {
        record->priority = intField(fields, 5);
        record->present |= TScMusicResource::HAS_PRIORITY;
    }
    music->insert(descriptor, record);
    // If the lookup does not give back this record, the insert failed and the record is still
    // owned here.
    if (music->find(descriptor).value() != record)
        delete record;
}

TSc2DImage* TScResourceDatabase::loadImage(const char* descriptor, uint32_t flags) {
    if (!builder)
        return nullptr;
    TScTokenizer fields;
    fields.tokenize(descriptor, ",");
    // A lone field is the file name with format 0, while "gfx/logo.png,2" gives format 2. In the
    // second case `file` points into `fields`, which has to live until the builder returns.
    const char* file = fields.getCount() <= 1 ? descriptor : fields.getToken(0);
    const int32_t format = fields.getCount() <= 1 ? 0 : intField(fields, 1);
    // Names from data stay inside the data root or the libraries.
    if (!TScFileSystem::isSafeDataName(file))
        return nullptr;
    return builder->buildImage(file, format, flags);
}

TScFontPrinter* TScResourceDatabase::loadPrinter(const char* descriptor) {
    if (!builder)
        return nullptr;
    TScTokenizer fields;
    fields.tokenize(descriptor, ",");
    // The key is the fourth field and the third is not read: "f,1,0,255" passes 1 and key 255.
    // With fewer than four fields the key is 0.
    const uint32_t key = fields.getCount() >= 4 ? static_cast<uint32_t>(intField(fields, 3)) : 0;
    return builder->buildPrinter(fields.getToken(0), intField(fields, 1), key);
}

const char* TScResourceDatabase::descriptorOf(char type, const char* name) const {
    char* key = makeTypedKey(type, name);
    const char* descriptor = key ? getString(key) : nullptr;
    // The typed key serves only for the lookup; the descriptor is the settings' own text, so
    // callers do not free it.
    delete[] key;
    return descriptor;
}

TSc2DImage* TScResourceDatabase::getImage(const char* name, uint32_t flags) {
    const char* descriptor = descriptorOf('i', name);
    if (!descriptor || !images)
        return nullptr;
    auto it = images->find(descriptor);
    if (it.isEnd())
        return nullptr;
    // `flags` matter only when this call builds the image. One built earlier is returned as it is,
    // whatever flags are passed now. The table keeps ownership.
    if (!it.value())
        it.setValue(loadImage(descriptor, flags));
    return it.value();
}

TScFontPrinter* TScResourceDatabase::getPrinter(const char* name) {
    const char* descriptor = descriptorOf('p', name);
    if (!descriptor || !printers)
        return nullptr;
    auto it = printers->find(descriptor);
    if (it.isEnd())
        return nullptr;
    if (!it.value())
        it.setValue(loadPrinter(descriptor));
    return it.value();
}

TScSoundResource* TScResourceDatabase::getSound(const char* name) {
    const char* descriptor = descriptorOf('s', name);
    // There is no load step here, because registerSound() has already parsed the whole record.
    return descriptor && sounds ? sounds->find(descriptor).value() : nullptr;
}

TScMusicResource* TScResourceDatabase::getMusic(const char* name) {
    const char* descriptor = descriptorOf('m', name);
    return descriptor && music ? music->find(descriptor).value() : nullptr;
}

bool TScResourceDatabase::getRectangle(TScRectangle& out, const char* key) {
    const char* value = getString(key);
    if (!value)
        return false;
    TScTokenizer fields;
    fields.tokenize(value, ",");
    // Missing fields read as 0, so "10,20,30" sets 10, 20, 30 and 0. Without a value, `out` stays
    // untouched.
    out.set(intField(fields, 0), intField(fields, 1), intField(fields, 2), intField(fields, 3));
    return true;
}
