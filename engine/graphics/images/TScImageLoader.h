#pragma once
// Image file readers, one per file format, kept in a singly linked registry (newest first), and
// the functions that open an image through the engine file system and turn it into a surface,
// 32-bit pixels, a palette with indices, or pixels converted into a caller's buffer.
//
// The registry head is the engine context's imageLoaders field while a context exists (the
// context deletes the loaders through tscDestroyImageLoader when it ends); a list installed with
// tscSetImageLoaderList takes precedence (tests), and without either a library-wide head is used.
// Every returned array is new[] and the caller's; every returned surface is the caller's.

#include <cstdint>

class TScFile;
class TScSurface;

// Limits on what a loader accepts from a file, so a header alone never asks for gigabytes.
constexpr int32_t TSC_IMAGE_MAX_SIDE = 16384;
constexpr int64_t TSC_IMAGE_MAX_PIXELS = int64_t(1) << 26;
// True for sides above 0 within the limits.
bool tscImageSizeAllowed(int64_t width, int64_t height);

class TScImageLoader {
public:
    virtual ~TScImageLoader() {}

    // True when this loader reads the file; the file is positioned anywhere.
    virtual bool canLoad(const char* path, TScFile* file) = 0;
    // Outputs may be null.
    virtual bool getInfo(const char* path, TScFile* file, int32_t* width, int32_t* height, bool* hasAlpha,
                         bool* paletted) = 0;
    // width x height 0xAARRGGBB words, rows from the top, or null. The base expands loadPaletted.
    virtual uint32_t* loadPixels(const char* path, TScFile* file);
    // 768-byte palette of RGB triples and width x height index bytes, or null for both.
    virtual void loadPaletted(const char* path, TScFile* file, uint8_t** palette, uint8_t** indices);
    // A finished surface, or null when the loader does not build surfaces itself.
    virtual TScSurface* loadSurface(const char* path, TScFile* file, int32_t format);

    TScImageLoader* next = nullptr;

protected:
    // Registers the new loader at the head of the current list.
    TScImageLoader();

private:
    TScImageLoader(const TScImageLoader&) = delete;
    TScImageLoader& operator=(const TScImageLoader&) = delete;
};

// Installs the list the registry functions use; null returns to the context's field.
void tscSetImageLoaderList(TScImageLoader** head);
TScImageLoader** tscGetImageLoaderList();
// Deletes one loader and returns the one after it.
TScImageLoader* tscDestroyImageLoader(TScImageLoader* loader);
// Deletes every loader of the current list and empties it.
void tscDestroyImageLoaders();

void tscRegisterImageLoader(TScImageLoader* loader);
// Stores an image's description in those of the outputs that are not null (getInfo's contract).
void tscStoreImageInfo(int32_t w, int32_t h, bool alpha, bool isPaletted, int32_t* width, int32_t* height,
                       bool* hasAlpha, bool* paletted);
// Rewinds the file before each question and after the answer.
TScImageLoader* tscFindImageLoader(const char* path, TScFile* file);

// Format 0: 9 for an image with alpha, else 8. Null on any failure.
TScSurface* tscLoadImage(const char* path, int32_t format);
// Outputs all 0 when the file cannot be read; any may be null.
void tscGetImageInfo(const char* path, int32_t* width, int32_t* height, bool* hasAlpha, bool* paletted);
uint32_t* tscLoadImagePixels(const char* path);
void tscLoadImagePaletted(const char* path, uint8_t** palette, uint8_t** indices);
// Rows `pitch` bytes apart; neither the buffer nor the pitch need suit the pixel size.
bool tscLoadImageInto(const char* path, void* destination, int32_t pitch, int32_t format);
// Converts what the loader reads from the file into the destination; always closes the file.
bool tscConvertImage(const char* path, TScImageLoader* loader, TScFile* file, int32_t format, int32_t width,
                     int32_t height, bool hasAlpha, bool paletted, int32_t pitch, void* destination);

// Shared by the loaders: the text after the last '.' equals the extension, ASCII case ignored.
bool tscImageHasExtension(const char* path, const char* extension);
