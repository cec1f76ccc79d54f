#pragma once
// An engine context for benchmarks of the game: the fake platform, a data root and per-user folder
// in a scratch folder with the game's compressors and a log of its own, and libraries written
// there. The process's context and platform before it are put back when it goes, so fixtures of
// different benchmarks may live one after the other.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/io/TScCflWriter.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/core/io/TScFilter.h"
#include "engine/core/io/TScZlibCompressor.h"
#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScDeviceServices.h"
#include "engine/core/shell/TScPlatform.h"
#include "engine/core/threads/TScLogger.h"
#include "engine/platform/TScFakePlatform.h"

class ScratchEngine {
public:
    using Files = std::vector<std::pair<std::string, std::string>>;

    ScratchEngine() : m_previousContext(TScCore::getContext()), m_previousPlatform(tscPlatform()) {
        tscSetPlatform(&platform);
        TScAppPrefs prefs{};
        TScCore::setContext(nullptr);
        TScCore::createContext(&prefs);
        char dir[] = "/tmp/tessera-bench-XXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        root = dir;
        TScContext* context = TScCore::getContext();
        context->fileSystem->setDataRoot(dir);
        context->fileSystem->setUserDataFolder((root + "/user").c_str());
        TScNullCompressor::create(context->filters);
        TScZlibCompressor::create(context->filters);
        TScLogger::destroy(context->logger);
        context->logger = TScLogger::create((root + "/log").c_str());
        TScLogger::setCurrent(context->logger);
        TScCore::setDefaultFileSource(TSC_FILE_SOURCE_LIBRARY_FIRST);
    }
    ~ScratchEngine() {
        TScContext* context = TScCore::getContext();
        TScCore::destroyContext(context);
        TScCore::setContext(nullptr);
        context->~TScContext();
        tscWinceFreeSystem(context);
        TScCore::setContext(m_previousContext);
        tscSetPlatform(m_previousPlatform);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    ScratchEngine(const ScratchEngine&) = delete;
    ScratchEngine& operator=(const ScratchEngine&) = delete;

    // A library of the files, compressed, in the data root.
    void write(const std::string& name, const Files& files) {
        TScCflWriter* writer =
            TScCflWriter::create(TScCore::getFilters(), (root + "/" + name).c_str(), TSC_FILE_SOURCE_HOST);
        for (const auto& file : files)
            writer->addFile(file.first.c_str(), reinterpret_cast<const uint8_t*>(file.second.data()),
                            static_cast<uint32_t>(file.second.size()), 1);
        if (!writer->finish(0))
            std::abort();
    }

    TScFakePlatform platform;
    std::string root;

private:
    TScContext* m_previousContext;
    TScPlatform* m_previousPlatform;
};
