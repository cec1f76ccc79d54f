// Writes that must not lose data: the checked close, private per-user files and writeSafely.
// Failures come from the system itself, since the tests may run as root where permissions never
// refuse: /dev/full for a full disk, and the process's file-size limit for a write that breaks
// off midway.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScFileSystem.h"
#include "tests/engine/core/FileSizeLimit.h"
#include "tests/engine/core/FileTestSupport.h"

namespace {

using tsc_test::Bytes;
using tsc_test::FileSizeLimit;
using tsc_test::ScratchFileSystem;

// Keeps the nine permission bits and drops the file type. A failed stat gives 0, which matches
// none of the modes expected below, so a missing file still fails the test.
mode_t permissionsOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// The mask can be read only by setting it, so a temporary 022 goes in and the old value is put
// back at once. It belongs to the whole process, so no other thread should create files meanwhile.
mode_t currentUmask() {
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// The per-user folder inside the scratch folder, and the name a file there opens by.
class UserFolder {
public:
    explicit UserFolder(ScratchFileSystem& scratch) : m_scratch(scratch) {
        scratch.fs.setUserDataFolder(scratch.path("user").c_str());
    }
    // Copies the returned array into a string and frees it. A null result becomes an empty string,
    // which is why callers assert that the name is not empty before they open it.
    std::string name(const char* file) const {
        char* made = TScFileSystem::userDataName(file);
        const std::string name = made ? made : "";
        delete[] made;
        return name;
    }
    std::string path(const char* file) const { return m_scratch.path(std::string("user/") + file); }

private:
    // A reference, so the scratch folder must be declared before this object and outlive it.
    ScratchFileSystem& m_scratch;
};

const std::string kOld = "the old save";
// Built from kOld, which must stay above it: globals in one file are initialised in order of
// definition.
const Bytes kOldBytes(kOld.begin(), kOld.end());

}  // namespace

TEST(TScFile, CheckedCloseReportsWhatWouldBeLost) {
    ScratchFileSystem scratch;
    scratch.put("read.txt", "abc");
    const bool haveDevFull = access("/dev/full", W_OK) == 0;
    struct Case {
        const char* what;
        std::string name;
        const char* mode;
        size_t bytes;  // written before the close
        bool closes;
    };
    const std::vector<Case> cases = {
        {"a file written whole", scratch.path("out.txt"), "wb", 100, true},
        {"a file only read", scratch.path("read.txt"), "rb", 0, true},
        {"a full disk, found by the final flush", "/dev/full", "wb", 100, false},
        {"a full disk, found by an earlier write", "/dev/full", "wb", 1 << 16, false},
    };
    const std::vector<uint8_t> data(1 << 16, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.name == "/dev/full" && !haveDevFull)
            continue;
        TScFile* file = TScFile::open(c.name.c_str(), c.mode, TSC_FILE_SOURCE_HOST);
        ASSERT_NE(file, nullptr);
        // The result is dropped on purpose. In the 65536-byte case the write itself may fail, and
        // closeChecked must still report it; 100 bytes can wait in a buffer until the close.
        if (c.bytes > 0)
            file->write(data.data(), static_cast<uint32_t>(c.bytes), 1);
        EXPECT_EQ(file->closeChecked(), c.closes);
    }
    EXPECT_EQ(scratch.get("out.txt").size(), 100u);

    // The array is handed to the memory file and not deleted here, so it must come from new[].
    uint8_t* buffer = new uint8_t[3]{1, 2, 3};
    TScFile* memory = TScFile::openMemory("mem", buffer, 3);
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(memory->closeChecked());
    // Skipping comes last so that the ordinary and memory cases have already been checked on a
    // system without the device.
    if (!haveDevFull)
        GTEST_SKIP() << "no /dev/full here: the full-disk cases did not run";
}

TEST(TScFileSystem, FilesMadeInThePerUserFolderArePrivate) {
    ScratchFileSystem scratch;
    UserFolder user(scratch);
    const std::string save = user.name("save.dat");
    ASSERT_FALSE(save.empty());
    TScFile* file = TScFile::open(save.c_str(), "wb", TSC_FILE_SOURCE_HOST);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->closeChecked());
    // Owner read and write, nothing for group or others. The folder below needs 0700, since a
    // directory without the execute bit cannot be entered.
    EXPECT_EQ(permissionsOf(user.path("save.dat")), 0600u);
    const std::string logs = user.name("logs");
    EXPECT_TRUE(TScFile::makeDirectory(logs.c_str(), TSC_FILE_SOURCE_HOST));
    EXPECT_EQ(permissionsOf(user.path("logs")), 0700u);

    // Elsewhere files are created as before.
    TScFile* data = TScFile::open("data.bin", "wb", TSC_FILE_SOURCE_DISK);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->closeChecked());
    // Ordinary files follow the umask: 022 leaves 0644, while 077 would leave 0600. Computing it
    // keeps the test independent of the user's settings.
    EXPECT_EQ(permissionsOf(scratch.path("data.bin")), 0644u & ~currentUmask());
}

TEST(TScFile, WriteSafelyPutsTheNewContentInPlace) {
    ScratchFileSystem scratch;
    UserFolder user(scratch);
    const std::string save = user.name("save.dat");
    ASSERT_FALSE(save.empty());
    // A link planted where the temporary file goes is removed, never written through.
    scratch.put("victim.txt", "keep");
    // The temporary name is the target name plus ".tmp". The link has to be in place before the
    // first save, and its target is checked after both rounds.
    ASSERT_EQ(symlink(scratch.path("victim.txt").c_str(), user.path("save.dat.tmp").c_str()), 0);

    // The first round creates the save and the second replaces it. The different lengths would
    // expose a mix of old and new content.
    for (const std::string content : {"first", "second, longer"}) {
        EXPECT_TRUE(TScFile::writeSafely(
            save.c_str(),
            [&](TScFile* file) {
                // The whole text is written as one item, so 1 means complete success and becomes
                // the writer's true.
                return file->write(content.data(), static_cast<uint32_t>(content.size()), 1) == 1;
            },
            TSC_FILE_SOURCE_HOST));
        EXPECT_EQ(scratch.get("user/save.dat"), Bytes(content.begin(), content.end()));
        EXPECT_FALSE(scratch.has("user/save.dat.tmp"));
        EXPECT_EQ(permissionsOf(user.path("save.dat")), 0600u);
    }
    EXPECT_EQ(scratch.get("victim.txt"), Bytes({'k', 'e', 'e', 'p'}));

    // The plain form: a function and its context.
    int32_t value = 0x01020304;
    // A lambda without captures converts to a plain function pointer, so the value travels through
    // the context pointer. The low byte is stored first: 0x01020304 becomes 4, 3, 2, 1.
    EXPECT_TRUE(TScFile::writeSafely(
        "plain.bin",
        [](TScFile* file, void* context) { return file->writeInt32(*static_cast<int32_t*>(context)) == 1; },
        &value));
    EXPECT_EQ(scratch.get("plain.bin"), Bytes({4, 3, 2, 1}));
    // The writer would report success, so the refusal can come only from the name, which climbs
    // out of the data root.
    EXPECT_FALSE(TScFile::writeSafely("../escaped.bin", [](TScFile*) { return true; }));
}

TEST(TScFile, WriteSafelyKeepsTheOldFileWhenTheWriteFails) {
    const std::vector<uint8_t> data(1 << 16, 'n');
    auto writeAll = [&](TScFile* file) {
        // Results ignored on purpose: the helper must notice a failed write by itself.
        for (size_t at = 0; at < data.size(); at += 1000)
            file->write(data.data() + at, static_cast<uint32_t>(std::min<size_t>(1000, data.size() - at)), 1);
        return true;
    };
    enum Failure { WRITER_GIVES_UP, FILE_SIZE_LIMIT, TARGET_IS_A_FOLDER };
    for (Failure failure : {WRITER_GIVES_UP, FILE_SIZE_LIMIT, TARGET_IS_A_FOLDER}) {
        // Indexed by the enum value, so the names must keep the order of the enumerators.
        const char* const kFailureNames[] = {"the writer gives up", "a file-size limit",
                                             "a folder in the way"};
        SCOPED_TRACE(kFailureNames[failure]);
        ScratchFileSystem scratch;
        UserFolder user(scratch);
        const std::string save = user.name("save.dat");
        ASSERT_FALSE(save.empty());
        // Starts as true so that the final check passes only if writeSafely really returned false.
        bool written = true;
        if (failure == WRITER_GIVES_UP) {
            scratch.put("user/save.dat", kOld);
            written = TScFile::writeSafely(
                save.c_str(),
                [&](TScFile* file) {
                    file->write(data.data(), 5000, 1);
                    return false;  // half way through
                },
                TSC_FILE_SOURCE_HOST);
        } else if (failure == FILE_SIZE_LIMIT) {
            scratch.put("user/save.dat", kOld);
            // 20000 of the 65536 bytes fit, so the write breaks off partway. The old save is put
            // in place before the limit applies, and the limit object lives only in this block.
            FileSizeLimit limit(20000);
            ASSERT_TRUE(limit.applied());
            written = TScFile::writeSafely(save.c_str(), writeAll, TSC_FILE_SOURCE_HOST);
        } else {
            // A folder holding a file cannot be replaced by a plain file. The writer has nothing
            // to fail on here; the obstacle is the target itself.
            std::filesystem::create_directories(user.path("save.dat"));
            scratch.put("user/save.dat/inside", kOld);
            written = TScFile::writeSafely(save.c_str(), writeAll, TSC_FILE_SOURCE_HOST);
        }
        EXPECT_FALSE(written);
        // In the folder case the old content sits one level deeper, so that is the file that must
        // survive.
        const char* survivor = failure == TARGET_IS_A_FOLDER ? "user/save.dat/inside" : "user/save.dat";
        EXPECT_EQ(scratch.get(survivor), kOldBytes);
        EXPECT_FALSE(scratch.has("user/save.dat.tmp"));
    }
}
