#pragma once
// A settings table in which keys written TYPE:NAME name resources: images ("image"/"i"),
// text printers ("printer"/"p"), sounds ("sound"/"s") and music ("music"/"m"). The value is a
// comma-separated descriptor; resources are filed under the descriptor text, so names with the
// same descriptor share one object. Images and printers are built when their key is set, or on
// first use with lazy loading on; sound and music descriptors become records for the game's sound
// manager. The database owns every resource object (and each printer's font); callers must not
// delete what it hands out.
//
// Building images and printers belongs to the graphics library, which this library does not link:
// it is done through a TScResourceBuilder, by default the one installed with setDefaultBuilder.

#include <cstdint>

#include "engine/core/containers/TScHashString.h"
#include "engine/core/containers/TScHashTable.h"
#include "engine/core/io/TScSettings.h"
#include "engine/core/math/TScRectangle.h"

class TSc2DImage;
class TScFontPrinter;

class TScResourceBuilder {
public:
    virtual ~TScResourceBuilder() {}
    // The file loaded in the pixel format (0: automatic) as a 2D image with the flags and pivot
    // (0, 0); null when the file does not load.
    virtual TSc2DImage* buildImage(const char* file, int32_t pixelFormat, uint32_t flags) = 0;
    virtual void destroyImage(TSc2DImage* image) = 0;
    // A printer over a grid font of the image (colour key 0xAARRGGBB), built whatever the font
    // load reports; null only when out of memory.
    virtual TScFontPrinter* buildPrinter(const char* fontImage, int32_t letterSpacing,
                                         uint32_t colourKey) = 0;
    // Deletes the printer's font, then the printer.
    virtual void destroyPrinter(TScFontPrinter* printer) = 0;
};

class TScSoundResource {
public:
    enum : uint32_t {
        HAS_FREQUENCY = 0x1,
        HAS_VOLUME = 0x2,
        HAS_PAN = 0x4,
        HAS_PRIORITY = 0x8,
        HAS_LOOPING = 0x10,
        HAS_LOOP_START = 0x20,
        HAS_LOOP_END = 0x40,
    };
    TScSoundResource() = default;
    virtual ~TScSoundResource() { delete[] fileName; }

    char* fileName = nullptr;
    float frequency = 0.0f;
    int32_t volume = 0;  // 16.16
    int32_t pan = 0;     // 16.16
    int16_t priority = 0;
    int32_t looping = 0;
    int32_t loopStart = 0;
    int32_t loopEnd = 0;
    uint32_t present = 0;

private:
    TScSoundResource(const TScSoundResource&) = delete;
    TScSoundResource& operator=(const TScSoundResource&) = delete;
};

class TScMusicResource {
public:
    enum : uint32_t { HAS_FILE = 0x1, HAS_VOLUME = 0x2, HAS_PRIORITY = 0x8 };
    TScMusicResource() = default;
    virtual ~TScMusicResource() { delete[] fileName; }

    char* fileName = nullptr;
    float rate = 0.0f;
    int32_t sixteenBit = 0;
    int32_t stereo = 0;
    int32_t volume = 0;  // 16.16
    int32_t priority = 0;
    uint32_t present = 0;

private:
    TScMusicResource(const TScMusicResource&) = delete;
    TScMusicResource& operator=(const TScMusicResource&) = delete;
};

class TScResourceDatabase : public TScSettings {
public:
    // Source rectangle, position, blend mode, opacity and pivot: the flags of images built when
    // their key is set.
    static constexpr uint32_t kImageFlagsOnSet = 0x1C0A;

    TScResourceDatabase();
    ~TScResourceDatabase() override;

    // Resource keys register a resource and are stored as short-letter:NAME; others are plain.
    void set(const char* key, const char* value) override;

    // Null when the name has no key, the key no entry, or the image does not load (tried again
    // on the next call). A lazily built image keeps the flags of the call that built it.
    virtual TSc2DImage* getImage(const char* name, uint32_t flags);
    virtual TScFontPrinter* getPrinter(const char* name);
    virtual TScSoundResource* getSound(const char* name);
    virtual TScMusicResource* getMusic(const char* name);
    // x, y, width, height from the first four comma-separated integers of a plain key (missing
    // parts 0); false when the key is absent.
    virtual bool getRectangle(TScRectangle& out, const char* key);

    // Null when a table cannot be made.
    static TScResourceDatabase* create();
    static TScResourceDatabase* createFromFile(const char* name);
    static TScResourceDatabase* createFromStream(TScFile* file);
    // Creates the four tables; on failure frees those made and returns false.
    bool init();
    void setLazyLoading(bool on) { lazy = on; }
    bool isLazyLoading() const { return lazy; }
    // New text: the character, ':', the name.
    static char* makeTypedKey(char type, const char* name);

    void setBuilder(TScResourceBuilder* b) { builder = b; }
    // The builder new databases start with (not owned); the graphics library provides one.
    static void setDefaultBuilder(TScResourceBuilder* b);
    static TScResourceBuilder* getDefaultBuilder();

protected:
    template <typename T>
    using ResourceTable = TScHashTable<TScHashString, T*>;

    void registerImage(const char* descriptor);
    void registerPrinter(const char* descriptor);
    void registerSound(const char* descriptor);
    void registerMusic(const char* descriptor);
    TSc2DImage* loadImage(const char* descriptor, uint32_t flags);
    TScFontPrinter* loadPrinter(const char* descriptor);
    // The descriptor filed under the typed key, or null.
    const char* descriptorOf(char type, const char* name) const;

    bool lazy = false;
    ResourceTable<TSc2DImage>* images = nullptr;
    ResourceTable<TScFontPrinter>* printers = nullptr;
    ResourceTable<TScSoundResource>* sounds = nullptr;
    ResourceTable<TScMusicResource>* music = nullptr;
    TScResourceBuilder* builder = nullptr;

private:
    void freeTables();
};
