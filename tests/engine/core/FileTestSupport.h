#pragma once
// Fixtures for tests that touch files: a scratch folder that is the data root of a file system
// installed as current for the test's life.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/io/TScFileSystem.h"

namespace tsc_test {

using Bytes = std::vector<uint8_t>;

class ScratchFileSystem {
public:
    ScratchFileSystem() {
        char pattern[] = "/tmp/tessera-files-XXXXXX";
        const char* made = mkdtemp(pattern);
        root = made ? made : "";
        fs.setDataRoot(root.c_str());
        previous = TScFileSystem::getCurrent();
        TScFileSystem::setCurrent(&fs);
    }
    ~ScratchFileSystem() {
        TScFileSystem::setCurrent(previous);
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }
    ScratchFileSystem(const ScratchFileSystem&) = delete;
    ScratchFileSystem& operator=(const ScratchFileSystem&) = delete;

    // Host path of a name inside the scratch folder.
    std::string path(const std::string& name) const { return root + "/" + name; }

    void put(const std::string& name, const Bytes& data) const {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        FILE* f = std::fopen(path(name).c_str(), "wb");
        if (!f)
            return;
        if (!data.empty())
            std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    void put(const std::string& name, const std::string& text) const {
        put(name, Bytes(text.begin(), text.end()));
    }

    Bytes get(const std::string& name) const {
        Bytes out;
        FILE* f = std::fopen(path(name).c_str(), "rb");
        if (!f)
            return out;
        for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
        return out;
    }
    bool has(const std::string& name) const { return std::filesystem::exists(path(name)); }

    TScFileSystem fs;
    std::string root;

private:
    TScFileSystem* previous = nullptr;
};

// A name from data, with the working directory in force while it is used.
struct DataSpelling {
    const char* workingDirectory;
    std::string name;
};

// The ways data could reach the absolute host path `hostPath` if a leading "//" still meant "a
// host path follows": "//" before it, on its own or once a working directory is joined in front,
// and the bare "//" spelling of it.
inline std::vector<DataSpelling> doubleSlashSpellings(const std::string& hostPath) {
    return {{nullptr, "//" + hostPath}, {"/", "/" + hostPath}, {"//", hostPath}, {nullptr, "/" + hostPath}};
}

}  // namespace tsc_test
