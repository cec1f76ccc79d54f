#include "game/app/GameHooks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/audio/TScAudio.h"
#include "engine/core/io/StringXOR.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/core/io/TScFilter.h"
#include "engine/core/io/TScResourceDatabase.h"
#include "engine/core/io/TScZlibCompressor.h"
#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"
#include "engine/graphics/images/TScPcxLoader.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/graphics/layer2d/TScGraphicsResourceBuilder.h"
#include "game/app/ContentKey.h"
#include "game/app/flow/GameApp.h"

namespace {

// One 6 MB pool and four 2 MB pools.
const uint32_t kPoolSizes[] = {0x600000, 0x200000, 0x200000, 0x200000, 0x200000, 0};
constexpr uint32_t kCipherFilter = 0x3000000;
// A key is one line; a longer first line is not a key.
constexpr size_t kMaxKeyLength = 4096;

enum class KeyFile { ABSENT, READ, UNUSABLE };

// The first line of the key file into `key` (kMaxKeyLength + 1 bytes).
KeyFile readKeyFile(const char* path, char* key) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? KeyFile::ABSENT : KeyFile::UNUSABLE;
    size_t length = 0;
    for (;;) {
        const ssize_t n = read(fd, key + length, kMaxKeyLength + 1 - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return KeyFile::UNUSABLE;
        }
        length += static_cast<size_t>(n);
        if (n == 0 || length > kMaxKeyLength)
            break;
    }
    close(fd);
    size_t line = 0;
    while (line < length && key[line] != '\r' && key[line] != '\n') ++line;
    if (line > kMaxKeyLength)
        return KeyFile::UNUSABLE;
    key[line] = '\0';
    return KeyFile::READ;
}

}  // namespace

void applyContentKey(TScFilterRegistry* filters) {
    char* path = TScFileSystem::resolveDiskPath(kContentKeyFile);
    char* key = new (std::nothrow) char[kMaxKeyLength + 2];
    const KeyFile found = path && key ? readKeyFile(path, key) : KeyFile::ABSENT;
    bool usable = true;
    if (found == KeyFile::READ)
        usable = filters->setKey(kCipherFilter, key);
    else if (found == KeyFile::ABSENT)
        filters->setKey(kCipherFilter, kContentKey);
    if (key)
        std::memset(key, 0, kMaxKeyLength + 2);
    delete[] key;
    if (found == KeyFile::UNUSABLE || !usable) {
        char text[512];
        std::snprintf(text, sizeof text, "The content key file %s holds no usable key.",
                      path ? path : kContentKeyFile);
        delete[] path;
        TScCore::fatalError(text);
    }
    delete[] path;
}

void appPreferencesHook(TScAppPrefs* prefs) {
    prefs->title = "Boltrun Derby";
    prefs->width = 640;
    prefs->height = 480;
    prefs->poolSizes = kPoolSizes;
    prefs->appId = 0x101f90a1;
    prefs->startupMemory = 0x8000;
}

bool appInitHook(TScNullCompressor*) {
    // Without a sound device the output stays closed and the game runs silent.
    TScAudio::createDevice();
    TScFilterRegistry* filters = TScCore::getFilters();
    if (filters)
        TScZlibCompressor::create(filters);
    // Loaders are asked newest first, so TGA is tried before PCX.
    TScPcxLoader::create();
    TScTgaLoader::create();
    // The key is read before any library is mounted.
    if (filters && StringXOR::create(filters))
        applyContentKey(filters);
    // Resource keys of settings files make their images and printers through the graphics layer.
    TScResourceDatabase::setDefaultBuilder(TScGraphicsResourceBuilder::get());
    // Saves and logs go to the per-user folder.
    if (TScFileSystem* fs = TScFileSystem::getCurrent()) {
        char* folder = TScFileSystem::defaultUserDataFolder("boltrun-derby");
        fs->setUserDataFolder(folder);
        delete[] folder;
    }
    // Libraries before disk.
    TScCore::setDefaultFileSource(2);
    GameParts parts;
    installGameParts(&parts);
    return new (std::nothrow) GameApp(parts) != nullptr;
}
