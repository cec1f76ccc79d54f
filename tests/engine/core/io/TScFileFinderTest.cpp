/*
 * Lists files through TScFileFinder from mounted libraries, from the disk, or from both, and
 * compares the names with fixed expectations. A fixture builds a data root where shadow.txt lies
 * on disk and in one library, and lib.txt lies in two, so duplicates and shadowing show. Disk
 * results are sorted before comparison because a directory has no fixed order; library results are
 * compared unsorted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/io/TScFileFinder.h"
#include "tests/engine/core/CflTestSupport.h"

namespace {

using namespace tsc_test;

std::vector<std::string> collect(const char* pattern, uint32_t flags, bool sorted) {
    std::vector<std::string> out;
    TScFileFinder* finder = TScFileFinder::begin(pattern, flags);
    if (!finder)
        return out;
    // A null name ends the listing. Names are copied into strings before the finder is deleted.
    for (const char* name; (name = finder->next());) out.push_back(name);
    delete finder;
    if (sorted)
        std::sort(out.begin(), out.end());
    return out;
}

class TScFileFinderTest : public ::testing::Test {
protected:
    TScFileFinderTest() : set(&game.filters) {
        scratch.fs.setLibrarySet(&set);
        scratch.put("a.txt", "a");
        scratch.put("B.TXT", "b");
        scratch.put("shadow.txt", "disk");
        scratch.put("sub/inner.txt", "x");
        writeLibrary(game.filters, "one.cfl", {{"shadow.txt", bytesOf("1"), 0}, {"lib.txt", bytesOf("1"), 0}},
                     0);
        writeLibrary(game.filters, "two.cfl", {{"lib.txt", bytesOf("2"), 0}, {"new.dat", bytesOf("2"), 0}},
                     0);
        set.mount("one.cfl");
        set.mount("two.cfl");
    }
    // The set is emptied while scratch and game, which it was wired to, still exist.
    ~TScFileFinderTest() override { set.clear(); }

    GameFilters game;
    ScratchFileSystem scratch;
    // Declared after game, because the constructor takes the address of game.filters.
    TScCflSet set;
};

TEST_F(TScFileFinderTest, ListsLibrariesOnceInMergedOrder) {
    EXPECT_EQ(collect("*", TSC_FIND_LIBRARIES, false),
              (std::vector<std::string>{"new.dat", "shadow.txt", "lib.txt"}));
    EXPECT_EQ(collect("*.txt", TSC_FIND_LIBRARIES, false),
              (std::vector<std::string>{"shadow.txt", "lib.txt"}));
}

TEST_F(TScFileFinderTest, ListsTheDataRootAndSkipsShadowedNames) {
    EXPECT_EQ(
        collect("*", TSC_FIND_DISK, true),
        (std::vector<std::string>{".", "..", "B.TXT", "a.txt", "one.cfl", "shadow.txt", "sub", "two.cfl"}));
    EXPECT_EQ(collect("*", TSC_FIND_DISK | TSC_FIND_SKIP_SHADOWED, true),
              (std::vector<std::string>{".", "..", "B.TXT", "a.txt", "one.cfl", "sub", "two.cfl"}));
    EXPECT_EQ(collect("*.txt", TSC_FIND_DISK | TSC_FIND_NO_CASE, true),
              (std::vector<std::string>{"B.TXT", "a.txt", "shadow.txt"}));
    // The question mark stands for one character, so shadow.txt fails; B.TXT fails on case.
    EXPECT_EQ(collect("?.txt", TSC_FIND_DISK, true), (std::vector<std::string>{"a.txt"}));
}

TEST_F(TScFileFinderTest, LibrariesComeBeforeDisk) {
    const std::vector<std::string> all = collect("*.txt", TSC_FIND_DISK | TSC_FIND_LIBRARIES, false);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], "shadow.txt");
    EXPECT_EQ(all[1], "lib.txt");
    // The size check above must stop the test first, or begin() + 2 could pass the end.
    std::vector<std::string> disk(all.begin() + 2, all.end());
    std::sort(disk.begin(), disk.end());
    EXPECT_EQ(disk, (std::vector<std::string>{"a.txt", "shadow.txt"}));
    EXPECT_TRUE(collect("*", 0, false).empty());
}

}  // namespace
