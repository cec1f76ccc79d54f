/*
 * Copies whole files between disk and byte vectors for the content compilers, reporting each
 * failure as one line of text. A write goes to a ".part" neighbour first and reaches the real path
 * by a rename only after the stream has closed cleanly. writeEncodedImage puts a check for an
 * empty encoding in front of that same write.
 */
#include "tools/lib/ContentFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tsc_tools {

bool readHostFile(const std::string& path, Bytes* out, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    out->clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
    // fread returns 0 at the end of the file and on an error alike. The reason is taken before
    // fclose, which may change errno.
    const bool ok = !std::ferror(f);
    if (!ok)
        *error = "cannot read " + path + ": " + std::strerror(errno);
    std::fclose(f);
    return ok;
}

bool writeHostFile(const std::string& path, const Bytes& bytes, std::string* error) {
    const std::filesystem::path target(path);
    std::error_code ec;
    // A bare file name has no parent, so ec stays clear and the write goes ahead.
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) {
        *error = "cannot create the folder of " + path + ": " + ec.message();
        return false;
    }
    const std::string temporary = path + ".part";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        *error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // errno is saved at the first failure, since the fclose and remove that follow may overwrite
    // it. fclose counts too, because buffered bytes may reach the disk only there.
    int reason = ok ? 0 : errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        reason = errno;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        reason = errno;
    }
    if (!ok) {
        std::remove(temporary.c_str());
        *error = "cannot write " + path + ": " + std::strerror(reason);
    }
    return ok;
}

bool writeEncodedImage(const std::string& source, const std::string& path, const Bytes& bytes,
                       std::string* error) {
    if (bytes.empty()) {
        *error = source + ": the picture is too large for its file format";
        return false;
    }
    return writeHostFile(path, bytes, error);
}

}  // namespace tsc_tools
